// The vector kernels, each built for its own instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace octovuelco::detail {

#if defined(__x86_64__) || defined(_M_X64)
#define OCTOVUELCO_X86_KERNELS 1
char* encode_ssse3(const unsigned char* in, std::size_t n, char* out) noexcept;
char* encode_avx2(const unsigned char* in, std::size_t n, char* out) noexcept;
char* encode_avx512vbmi(const unsigned char* in, std::size_t n, char* out) noexcept;
// The bits of cpu_features() on x86-64.
inline constexpr std::uint32_t feature_ssse3 = 1u << 0;
inline constexpr std::uint32_t feature_avx2 = 1u << 1;
inline constexpr std::uint32_t feature_avx512vbmi = 1u << 2;
std::uint32_t x86_features() noexcept;
#endif

#if defined(__aarch64__)
#define OCTOVUELCO_NEON_KERNEL 1
char* encode_neon(const unsigned char* in, std::size_t n, char* out) noexcept;
#endif

#if defined(__wasm_simd128__)
#define OCTOVUELCO_SIMD128_KERNEL 1
char* encode_simd128(const unsigned char* in, std::size_t n, char* out) noexcept;
#endif

}  // namespace octovuelco::detail
