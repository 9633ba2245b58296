#include "stream/dump.hpp"

#include "format/format.hpp"
#include "stream/io.hpp"

namespace octovuelco {

namespace {

// One buffer for input and text, to take no more memory than cat: each block
// is read into the end of the buffer and encoded forwards over itself.
//
// The rule that makes this safe: a block's text starts at least
// (token_width - 1) bytes per input byte before the block itself. Then the
// text of the bytes loaded so far never reaches a byte not yet loaded, which
// every kernel guarantees for in == out + (token_width - 1) * n.
//
// The first block's text follows the header. The room for it is 64 bytes, the
// widest load, so that the input block stays as aligned as the buffer.
constexpr std::size_t header_room = 64;
constexpr std::size_t in_offset = header_room + (token_width - 1) * block_size;
static_assert(in_offset - header_text.size() >= (token_width - 1) * block_size,
              "the first block's text, after the header, must not overtake its input");
static_assert(header_room >= header_text.size() && header_room % 64 == 0,
              "room for the header that keeps the input 64-byte aligned");
alignas(64) char out_block[header_room + token_width * block_size];
unsigned char* const in_block = reinterpret_cast<unsigned char*>(out_block + in_offset);

}  // namespace

dump_status dump_file(const path_char* name, std::FILE* out, const progress* told) noexcept {
  std::FILE* in = open_input(name);
  if (in == nullptr) return dump_status::open_failed;
  const dump_status status = dump_open_file(in, out, told);
  std::fclose(in);
  return status;
}

dump_status dump_open_file(std::FILE* in, std::FILE* out, const progress* told) noexcept {
  const int in_fd = descriptor(in), out_fd = descriptor(out);
  if (same_file(in_fd, out_fd)) return dump_status::input_is_output;

  output text_out = prepare_output(out_fd, sizeof out_block);
  // The header goes out with the first block, even when that block is empty.
  char* end = write_header(out_block);
  dump_status status = dump_status::ok;
  std::uint64_t done = 0;
  for (;;) {
    const read_result r = read_block(in_fd, in_block, block_size);
    end = write_tokens(in_block, r.got, end);
    // What was read before a read failure is still written.
    if (!write_text(text_out, out_block, static_cast<std::size_t>(end - out_block))) {
      status = dump_status::write_failed;
      break;
    }
    end = out_block;
    if (told != nullptr) told->report(told->context, done += r.got);
    if (r.failed) status = dump_status::read_failed;
    if (r.got < block_size) break;
  }
  return status;
}

bool finish_output(std::FILE* out) noexcept {
  // Every write went straight to the descriptor: only closing is left to fail.
  return std::fclose(out) == 0;
}

}  // namespace octovuelco
