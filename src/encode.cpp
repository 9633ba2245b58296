#include <cstring>

#include "encode_scalar.hpp"
#include "hexdump.hpp"
#include "kernels.hpp"

namespace octovuelco {

namespace detail {

char* encode_scalar(const unsigned char* in, std::size_t n, char* out) noexcept {
  return encode_scalar_inline(in, n, out);
}

}  // namespace detail

namespace {

bool always() noexcept { return true; }

// Ordered so that each kernel's instruction set includes the previous one's:
// the kernels a CPU runs are always a prefix of this list.
constexpr kernel compiled_kernels[] = {
    {"scalar", detail::encode_scalar, always},
#if defined(OCTOVUELCO_X86_KERNELS)
    {"ssse3", detail::encode_ssse3, detail::cpu_has_ssse3},
#if !defined(OCTOVUELCO_NO_WIDE_KERNELS)  // a toolchain that may misalign their spills
    {"avx2", detail::encode_avx2, detail::cpu_has_avx2},
    {"avx512vbmi", detail::encode_avx512vbmi, detail::cpu_has_avx512vbmi},
#endif
#endif
#if defined(OCTOVUELCO_NEON_KERNEL)
    {"neon", detail::encode_neon, always},  // part of every aarch64 CPU
#endif
#if defined(OCTOVUELCO_SIMD128_KERNEL)
    {"simd128", detail::encode_simd128, always},  // the module would not validate without it
#endif
};

std::size_t kernels_this_cpu_runs() noexcept {
  std::size_t n = 0;
  while (n < std::size(compiled_kernels) && compiled_kernels[n].runs_here()) ++n;
  return n;
}

char* resolve_and_encode(const unsigned char* in, std::size_t n, char* out) noexcept;

// Constant-initialised, so it is valid before any constructor runs; the first
// call replaces it with the chosen kernel.
encode_fn active_encoder = resolve_and_encode;

char* resolve_and_encode(const unsigned char* in, std::size_t n, char* out) noexcept {
  active_encoder = chosen_kernel().encode;
  return active_encoder(in, n, out);
}

}  // namespace

std::span<const kernel> available_kernels() noexcept {
  return {compiled_kernels, kernels_this_cpu_runs()};
}

const kernel& chosen_kernel() noexcept { return available_kernels().back(); }

char* write_header(char* out) noexcept {
  std::memcpy(out, header_text.data(), header_text.size());
  return out + header_text.size();
}

char* write_tokens(const unsigned char* in, std::size_t n, char* out) noexcept {
  return active_encoder(in, n, out);
}

}  // namespace octovuelco
