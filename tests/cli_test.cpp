// End to end: the built command, its standard output, standard error and status.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#endif

#include "format/format.hpp"
#include "oracle.hpp"
#include "process.hpp"
#include "stream/dump.hpp"

namespace octovuelco {
namespace {

namespace fs = std::filesystem;
using test::printf_dump;
using test::run_command;
using test::run_result;
using test::stdout_to;

const std::string usage =
    "ERROR: Numero de parametros incorrecto.\n"
    "USO: octovuelco nombre_fichero\n";

std::string open_error(const std::string& name) {
  return "ERROR: No se ha podido abrir el fichero '" + name + "'\n";
}
[[maybe_unused]] std::string read_error(const std::string& name) {
  return "ERROR: No se ha podido leer el fichero '" + name + "'\n";
}
const std::string write_error = "ERROR: No se ha podido escribir en la salida estandar\n";
std::string self_error(const std::string& name) {
  return "ERROR: El fichero '" + name + "' es tambien la salida estandar\n";
}

// Compares large texts by length and first difference rather than printing both.
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  const auto around = [i](const std::string& s) { return s.substr(i < 20 ? 0 : i - 20, 60); };
  return ::testing::AssertionFailure()
         << "lengths " << got.size() << " and " << want.size() << ", first difference at " << i
         << "\n got: ..." << around(got) << "\nwant: ..." << around(want);
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named after the command too: both Windows builds may run side by side.
    dir_ = fs::path(::testing::TempDir()) /
           (fs::path(OCTOVUELCO_EXE).stem().string() + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates a file in the test's directory and returns its name there.
  std::string make_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / utf8_path(name), std::ios::binary) << bytes;
    return name;
  }

  static fs::path utf8_path(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
  }

  // Runs the command in the test's directory.
  run_result run(const std::vector<std::string>& args, stdout_to where = stdout_to::pipe,
                 const std::string& out_file = {}, const test::limits& bound = {}) {
    return run_command(OCTOVUELCO_EXE, args, where, dir_.string(), (dir_ / out_file).string(),
                       bound);
  }

