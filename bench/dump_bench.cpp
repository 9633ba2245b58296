// The streaming loop on a 64 MiB file in the page cache into the null device,
// with and without a report after each block, as the drop target asks for to
// show its progress: the report must cost nothing beside the dump.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "stream/dump.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t file_size = std::int64_t{64} << 20;

const fs::path& input() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / "octovuelco-dump-bench.bin";
    std::string bytes(static_cast<std::size_t>(file_size), '\0');
    std::mt19937 rng(1);
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }();
  return path;
}

// What the drop target does on each report before it has anything to show:
// read a clock and compare.
struct clock_check {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::uint64_t shown = 0;
  static void report(void* self, std::uint64_t done) noexcept {
    auto& c = *static_cast<clock_check*>(self);
    if (std::chrono::steady_clock::now() - c.start > std::chrono::seconds(1)) c.shown = done;
  }
};

void dump(benchmark::State& state, bool reported) {
  const std::string name = input().string();
  std::FILE* out = std::fopen("/dev/null", "wb");
  clock_check check;
  const octovuelco::progress told{clock_check::report, &check};
  for (auto _ : state) {
    if (octovuelco::dump_file(name.c_str(), out, reported ? &told : nullptr) !=
        octovuelco::dump_status::ok)
      state.SkipWithError("the dump failed");
  }
  std::fclose(out);
  benchmark::DoNotOptimize(check.shown);
  state.SetBytesProcessed(state.iterations() * file_size);
}

BENCHMARK_CAPTURE(dump, without_progress, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dump, with_progress, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
