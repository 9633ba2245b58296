// The expected text, built the slow way: printf with the format's own form.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "format/format.hpp"

namespace octovuelco::test {

inline std::string printf_tokens(std::string_view bytes) {
  std::string text;
  text.reserve(token_width * bytes.size());
  char token[8];
  for (const char c : bytes) {
    std::snprintf(token, sizeof token, token_form,
                  static_cast<unsigned>(static_cast<unsigned char>(c)));
    text += token;
  }
  return text;
}

inline std::string printf_dump(std::string_view bytes) {
  return std::string(header_text) + printf_tokens(bytes);
}

// Every byte value once, in order.
inline std::string all_byte_values() {
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
  return bytes;
}

// Every byte value once, then a repeating pattern, to length n.
inline std::string pattern_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

}  // namespace octovuelco::test
