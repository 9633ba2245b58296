// WebAssembly SIMD128 token encoder, for the browser page. A module either
// has SIMD128 or does not validate, so the page picks the module, not the
// kernel: no detection here.
#include "kernels.hpp"

#if defined(OCTOVUELCO_SIMD128_KERNEL)

#include <wasm_simd128.h>

#include <array>
#include <cstdint>
#include <utility>

#include "encode_scalar.hpp"

namespace octovuelco::detail {

namespace {

static_assert(token_width == 3, "three rows of 16 characters hold the text of 16 bytes");

// Where character pos of a 48-character row group comes from: digit 0 of token
// t is lane t of "hi", digit 1 is lane t of "lo" (lane 16 + t of the pair),
// and a separator lane takes the separator from the select below.
constexpr int token_at(int pos) { return pos / static_cast<int>(token_width); }
constexpr int digit_at(int pos) { return pos % static_cast<int>(token_width); }
constexpr bool separator_at(int pos) { return digit_at(pos) == 2; }

constexpr int lane_source(int row, int i) {
  const int pos = row * 16 + i;
  return separator_at(pos) ? 0 : digit_at(pos) * 16 + token_at(pos);
}

// All ones where a digit goes, zero where the separator goes.
constexpr std::array<std::uint8_t, 16> digit_lanes(int row) {
  std::array<std::uint8_t, 16> mask{};
  for (int i = 0; i < 16; ++i)
    mask[static_cast<std::size_t>(i)] = separator_at(row * 16 + i) ? 0x00 : 0xFF;
  return mask;
}

constexpr std::array<std::uint8_t, 16> digit_masks[3] = {digit_lanes(0), digit_lanes(1),
                                                         digit_lanes(2)};

// i8x16.shuffle takes its lanes as immediates, spelt out here from
// lane_source; the header's macro cannot take them as a pack.
using bytes16 = std::uint8_t __attribute__((__vector_size__(16)));

template <int Row, std::size_t... I>
OCTOVUELCO_ALWAYS_INLINE v128_t row_of(v128_t hi, v128_t lo, std::index_sequence<I...>) {
  return reinterpret_cast<v128_t>(__builtin_shufflevector(
      reinterpret_cast<bytes16>(hi), reinterpret_cast<bytes16>(lo), lane_source(Row, I)...));
}

template <int Row>
OCTOVUELCO_ALWAYS_INLINE v128_t row(v128_t hi, v128_t lo, v128_t separators) {
  const v128_t digits = row_of<Row>(hi, lo, std::make_index_sequence<16>{});
  return wasm_v128_bitselect(digits, separators, wasm_v128_load(digit_masks[Row].data()));
}

}  // namespace

char* encode_simd128(const unsigned char* in, std::size_t n, char* out) noexcept {
  const v128_t digits = wasm_v128_load(hex_digits.data());
  const v128_t low_nibble = wasm_i8x16_splat(0x0F);
  const v128_t separators = wasm_i8x16_splat(token_separator);
  for (; n >= 16; n -= 16, in += 16, out += 48) {
    const v128_t v = wasm_v128_load(in);
    const v128_t hi = wasm_i8x16_swizzle(digits, wasm_u8x16_shr(v, 4));
    const v128_t lo = wasm_i8x16_swizzle(digits, wasm_v128_and(v, low_nibble));
    wasm_v128_store(out, row<0>(hi, lo, separators));
    wasm_v128_store(out + 16, row<1>(hi, lo, separators));
    wasm_v128_store(out + 32, row<2>(hi, lo, separators));
  }
  return encode_scalar_inline(in, n, out);
}

}  // namespace octovuelco::detail

#endif
