// SSSE3, AVX2 and AVX-512 VBMI token encoders. Each function carries its own
// target, so the rest of the program builds for baseline x86-64 and runs on
// any such CPU.
#include "format/kernels.hpp"

#if defined(OCTOVUELCO_X86_KERNELS)

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "compiler.hpp"
#include "format/encode_rows.hpp"
#include "format/encode_scalar.hpp"

namespace octovuelco::detail {

namespace {

using rows::digit_at;
using rows::separator_at;
using rows::separators;
using rows::shuffles;
using rows::token_at;

template <class T>
OCTOVUELCO_ALWAYS_INLINE __m128i load128(const T& a) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data()));
}

// 16 bytes to 48 characters with 128-bit operations. Inlined into each kernel,
// so in the AVX2 one it is VEX-encoded and needs no transition.
OCTOVUELCO_ALWAYS_INLINE OCTOVUELCO_TARGET("ssse3") void encode16(const unsigned char* in,
                                                                  char* out) {
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex_digits.data()));
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), low_nibble));
  const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(v, low_nibble));
  const __m128i pairs0 = _mm_unpacklo_epi8(hi, lo);  // bytes 0-7
  const __m128i pairs1 = _mm_unpackhi_epi8(hi, lo);  // bytes 8-15
  const __m128i pairs_mid = _mm_alignr_epi8(pairs1, pairs0, 8);
  const __m128i row0 =
      _mm_or_si128(_mm_shuffle_epi8(pairs0, load128(shuffles[0])), load128(separators[0]));
  const __m128i row1 =
      _mm_or_si128(_mm_shuffle_epi8(pairs_mid, load128(shuffles[1])), load128(separators[1]));
  const __m128i row2 =
      _mm_or_si128(_mm_shuffle_epi8(pairs1, load128(shuffles[2])), load128(separators[2]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), row0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), row1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), row2);
}

template <class T>
OCTOVUELCO_ALWAYS_INLINE OCTOVUELCO_TARGET("avx2") __m256i broadcast128(const T& a) {
  return _mm256_broadcastsi128_si256(load128(a));
}

}  // namespace

OCTOVUELCO_TARGET("ssse3")
char* encode_ssse3(const unsigned char* in, std::size_t n, char* out) noexcept {
  for (; n >= 16; n -= 16, in += 16, out += 48) encode16(in, out);
  return encode_scalar_inline(in, n, out);
}

// 32 bytes per step: each 128-bit lane does what encode16 does, then the six
// rows are put in order across lanes. Every 256-bit value stays inside this
// function, which matters where the stack is only 16-byte aligned (mingw).
OCTOVUELCO_TARGET("avx2")
char* encode_avx2(const unsigned char* in, std::size_t n, char* out) noexcept {
  const __m256i digits = broadcast128(hex_digits);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i shuffle0 = broadcast128(shuffles[0]);
  const __m256i shuffle1 = broadcast128(shuffles[1]);
  const __m256i shuffle2 = broadcast128(shuffles[2]);
  const __m256i sep0 = broadcast128(separators[0]);
  const __m256i sep1 = broadcast128(separators[1]);
  const __m256i sep2 = broadcast128(separators[2]);
  for (; n >= 32; n -= 32, in += 32, out += 96) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i hi =
        _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble));
    const __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, low_nibble));
    const __m256i pairs0 = _mm256_unpacklo_epi8(hi, lo);
    const __m256i pairs1 = _mm256_unpackhi_epi8(hi, lo);
    const __m256i pairs_mid = _mm256_alignr_epi8(pairs1, pairs0, 8);
    // Low lanes hold text 0-47, high lanes text 48-95.
    const __m256i row0 = _mm256_or_si256(_mm256_shuffle_epi8(pairs0, shuffle0), sep0);
    const __m256i row1 = _mm256_or_si256(_mm256_shuffle_epi8(pairs_mid, shuffle1), sep1);
    const __m256i row2 = _mm256_or_si256(_mm256_shuffle_epi8(pairs1, shuffle2), sep2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permute2x128_si256(row0, row1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_permute2x128_si256(row2, row0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64),
                        _mm256_permute2x128_si256(row1, row2, 0x31));
  }
  if (n >= 16) {
    encode16(in, out);
    n -= 16;
    in += 16;
    out += 48;
  }
  return encode_scalar_inline(in, n, out);
}

namespace {

// AVX-512 VBMI: vpermb looks up digits across a whole 64-byte register and
// vpermi2b lays 64 bytes' digits out as three 64-character rows directly.
// Row r, character i: digit 0 of token t is hi[t], digit 1 is lo[t] (index
// 64 + t); separator positions are masked off and keep the control byte, which
// is the separator itself.
constexpr std::array<std::uint8_t, 64> wide_row_control(int row) {
  std::array<std::uint8_t, 64> control{};
  for (int i = 0; i < 64; ++i) {
    const int pos = row * 64 + i;
    control[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
        separator_at(pos) ? token_separator : digit_at(pos) * 64 + token_at(pos));
  }
  return control;
}

constexpr std::uint64_t wide_row_digits(int row) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (!separator_at(row * 64 + i)) mask |= std::uint64_t{1} << i;
  return mask;
}

