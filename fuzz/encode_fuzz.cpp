// Differential fuzz target: every kernel against the scalar encoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/kernels.hpp"

namespace {

void print_bytes(const char* what, const void* p, std::size_t n) {
  std::fprintf(stderr, "%s (%zu bytes):", what, n);
  for (std::size_t i = 0; i < n; ++i)
    std::fprintf(stderr, " %02x", static_cast<const unsigned char*>(p)[i]);
  std::fputc('\n', stderr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace octovuelco;
  constexpr std::size_t guard = 64;
  const auto kernels = available_kernels();
  std::vector<char> want(token_width * size + guard, '\x5A');
  kernels.front().encode(data, size, want.data());
  for (const kernel& k : kernels) {
    std::vector<char> got(token_width * size + guard, '\x5A');
    const char* end = k.encode(data, size, got.data());
    if (end != got.data() + token_width * size || got != want) {
      std::fprintf(stderr, "kernel %s differs from %s\n", k.name, kernels.front().name);
      print_bytes("input", data, size);
      print_bytes("scalar", want.data(), want.size());
      print_bytes(k.name, got.data(), got.size());
      std::abort();
    }
  }
  return 0;
}
