// Runs the built command as a user would, capturing what it writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace octovuelco::test {

// Where the child's standard output goes.
enum class stdout_to {
  pipe,              // captured
  dev_full,          // every write fails with "no space left"
  closed,            // descriptor 1 not open at all
  gone_reader,       // a pipe whose reading end is closed, SIGPIPE ignored
  gone_reader_kill,  // the same with SIGPIPE at its default
  dev_null,          // the null device
  append_file,       // out_file opened for appending, as by >>
  rw_file,           // out_file opened for reading and writing, as by 1<>
  truncated_file,    // out_file created, or emptied if it exists, as by >
  slow_nonblocking,  // captured from a non-blocking pipe that is read late
};

struct run_result {
  std::string out;
  std::string err;
  int status = -1;           // exit status when the child exited
  int signal = 0;            // the signal that ended it, if any
  long pipe_size_given = 0;  // the output pipe's capacity as the child got it (Linux)
  long pipe_size_left = 0;   // and as it left it
};

// How far a run may go before it is stopped and the test fails, saying why:
// a regression that would dump without end or hang fails in seconds, not by a
// full disk or ctest's timeout.
struct limits {
  int seconds = 60;
  // Captured from standard output and, on POSIX, written to any one file.
  std::size_t bytes = std::size_t{64} << 20;
};

// Runs program with args (argv[0] is program) in directory cwd, or the
// current one when cwd is empty; its standard input is empty. out_file is the
// file for the *_file destinations.
run_result run_command(const std::string& program, const std::vector<std::string>& args,
                       stdout_to where = stdout_to::pipe, const std::string& cwd = {},
                       const std::string& out_file = {}, const limits& bound = {});

#if defined(_WIN32)
// A Unix path, as a build under Wine knows its programs by, becomes one on Z:.
std::wstring windows_path(std::string path);

// Starts a program as Explorer does, in a console of its own, with the command
// line exactly as given: the program is application, or the line's first word
// looked up as Windows does (PATH last) when application is empty. It runs in
// cwd (a Unix path), the current directory when empty. Its standard input is
// empty; its output is captured. meanwhile, if given, runs once it has
// started, while it runs.
run_result run_command_line(const std::wstring& application, std::wstring line,
                            const std::string& cwd, const std::function<void()>& meanwhile = {});
#endif

}  // namespace octovuelco::test
