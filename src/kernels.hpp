// The vector kernels, each built for its own instruction set.
#pragma once

#include <cstddef>

namespace octovuelco::detail {

#if defined(__x86_64__) || defined(_M_X64)
#define OCTOVUELCO_X86_KERNELS 1
char* encode_ssse3(const unsigned char* in, std::size_t n, char* out) noexcept;
char* encode_avx2(const unsigned char* in, std::size_t n, char* out) noexcept;
char* encode_avx512vbmi(const unsigned char* in, std::size_t n, char* out) noexcept;
bool cpu_has_ssse3() noexcept;
bool cpu_has_avx2() noexcept;
bool cpu_has_avx512vbmi() noexcept;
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
