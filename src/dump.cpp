#include "dump.hpp"

#include <algorithm>

#include "hexdump.hpp"
#include "output.hpp"

namespace octovuelco {

namespace {

// One buffer for input and text, to take no more memory than cat: each block
// is read into its last block_size bytes and encoded forwards over itself.
constexpr std::size_t header_room = 64;
static_assert(header_text.size() <= header_room);
alignas(64) char out_block[header_room + token_width * block_size];
unsigned char* const in_block =
    reinterpret_cast<unsigned char*>(out_block + header_room + (token_width - 1) * block_size);

bool write_all(std::FILE* out, const char* p, std::size_t n, std::size_t chunk) noexcept {
  while (n > 0) {
    const std::size_t part = std::min(n, chunk);
    if (std::fwrite(p, 1, part, out) != part) return false;
    p += part;
    n -= part;
  }
  return true;
}

}  // namespace

dump_status dump_file(const char* name, std::FILE* out) noexcept {
  std::FILE* in = std::fopen(name, "rb");
  if (in == nullptr) return dump_status::open_failed;

  const std::size_t chunk = prepare_output(out, sizeof out_block);
  // The header goes out with the first block, even when that block is empty.
  char* end = write_header(out_block);
  dump_status status = dump_status::ok;
  for (;;) {
    const std::size_t got = std::fread(in_block, 1, block_size, in);
    end = write_tokens(in_block, got, end);
    // What was read before a read failure is still written.
    if (!write_all(out, out_block, static_cast<std::size_t>(end - out_block), chunk)) {
      status = dump_status::write_failed;
      break;
    }
    end = out_block;
    if (got < block_size) {
      if (std::ferror(in)) status = dump_status::read_failed;
      break;
    }
  }
  std::fclose(in);
  return status;
}

bool finish_output(std::FILE* out) noexcept {
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  return std::fclose(out) == 0 && written;
}

}  // namespace octovuelco
