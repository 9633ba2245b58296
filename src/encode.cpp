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

// Ordered so that each kernel's instruction set includes the previous one's:
// the kernels a CPU runs are always a prefix of this list.
constexpr kernel compiled_kernels[] = {
    {"scalar", detail::encode_scalar},
#if defined(OCTOVUELCO_X86_KERNELS)
    {"ssse3", detail::encode_ssse3},
    {"avx2", detail::encode_avx2},
    {"avx512vbmi", detail::encode_avx512vbmi},
#endif
#if defined(OCTOVUELCO_NEON_KERNEL)
    {"neon", detail::encode_neon},
#endif
};

std::size_t kernels_this_cpu_runs() noexcept {
#if defined(OCTOVUELCO_X86_KERNELS)
  if (!detail::cpu_has_ssse3()) return 1;
  if (!detail::cpu_has_avx2()) return 2;
  if (!detail::cpu_has_avx512vbmi()) return 3;
#endif
  return std::size(compiled_kernels);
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