constexpr std::array<char, 64> wide_digits_table() {
  std::array<char, 64> t{};
  for (std::size_t i = 0; i < 64; ++i) t[i] = hex_digits[i % 16];
  return t;
}

constexpr std::array<char, 64> wide_digits = wide_digits_table();

constexpr std::array<std::uint8_t, 64> wide_controls[3] = {wide_row_control(0), wide_row_control(1),
                                                           wide_row_control(2)};

}  // namespace

OCTOVUELCO_TARGET("avx512f,avx512bw,avx512vbmi")
char* encode_avx512vbmi(const unsigned char* in, std::size_t n, char* out) noexcept {
  // vpermb reads six index bits: four copies of the digits make the low
  // nibble's digit, whatever the two bits above it hold.
  const __m512i digits = _mm512_loadu_si512(wide_digits.data());
  const __m512i control0 = _mm512_loadu_si512(wide_controls[0].data());
  const __m512i control1 = _mm512_loadu_si512(wide_controls[1].data());
  const __m512i control2 = _mm512_loadu_si512(wide_controls[2].data());
  constexpr __mmask64 digits0 = wide_row_digits(0);
  constexpr __mmask64 digits1 = wide_row_digits(1);
  constexpr __mmask64 digits2 = wide_row_digits(2);
  for (; n >= 64; n -= 64, in += 64, out += 192) {
    const __m512i v = _mm512_loadu_si512(in);
    // The zero-masking forms, with every lane kept, avoid GCC 12's false
    // "uninitialized" warning on the plain forms.
    const __m512i hi =
        _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_srli_epi16(v, 4), digits);
    const __m512i lo = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, v, digits);
    _mm512_storeu_si512(out, _mm512_mask2_permutex2var_epi8(hi, control0, digits0, lo));
    _mm512_storeu_si512(out + 64, _mm512_mask2_permutex2var_epi8(hi, control1, digits1, lo));
    _mm512_storeu_si512(out + 128, _mm512_mask2_permutex2var_epi8(hi, control2, digits2, lo));
  }
  return encode_scalar_inline(in, n, out);
}

namespace {

// The cpuid bits (Intel SDM, vol. 2A, CPUID) and XCR0 bits the kernels need.
constexpr std::uint32_t leaf1_ecx_ssse3 = 1u << 9;
constexpr std::uint32_t leaf1_ecx_osxsave = 1u << 27;
constexpr std::uint32_t leaf1_ecx_avx = 1u << 28;
constexpr std::uint32_t leaf7_ebx_avx2 = 1u << 5;
constexpr std::uint32_t leaf7_ebx_avx512f = 1u << 16;
constexpr std::uint32_t leaf7_ebx_avx512bw = 1u << 30;
constexpr std::uint32_t leaf7_ecx_avx512vbmi = 1u << 1;
constexpr std::uint64_t xcr0_ymm = 0x06;  // SSE and AVX state
constexpr std::uint64_t xcr0_zmm = 0xE6;  // and the opmasks, upper ZMM halves, ZMM16-31

struct x86_features_found {
  bool ssse3, avx2, avx512vbmi;
};

constexpr bool has(std::uint64_t value, std::uint64_t bits) { return (value & bits) == bits; }

x86_features_found detect() noexcept {
  x86_features_found f{};
  const std::uint32_t max_leaf = cpuid(0, 0).eax;
  if (max_leaf < 1) return f;
  const cpuid_regs leaf1 = cpuid(1, 0);
  f.ssse3 = has(leaf1.ecx, leaf1_ecx_ssse3);
  // A CPU may have AVX registers that the operating system does not save
  // across a context switch: then they are not ours to use.
  const std::uint64_t xcr0 = has(leaf1.ecx, leaf1_ecx_osxsave) ? xgetbv0() : 0;
  if (max_leaf < 7 || !has(leaf1.ecx, leaf1_ecx_avx) || !has(xcr0, xcr0_ymm)) return f;
  const cpuid_regs leaf7 = cpuid(7, 0);
  f.avx2 = has(leaf7.ebx, leaf7_ebx_avx2);
  f.avx512vbmi = f.avx2 && has(xcr0, xcr0_zmm) &&
                 has(leaf7.ebx, leaf7_ebx_avx512f | leaf7_ebx_avx512bw) &&
                 has(leaf7.ecx, leaf7_ecx_avx512vbmi);
  return f;
}

}  // namespace

std::uint32_t x86_features() noexcept {
  const x86_features_found f = detect();
  return (f.ssse3 ? feature_ssse3 : 0) | (f.avx2 ? feature_avx2 : 0) |
         (f.avx512vbmi ? feature_avx512vbmi : 0);
}

}  // namespace octovuelco::detail

#endif
