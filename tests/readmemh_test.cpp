// The text loads into a simulation: Icarus Verilog and Verilator read each
// dump with $readmemh into a byte memory sized to the file and write it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "process.hpp"

namespace octovuelco {
namespace {

namespace fs = std::filesystem;
using test::run_command;
using test::run_result;

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// What the testbench writes when the memory holds bytes: each word a line in
// hex, once per pass. An empty file leaves its one word at the two fills.
std::string expected_words(const std::string& bytes) {
  if (bytes.empty()) return "a5\n5a\n";
  std::string lines;
  char word[4];
  for (int pass = 0; pass < 2; ++pass)
    for (const char c : bytes) {
      std::snprintf(word, sizeof word, "%02x\n",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      lines += word;
    }
  return lines;
}

std::string random_bytes(std::size_t n) {
  std::mt19937 gen(20261215);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

TEST(Readmemh, SimulatorsLoadExactlyTheFile) {
  const std::string all = test::all_byte_values();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one-byte", "A"},
      {"all-values", all},
      {"64k-minus-one", random_bytes(65535)},
      {"64k", random_bytes(65536)},
      {"64k-plus-one", random_bytes(65537)},
      {"one-mib", random_bytes(1 << 20)},
  };
  // Of this process alone, since suites of several builds may run at once.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("octovuelco-readmemh-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& c : cases) {
    const fs::path bin = dir / (std::string(c.name) + ".bin");
    const fs::path hex = dir / (std::string(c.name) + ".hex");
    std::ofstream(bin, std::ios::binary) << c.bytes;
    const run_result dump = run_command(OCTOVUELCO_EXE, {bin.string()});
    ASSERT_EQ(dump.status, 0) << c.name << ": " << dump.err;
    std::ofstream(hex, std::ios::binary) << dump.out;

    const std::vector<std::string> plusargs = {"+hex=" + hex.string(),
                                               "+n=" + std::to_string(c.bytes.size())};
    const struct {
      const char* name;
      std::string program;
      std::vector<std::string> args;
    } simulators[] = {
        {"icarus", VVP, {"-n", READMEMH_VVP}},
        {"verilator", READMEMH_VERILATED, {}},
    };
    for (const auto& sim : simulators) {
      const fs::path words = dir / (std::string(c.name) + "." + sim.name + ".txt");
      std::vector<std::string> args = sim.args;
      args.insert(args.end(), plusargs.begin(), plusargs.end());
      args.push_back("+out=" + words.string());
      // Icarus takes 5 s on the 1 MiB case here when the machine is idle: a
      // bound of 300 s catches a hang, not a busy machine.
      const run_result r = run_command(sim.program, args, test::stdout_to::pipe, {}, {},
                                       test::limits{.seconds = 300});
      ASSERT_EQ(r.status, 0) << sim.name << " on " << c.name << ":\n" << r.out << r.err;
      // Compared without printing: the larger cases are megabytes.
      EXPECT_TRUE(read_file(words) == expected_words(c.bytes))
          << sim.name << " did not load " << c.name << " (" << c.bytes.size()
          << " bytes) exactly; see " << words;
    }
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace octovuelco
