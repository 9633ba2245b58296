// NEON token encoder: NEON is part of every aarch64 CPU, so no dispatch.
#include "format/kernels.hpp"

#if defined(OCTOVUELCO_NEON_KERNEL)

#include <arm_neon.h>

#include "format/encode_scalar.hpp"

namespace octovuelco::detail {

static_assert(token_width == 3, "vst3q interleaves exactly three characters a byte");

char* encode_neon(const unsigned char* in, std::size_t n, char* out) noexcept {
  const uint8x16_t digits = vld1q_u8(reinterpret_cast<const std::uint8_t*>(hex_digits.data()));
  const uint8x16_t low_nibble = vdupq_n_u8(0x0F);
  uint8x16x3_t text;
  text.val[2] = vdupq_n_u8(static_cast<std::uint8_t>(token_separator));
  for (; n >= 16; n -= 16, in += 16, out += 48) {
    const uint8x16_t v = vld1q_u8(in);
    text.val[0] = vqtbl1q_u8(digits, vshrq_n_u8(v, 4));
    text.val[1] = vqtbl1q_u8(digits, vandq_u8(v, low_nibble));
    vst3q_u8(reinterpret_cast<std::uint8_t*>(out), text);  // digit, digit, separator
  }
  return encode_scalar_inline(in, n, out);
}

}  // namespace octovuelco::detail

#endif
