#include "dump.hpp"

#include "hexdump.hpp"
#include "io.hpp"

namespace octovuelco {

namespace {

// One buffer for input and text, to take no more memory than cat: each block
// is read into its last block_size bytes and encoded forwards over itself.
constexpr std::size_t header_room = 64;
static_assert(header_text.size() <= header_room);
alignas(64) char out_block[header_room + token_width * block_size];
unsigned char* const in_block =
    reinterpret_cast<unsigned char*>(out_block + header_room + (token_width - 1) * block_size);

}  // namespace

dump_status dump_file(const char* name, std::FILE* out) noexcept {
  std::FILE* in = std::fopen(name, "rb");
  if (in == nullptr) return dump_status::open_failed;
  const int in_fd = descriptor(in), out_fd = descriptor(out);
  if (same_file(in_fd, out_fd)) {
    std::fclose(in);
    return dump_status::input_is_output;
  }

  const std::size_t chunk = prepare_output(out_fd, sizeof out_block);
  // The header goes out with the first block, even when that block is empty.
  char* end = write_header(out_block);
  dump_status status = dump_status::ok;
  for (;;) {
    const read_result r = read_block(in_fd, in_block, block_size);
    end = write_tokens(in_block, r.got, end);
    // What was read before a read failure is still written.
    if (!write_all(out_fd, out_block, static_cast<std::size_t>(end - out_block), chunk)) {
      status = dump_status::write_failed;
      break;
    }
    end = out_block;
    if (r.failed) status = dump_status::read_failed;
    if (r.got < block_size) break;
  }
  std::fclose(in);
  return status;
}

bool finish_output(std::FILE* out) noexcept {
  // Every write went straight to the descriptor: only closing is left to fail.
  return std::fclose(out) == 0;
}

}  // namespace octovuelco
