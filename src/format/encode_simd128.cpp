// WebAssembly SIMD128 token encoder, for the browser page. A module either
// has SIMD128 or does not validate, so the page picks the module, not the
// kernel: no detection here. The layout is the SSSE3 kernel's, in the
// shuffles that engines turn into single instructions (unpack, alignr).
#include "format/kernels.hpp"

#if defined(OCTOVUELCO_SIMD128_KERNEL)

#include <wasm_simd128.h>

#include "format/encode_rows.hpp"
#include "format/encode_scalar.hpp"

namespace octovuelco::detail {

char* encode_simd128(const unsigned char* in, std::size_t n, char* out) noexcept {
  using rows::separators;
  using rows::shuffles;
  const v128_t digits = wasm_v128_load(hex_digits.data());
  const v128_t low_nibble = wasm_i8x16_splat(0x0F);
  const v128_t control0 = wasm_v128_load(shuffles[0].data());
  const v128_t control1 = wasm_v128_load(shuffles[1].data());
  const v128_t control2 = wasm_v128_load(shuffles[2].data());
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
