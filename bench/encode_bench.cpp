// Bytes per second of each token encoder on one block of random input.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "format/kernels.hpp"
#include "stream/dump.hpp"

namespace {

void encode_block(benchmark::State& state, octovuelco::encode_fn encode) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<unsigned char> in(n);
  std::mt19937 rng(1);
  for (auto& b : in) b = static_cast<unsigned char>(rng());
  std::string out(octovuelco::token_width * n, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(in.data(), n, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

const bool registered = [] {
  for (const auto& k : octovuelco::available_kernels()) {
    benchmark::RegisterBenchmark(k.name, encode_block, k.encode)
        ->Arg(4096)
        ->Arg(static_cast<std::int64_t>(octovuelco::block_size));
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
