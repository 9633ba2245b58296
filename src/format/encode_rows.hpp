// The text of 16 bytes laid out as three rows of 16 characters, for the
// kernels that build it with byte shuffles (SSSE3, AVX2, SIMD128): each
// widens the bytes to 32 digits in two registers, "pairs" (pairs[2i] and
// pairs[2i+1] are the digits of byte i), then shuffles them into the rows.
#pragma once

#include <array>
#include <cstdint>

#include "format/format.hpp"

namespace octovuelco::detail::rows {

static_assert(token_width == 3, "three rows of 16 characters hold the text of 16 bytes");

// Where character pos of the text comes from: digit 0 or 1 of token pos / 3,
// or the separator.
constexpr int token_at(int pos) { return pos / static_cast<int>(token_width); }
constexpr int digit_at(int pos) { return pos % static_cast<int>(token_width); }
constexpr bool separator_at(int pos) { return digit_at(pos) == 2; }

// Row r reads pairs from offset 0, 8 and 16.
constexpr int source_offset[3] = {0, 8, 16};

// Byte-shuffle control for one row: where each character's digit comes from,
// or -1 (an index out of range, which gives a zero byte) where the separator
// goes.
constexpr std::array<std::int8_t, 16> shuffle_of(int row) {
  std::array<std::int8_t, 16> control{};
  for (int i = 0; i < 16; ++i) {
    const int pos = row * 16 + i;
    control[static_cast<std::size_t>(i)] =
        separator_at(pos)
            ? std::int8_t{-1}
            : static_cast<std::int8_t>(token_at(pos) * 2 + digit_at(pos) - source_offset[row]);
  }
  return control;
}

// The separator wherever the shuffle left a zero.
constexpr std::array<char, 16> separators_of(int row) {
  std::array<char, 16> sep{};
  for (int i = 0; i < 16; ++i)
    sep[static_cast<std::size_t>(i)] = separator_at(row * 16 + i) ? token_separator : 0;
  return sep;
}

inline constexpr std::array<std::int8_t, 16> shuffles[3] = {shuffle_of(0), shuffle_of(1),
                                                            shuffle_of(2)};
inline constexpr std::array<char, 16> separators[3] = {separators_of(0), separators_of(1),
                                                       separators_of(2)};

}  // namespace octovuelco::detail::rows