  std::string read_file(const std::string& name) {
    std::ifstream f(dir_ / utf8_path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  fs::path dir_;
};

TEST_F(Cli, WrongArgumentCountPrintsUsage) {
  const std::string a = make_file("a.bin", "A");
  const std::string b = make_file("b.bin", "B");
  const std::vector<std::vector<std::string>> cases = {{}, {a, b}, {a, a, a}};
  for (const auto& args : cases) {
    const run_result r = run(args);
    EXPECT_EQ(r.err, usage) << args.size() << " arguments";
    EXPECT_EQ(r.out, "") << args.size() << " arguments";
    EXPECT_EQ(r.status, 1) << args.size() << " arguments";
  }
}

TEST_F(Cli, UnopenableFileNamesItExactly) {
  fs::create_directories(dir_ / "sub");
  const std::vector<std::string> names = {"missing.bin",
                                          "",
                                          "no%s%n%d%%such%x",
                                          "-",
                                          "sub/missing",
                                          "--help",
                                          "\xC3\xB1-\xE6\x97\xA5\xE6\x9C\xAC-missing"};
  for (const auto& name : names) {
    const run_result r = run({name});
    EXPECT_EQ(r.err, open_error(name)) << "name '" << name << "'";
    EXPECT_EQ(r.out, "") << "name '" << name << "'";
    EXPECT_EQ(r.status, 1) << "name '" << name << "'";
  }
}

TEST_F(Cli, DumpsEveryByteOnOneLine) {
  const std::string all = test::all_byte_values();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one-byte", "A"},
      {"line-ends", "\r\nx\n"},
      {"eof-marker-is-data", std::string("\x1A"
                                         "AB\0C",
                                         5)},
      {"high-bytes", "\x80\xFF\x7F"},
      {"all-values", all},
      {"-leading-dash", "dash"},
      {"\xCE\xB1\xCE\xB2\xCE\xB3-\xE6\x97\xA5\xE6\x9C\xAC-\xC3\xB1.bin", "unicode name"},
      {"block-minus-one", test::pattern_bytes(block_size - 1)},
      {"one-block", test::pattern_bytes(block_size)},
      {"block-plus-one", test::pattern_bytes(block_size + 1)},
      {"several-blocks", test::pattern_bytes(3 * block_size + 17)},
  };
  for (const auto& c : cases) {
    const run_result r = run({make_file(c.name, c.bytes)});
    EXPECT_TRUE(same_text(r.out, printf_dump(c.bytes))) << c.name;
    EXPECT_EQ(r.out.size(), dump_size(c.bytes.size())) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST_F(Cli, DirectoryOpensButCannotBeRead) {
  fs::create_directories(dir_ / "folder");
  const run_result r = run({"folder"});
#if defined(_WIN32)
  EXPECT_EQ(r.out, "");  // Windows refuses to open a directory as a file
  EXPECT_EQ(r.err, open_error("folder"));
#else
  EXPECT_EQ(r.out, header_text);  // written before the first read
  EXPECT_EQ(r.err, read_error("folder"));
#endif
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAFailure) {
  const std::string empty = make_file("empty", "");
  const std::string big = make_file("big", test::pattern_bytes(3 * block_size));
  const struct {
    const char* what;
    std::string file;
    stdout_to where;
  } cases[] = {
      {"closed output", big, stdout_to::closed},
      {"closed output, header only", empty, stdout_to::closed},
      // On Windows a pipe without a reader is a write error, never a signal.
      {"reader gone, SIGPIPE ignored", big, stdout_to::gone_reader},
  };
  for (const auto& c : cases) {
    const run_result r = run({c.file}, c.where);
    EXPECT_EQ(r.err, write_error) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.signal, 0) << c.what;
  }
}

TEST_F(Cli, LongNameOpens) {
  // Past the 260 characters Windows once allowed a whole name.
  std::vector<fs::path> dirs = {fs::absolute(dir_)};
  for (char c = 'a'; c < 'f'; ++c) dirs.push_back(dirs.back() / std::string(60, c));
  const fs::path& deep = dirs.back();
  fs::create_directories(deep);
  const std::string bytes = "long";
  std::ofstream(deep / "data.bin", std::ios::binary) << bytes;
  // Relative, with every step Windows resolves before it opens a name.
  std::string relative = ".";
  for (std::size_t i = 1; i < dirs.size(); ++i) {
    const std::string step = dirs[i].filename().string();
    relative += "/" + step + "/./../" + step;
  }
  relative += "/data.bin";
  for (const std::string& name : {(deep / "data.bin").string(), relative}) {
    ASSERT_GT(name.size(), 300u);
    const run_result r = run({name});
    EXPECT_EQ(r.out, printf_dump(bytes)) << name;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(r.status, 0) << name;
  }
  // One name at a time: mingw's remove_all cannot walk names this long.
  fs::remove(deep / "data.bin");
  while (dirs.size() > 1) {
    fs::remove(dirs.back());
    dirs.pop_back();
  }
}

#if defined(_WIN32)
// A name in the \\?\ or \??\ form is opened exactly as typed, short or long:
// "file." is another file than "file", which a full path would make of it.
TEST_F(Cli, VerbatimNamesOpenAsTyped) {
  fs::path shallow = fs::absolute(dir_);
  shallow.make_preferred();
  std::vector<fs::path> dirs = {shallow};
  for (char c = 'a'; c < 'f'; ++c) dirs.push_back(dirs.back() / std::string(60, c));
  fs::create_directories(dirs.back());
  for (const fs::path& dir : {shallow, dirs.back()}) {
    // Only the verbatim form can make a name with a trailing dot.
    const fs::path dotted = L"\\\\?\\" + (dir / "file.").wstring();
    std::ofstream(dotted, std::ios::binary) << "A";
    std::ofstream(dir / "file", std::ios::binary) << "B";
    const struct {
      std::string name, bytes;
    } cases[] = {{"\\\\?\\" + (dir / "file.").string(), "A"},
                 {"\\\\?\\" + (dir / "file").string(), "B"},
                 {"\\??\\" + (dir / "file.").string(), "A"},
                 {"\\??\\" + (dir / "file").string(), "B"}};
    for (const auto& c : cases) {
      const run_result r = run({c.name});
      EXPECT_EQ(r.out, printf_dump(c.bytes)) << c.name.size() << " characters: " << c.name;
      EXPECT_EQ(r.err, "") << c.name;
      EXPECT_EQ(r.status, 0) << c.name;
    }
    fs::remove(dotted);
    fs::remove(dir / "file");
  }
  ASSERT_GT(("\\\\?\\" + (dirs.back() / "file.").string()).size(), 300u);
  // One name at a time: mingw's remove_all cannot walk names this long.
  while (dirs.size() > 1) {
    fs::remove(dirs.back());
    dirs.pop_back();
  }
}
#endif

// Without the guard these would dump without end: a megabyte or a few seconds
// is far more than a refusal takes.
const test::limits runaway{5, std::size_t{1} << 20};

TEST_F(Cli, InputThatIsTheOutputIsRefused) {
  const std::string bytes = test::pattern_bytes(block_size + 5);
  const struct {
    const char* what;
    stdout_to where;
  } cases[] = {{"appended to, as by >>", stdout_to::append_file},
               {"overwritten, as by 1<>", stdout_to::rw_file}};
  for (const auto& c : cases) {
    const std::string self = make_file("self.bin", bytes);
    const run_result r = run({self}, c.where, self, runaway);
    EXPECT_EQ(r.err, self_error(self)) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(same_text(read_file(self), bytes)) << c.what << ": the file changed";
  }
}

// The everyday use: "octovuelco firmware.bin > firmware.hex".
TEST_F(Cli, RedirectedToAFileWritesExactlyTheDump) {
  const std::string bytes = test::pattern_bytes(block_size + 5);
  const std::string input = make_file("firmware.bin", bytes);
  const struct {
    const char* what;
    std::optional<std::string> before;  // what the output file held, if it existed
  } cases[] = {{"a new file", std::nullopt},
               {"an older, longer text", std::string(3 * block_size, 'x')}};
  for (const auto& c : cases) {
    fs::remove(dir_ / "firmware.hex");
    if (c.before) make_file("firmware.hex", *c.before);
    const run_result r = run({input}, stdout_to::truncated_file, "firmware.hex");
    EXPECT_TRUE(same_text(read_file("firmware.hex"), printf_dump(bytes))) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

TEST_F(Cli, NullDeviceMayBeInputAndOutput) {
#if defined(_WIN32)
  const run_result r = run({"NUL"}, stdout_to::dev_null);
#else
  const run_result r = run({"/dev/null"}, stdout_to::dev_null);
#endif
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

#if !defined(_WIN32)
TEST_F(Cli, FullDiskIsAWriteFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const std::size_t size : {std::size_t{0}, 3 * block_size}) {
    const run_result r = run({make_file("data", test::pattern_bytes(size))}, stdout_to::dev_full);
    EXPECT_EQ(r.err, write_error) << size << " bytes";
    EXPECT_EQ(r.status, 1) << size << " bytes";
  }
}

TEST_F(Cli, OwnOutputPipeIsRefused) {
  // Reading the pipe it writes to would never end.
  const run_result r = run({"/dev/stdout"}, stdout_to::pipe, {}, runaway);
  EXPECT_EQ(r.err, self_error("/dev/stdout"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, NonBlockingOutputIsWaitedOn) {
  const std::string bytes = test::pattern_bytes(8 * block_size);
  const run_result r = run({make_file("big", bytes)}, stdout_to::slow_nonblocking);
  EXPECT_TRUE(same_text(r.out, printf_dump(bytes)));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Writes fed into the FIFO at path once a reader has opened it. Gives up when
// given_up turns true or after a minute, so that a command that never opens it
// (strace refused ptrace, say) fails the test instead of hanging it.
bool feed_fifo(const std::string& path, const std::string& fed, const std::atomic<bool>& given_up) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int fd;
  // Without a reader a non-blocking open fails with ENXIO instead of waiting.
  while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    if (errno != ENXIO || given_up || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const bool fed_all = write(fd, fed.data(), fed.size()) == static_cast<ssize_t>(fed.size());
  close(fd);
  return fed_all;
}

// Faults no fixture gives, injected by strace into the command's own calls.
TEST_F(Cli, InjectedFaultsAreRetriedOrReported) {
  const char* strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "needs strace (scripts/setup.sh test)";
  const std::string bytes = test::pattern_bytes(3 * block_size + 17);
  const std::string name = make_file("data.bin", bytes);
  const std::string path = (dir_ / name).string();
  const std::string two_blocks = printf_dump(bytes.substr(0, 2 * block_size));
  // A FIFO delivers what has arrived, so a block can fail half read.
  const std::string fifo = "fifo";
  const std::string fifo_path = (dir_ / fifo).string();
  ASSERT_EQ(mkfifo(fifo_path.c_str(), 0600), 0);
  const std::string out_path = (dir_ / "out.hex").string();
  const struct {
    const char* what;
    std::vector<std::string> trace;  // -P limits the count to the file's own reads
    std::string out;
    std::string err;
    int status;
    const char* fed = nullptr;  // when set, the input is the FIFO, fed these bytes
    stdout_to where = stdout_to::pipe;
  } cases[] = {
      {"read interrupted",
       {"-P", path, "-e", "inject=read:error=EINTR:when=2"},
       printf_dump(bytes),
       "",
       0},
      {"write interrupted", {"-e", "inject=write:error=EINTR:when=2"}, printf_dump(bytes), "", 0},
      {"every write interrupted once",
       {"-e", "inject=write:error=EINTR:when=1+2"},
       printf_dump(bytes),
       "",
       0},
      {"third read fails",
       {"-P", path, "-e", "inject=read:error=EIO:when=3"},
       two_blocks,
       read_error(name),
       1},
      {"read fails after part of a block",
       {"-P", fifo_path, "-e", "inject=read:error=EIO:when=2"},
       printf_dump("abc"),
       read_error(fifo),
       1,
       "abc"},
      // NFS and quota-limited file systems report lost writes at close.
      {"close of the output fails",
       {"-P", out_path, "-e", "inject=close:error=EIO"},
       "",
       write_error,
       1,
       nullptr,
       stdout_to::truncated_file},
  };
  for (const auto& c : cases) {
    // LeakSanitizer cannot run under a tracer; elsewhere the setting is unused.
    std::vector<std::string> args = {"-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    args.insert(args.end(), c.trace.begin(), c.trace.end());
    args.insert(args.end(), {OCTOVUELCO_EXE, c.fed ? fifo : name});
    std::atomic<bool> finished{false};
    bool fed = true;
    std::thread feeder;
    if (c.fed)
      feeder = std::thread(
          [&, bytes = std::string(c.fed)] { fed = feed_fifo(fifo_path, bytes, finished); });
    const run_result r = run_command(strace, args, c.where, dir_.string(), out_path);
    finished = true;
    if (feeder.joinable()) feeder.join();
    EXPECT_TRUE(fed) << c.what << ": the command never opened the FIFO; strace said: " << r.err;
    EXPECT_TRUE(same_text(r.out, c.out)) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

#if defined(__linux__)
// Linux charges pipe buffers to their user, so a text that fits the pipe must
// leave it as it is; a larger one earns a larger pipe.
TEST_F(Cli, PipeIsEnlargedOnlyForATextLargerThanIt) {
  const std::string small = make_file("small", "Hola\n");
  const run_result fits = run({small});
  EXPECT_EQ(fits.out, printf_dump("Hola\n"));
  EXPECT_EQ(fits.pipe_size_left, fits.pipe_size_given) << "a five-byte file's pipe";

  const std::string bytes = test::pattern_bytes(block_size);
  const run_result large = run({make_file("large", bytes)});
  EXPECT_TRUE(same_text(large.out, printf_dump(bytes)));
  EXPECT_GT(large.pipe_size_left, large.pipe_size_given) << "a 128 KiB file's pipe";

  // At the edge: the largest text that fits the pipe as given (a default
  // pipe's 65,536 bytes exactly: 21,842 bytes of input), and one byte more.
  const std::size_t full =
      (static_cast<std::size_t>(fits.pipe_size_given) - header_text.size()) / token_width;
  const struct {
    std::size_t size;
    bool enlarged;
  } edges[] = {{full, false}, {full + 1, true}};
  for (const auto& e : edges) {
    const std::string edge = test::pattern_bytes(e.size);
    const run_result r = run({make_file("edge", edge)});
    EXPECT_TRUE(same_text(r.out, printf_dump(edge))) << e.size << " bytes";
    EXPECT_EQ(r.pipe_size_left > r.pipe_size_given, e.enlarged)
        << e.size << " bytes: pipe of " << r.pipe_size_given << ", left at " << r.pipe_size_left;
  }
}
#endif

TEST_F(Cli, ReaderGoneEndsSilentlyBySigpipe) {
  const run_result r =
      run({make_file("big", test::pattern_bytes(block_size))}, stdout_to::gone_reader_kill);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}
#endif

}  // namespace
}  // namespace octovuelco
