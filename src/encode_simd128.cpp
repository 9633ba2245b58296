// WebAssembly SIMD128 token encoder, for the browser page. A module either
// has SIMD128 or does not validate, so the page picks the module, not the
// kernel: no detection here. The layout is the SSSE3 kernel's, in the
// shuffles that engines turn into single instructions (unpack, alignr).
#include "kernels.hpp"

#if defined(OCTOVUELCO_SIMD128_KERNEL)

#include <wasm_simd128.h>

#include <array>
#include <cstdint>

#include "encode_scalar.hpp"

namespace octovuelco::detail {

namespace {

static_assert(token_width == 3, "the swizzles below lay out 16 bytes as 48 characters");

// Where character pos of the text comes from: digit 0 or 1 of token pos / 3,
// or the separator.
constexpr int token_at(int pos) { return pos / static_cast<int>(token_width); }
constexpr int digit_at(int pos) { return pos % static_cast<int>(token_width); }
constexpr bool separator_at(int pos) { return digit_at(pos) == 2; }

// A 16-byte block is widened to 32 digits in two registers, "pairs" (pairs[2i]
// and pairs[2i+1] are the digits of byte i), then swizzled into three
// 16-character rows of text. Row r reads pairs from offset 0, 8 and 16.
constexpr int row_source_offset[3] = {0, 8, 16};

// Swizzle control for one row: where each character's digit comes from, or an
// index out of range (a zero byte) where the separator goes.
constexpr std::array<std::uint8_t, 16> row_swizzle(int row) {
  std::array<std::uint8_t, 16> control{};
  for (int i = 0; i < 16; ++i) {
    const int pos = row * 16 + i;
    control[static_cast<std::size_t>(i)] =
        separator_at(pos)
            ? std::uint8_t{0xFF}
            : static_cast<std::uint8_t>(token_at(pos) * 2 + digit_at(pos) - row_source_offset[row]);
  }
  return control;
}

// The separator wherever the swizzle left a zero.
constexpr std::array<char, 16> row_separators(int row) {
  std::array<char, 16> sep{};
  for (int i = 0; i < 16; ++i)
    sep[static_cast<std::size_t>(i)] = separator_at(row * 16 + i) ? token_separator : 0;
  return sep;
}

constexpr std::array<std::uint8_t, 16> swizzles[3] = {row_swizzle(0), row_swizzle(1),
                                                      row_swizzle(2)};
constexpr std::array<char, 16> separators[3] = {row_separators(0), row_separators(1),
                                                row_separators(2)};

}  // namespace

char* encode_simd128(const unsigned char* in, std::size_t n, char* out) noexcept {
  const v128_t digits = wasm_v128_load(hex_digits.data());
  const v128_t low_nibble = wasm_i8x16_splat(0x0F);
  const v128_t control0 = wasm_v128_load(swizzles[0].data());
  const v128_t control1 = wasm_v128_load(swizzles[1].data());
  const v128_t control2 = wasm_v128_load(swizzles[2].data());
  const v128_t sep0 = wasm_v128_load(separators[0].data());
  const v128_t sep1 = wasm_v128_load(separators[1].data());
  const v128_t sep2 = wasm_v128_load(separators[2].data());
  for (; n >= 16; n -= 16, in += 16, out += 48) {
    const v128_t v = wasm_v128_load(in);
    const v128_t hi = wasm_i8x16_swizzle(digits, wasm_u8x16_shr(v, 4));
    const v128_t lo = wasm_i8x16_swizzle(digits, wasm_v128_and(v, low_nibble));
    const v128_t pairs0 = wasm_i8x16_shuffle(hi, lo, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6,
                                             22, 7, 23);  // bytes 0-7
    const v128_t pairs1 = wasm_i8x16_shuffle(hi, lo, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29,
                                             14, 30, 15, 31);  // bytes 8-15
    const v128_t pairs_mid = wasm_i8x16_shuffle(pairs0, pairs1, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                17, 18, 19, 20, 21, 22, 23);
    wasm_v128_store(out, wasm_v128_or(wasm_i8x16_swizzle(pairs0, control0), sep0));
    wasm_v128_store(out + 16, wasm_v128_or(wasm_i8x16_swizzle(pairs_mid, control1), sep1));
    wasm_v128_store(out + 32, wasm_v128_or(wasm_i8x16_swizzle(pairs1, control2), sep2));
  }
  return encode_scalar_inline(in, n, out);
}

}  // namespace octovuelco::detail

#endif
