// The kernels that write byte tokens: the registry that lists them and
// chooses one for this CPU, and the vector kernels, each built for its own
// instruction set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "format/format.hpp"

namespace octovuelco {

// An encoder of byte tokens. Every kernel writes exactly the scalar's bytes,
// nothing past them, and works in place: in may start at
// out + (token_width - 1) * n, since a token never overtakes input bytes not
// yet loaded. The streaming loop's one buffer rests on this (dump.cpp).
using encode_fn = char* (*)(const unsigned char* in, std::size_t n, char* out) noexcept;

struct kernel {
  const char* name;
  encode_fn encode;
  std::uint32_t needs;  // the CPU features it runs on, as cpu_features() gives them
};

// At most this many kernels are built into one program.
inline constexpr std::size_t max_kernels = 4;

// The features of this CPU and its OS that the kernels need, one bit each.
std::uint32_t cpu_features() noexcept;

// Of the kernels built in, those that a CPU with these features runs, written
// into room, the scalar reference first and the fastest last; returns them.
std::span<const kernel> kernels_for(std::uint32_t features,
                                    std::span<kernel, max_kernels> room) noexcept;

// Every kernel this CPU can run, the scalar reference first, the fastest last.
std::span<const kernel> available_kernels() noexcept;

// The kernel write_tokens uses: the fastest available, chosen at its first call.
const kernel& chosen_kernel() noexcept;

}  // namespace octovuelco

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
