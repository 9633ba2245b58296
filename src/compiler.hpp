// The few spellings that differ between compilers, each named for the
// toolchains it serves; the rest of the product is standard C++.
#pragma once

#if defined(__GNUC__) || defined(__clang__)  // GCC, Clang, clang-cl
// A function built for an instruction set the rest of the program is not.
#define OCTOVUELCO_TARGET(isa) __attribute__((target(isa)))
#define OCTOVUELCO_ALWAYS_INLINE inline __attribute__((always_inline))
// Kept in the executable although nothing refers to it.
#define OCTOVUELCO_KEEP __attribute__((used))
#elif defined(_MSC_VER)  // MSVC: every intrinsic is allowed anywhere
#define OCTOVUELCO_TARGET(isa)
#define OCTOVUELCO_ALWAYS_INLINE __forceinline
#define OCTOVUELCO_KEEP
#else
#define OCTOVUELCO_TARGET(isa)
#define OCTOVUELCO_ALWAYS_INLINE inline
#define OCTOVUELCO_KEEP
#endif

#if defined(__x86_64__) || defined(_M_X64)
#if defined(_MSC_VER)  // MSVC, clang-cl
#include <intrin.h>
#else  // GCC, Clang
#include <cpuid.h>
#endif
#include <cstdint>

namespace octovuelco::detail {

struct cpuid_regs {
  std::uint32_t eax, ebx, ecx, edx;
};

inline cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) noexcept {
#if defined(_MSC_VER)
  int r[4];
  __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subleaf));
  return {static_cast<std::uint32_t>(r[0]), static_cast<std::uint32_t>(r[1]),
          static_cast<std::uint32_t>(r[2]), static_cast<std::uint32_t>(r[3])};
#else
  cpuid_regs r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
#endif
}

// The register state the operating system saves on a context switch (XCR0).
// Only call it where cpuid reports OSXSAVE.
inline std::uint64_t xgetbv0() noexcept {
#if defined(__GNUC__) || defined(__clang__)  // GCC, Clang, clang-cl: no xsave target needed
  std::uint32_t lo = 0, hi = 0;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (std::uint64_t{hi} << 32) | lo;
#else  // MSVC
  return _xgetbv(0);
#endif
}

}  // namespace octovuelco::detail
#endif
