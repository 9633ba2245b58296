#include <cstring>

#include "format/encode_scalar.hpp"
#include "format/format.hpp"
#include "format/kernels.hpp"

namespace octovuelco {

namespace detail {

char* encode_scalar(const unsigned char* in, std::size_t n, char* out) noexcept {
  return encode_scalar_inline(in, n, out);
}

}  // namespace detail

namespace {

// From the slowest to the fastest; each runs where the CPU has every feature
// it needs, whatever the others need: the best is the last that runs.
constexpr kernel compiled_kernels[] = {
    {"scalar", detail::encode_scalar, 0},
#if defined(OCTOVUELCO_X86_KERNELS)
    {"ssse3", detail::encode_ssse3, detail::feature_ssse3},
#if !defined(OCTOVUELCO_NO_WIDE_KERNELS)  // a toolchain that may misalign their spills
    {"avx2", detail::encode_avx2, detail::feature_avx2},
    {"avx512vbmi", detail::encode_avx512vbmi, detail::feature_avx512vbmi},
#endif
#endif
#if defined(OCTOVUELCO_NEON_KERNEL)
    {"neon", detail::encode_neon, 0},  // part of every aarch64 CPU
#endif
#if defined(OCTOVUELCO_SIMD128_KERNEL)
    {"simd128", detail::encode_simd128, 0},  // the module would not validate without it
#endif
};
static_assert(std::size(compiled_kernels) <= max_kernels);

char* resolve_and_encode(const unsigned char* in, std::size_t n, char* out) noexcept;

// Constant-initialised, so it is valid before any constructor runs; the first
// call replaces it with the chosen kernel.
encode_fn active_encoder = resolve_and_encode;

char* resolve_and_encode(const unsigned char* in, std::size_t n, char* out) noexcept {
  active_encoder = chosen_kernel().encode;
  return active_encoder(in, n, out);
}

}  // namespace

std::uint32_t cpu_features() noexcept {
#if defined(OCTOVUELCO_X86_KERNELS)
  return detail::x86_features();
#else
  return 0;
#endif
}

std::span<const kernel> kernels_for(std::uint32_t features,
                                    std::span<kernel, max_kernels> room) noexcept {
  std::size_t n = 0;
  for (const kernel& k : compiled_kernels)
    if ((k.needs & features) == k.needs) room[n++] = k;
  return room.first(n);
}

std::span<const kernel> available_kernels() noexcept {
  // Constant-initialised, so no guard (and no runtime library) is needed;
  // each call writes the same kernels into it.
  static kernel room[max_kernels];
  return kernels_for(cpu_features(), room);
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
