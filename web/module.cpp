// The browser page's module: the command's own header and token encoders,
// exported over one static buffer that the page fills with each block of the
// file. Nothing else: the page reads, saves and speaks to the user.
#include <cstddef>

#include "format/kernels.hpp"

namespace {

// The page reads the file in blocks of this size; the text of one block
// follows the input in the same memory, so a block costs 4 times its size.
constexpr std::size_t block_size = std::size_t{1} << 20;

alignas(64) unsigned char input[block_size];
alignas(64) char text[octovuelco::token_width * block_size];

}  // namespace

#define OCTOVUELCO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

OCTOVUELCO_EXPORT(block_size) std::size_t exported_block_size() { return block_size; }
OCTOVUELCO_EXPORT(input) unsigned char* exported_input() { return input; }
OCTOVUELCO_EXPORT(text) char* exported_text() { return text; }

// The name of the kernel write_tokens runs, NUL-terminated.
OCTOVUELCO_EXPORT(kernel) const char* exported_kernel() { return octovuelco::chosen_kernel().name; }

// Both return the end of what they wrote, as their native forms do.
OCTOVUELCO_EXPORT(header) char* exported_header(char* out) { return octovuelco::write_header(out); }
OCTOVUELCO_EXPORT(tokens) char* exported_tokens(const unsigned char* in, std::size_t n, char* out) {
  return octovuelco::write_tokens(in, n, out);
}
