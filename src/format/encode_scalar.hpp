// The scalar token encoder: the reference every kernel must match, and the
// code each kernel hands its leftover bytes to.
#pragma once

#include <cstddef>
#include <cstring>

#include "compiler.hpp"
#include "format/format.hpp"

namespace octovuelco::detail {

// Four bytes per entry so that a token is one 4-byte store; the fourth byte is
// overwritten by the next token.
struct token_table {
  char entry[256][4];
};

constexpr token_table make_token_table() {
  token_table t{};
  for (int b = 0; b < 256; ++b) {
    t.entry[b][0] = hex_digits[static_cast<std::size_t>(b >> 4)];
    t.entry[b][1] = hex_digits[static_cast<std::size_t>(b & 15)];
    t.entry[b][2] = token_separator;
    t.entry[b][3] = token_separator;
  }
  return t;
}

inline constexpr token_table tokens = make_token_table();

// Always inlined, so that each kernel's tail runs with that kernel's
// instruction set and no call crosses a change of vector width.
OCTOVUELCO_ALWAYS_INLINE char* encode_scalar_inline(const unsigned char* in, std::size_t n,
                                                    char* out) noexcept {
  if (n == 0) return out;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::memcpy(out, tokens.entry[in[i]], 4);
    out += token_width;
  }
  // The last token must not spill past the caller's buffer.
  std::memcpy(out, tokens.entry[in[n - 1]], token_width);
  return out + token_width;
}

char* encode_scalar(const unsigned char* in, std::size_t n, char* out) noexcept;

}  // namespace octovuelco::detail
