#include "rules/utf16.hpp"

namespace octovuelco {

namespace {

struct sequence {
  int length;                  // bytes in all
  unsigned char low, high;     // range of the second byte
  unsigned char payload_mask;  // bits of the first byte that carry the value
};

// Well-formed UTF-8 byte sequences (Unicode, table 3-7) by their first byte.
sequence sequence_of(unsigned char b) noexcept {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, 0x1F};
  if (b == 0xE0) return {3, 0xA0, 0xBF, 0x0F};
  if (b == 0xED) return {3, 0x80, 0x9F, 0x0F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
  if (b == 0xF0) return {4, 0x90, 0xBF, 0x07};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, 0x07};
  if (b == 0xF4) return {4, 0x80, 0x8F, 0x07};
  return {0, 0, 0, 0};
}

}  // namespace

std::size_t utf8_to_utf16(const char* in, std::size_t n, char16_t* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  std::size_t units = 0;
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      out[units++] = s[i++];
      continue;
    }
    const sequence seq = sequence_of(s[i]);
    char32_t c = s[i] & seq.payload_mask;
    int taken = 1;
    for (; taken < seq.length && i + static_cast<std::size_t>(taken) < n; ++taken) {
      const unsigned char b = s[i + static_cast<std::size_t>(taken)];
      const bool fits = taken == 1 ? b >= seq.low && b <= seq.high : b >= 0x80 && b <= 0xBF;
      if (!fits) break;
      c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(taken);
    if (taken != seq.length) {
      out[units++] = u'\uFFFD';
    } else if (c >= 0x10000) {
      out[units++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[units++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[units++] = static_cast<char16_t>(c);
    }
  }
  return units;
}

}  // namespace octovuelco
