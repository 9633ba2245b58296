#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "process.hpp"

namespace octovuelco::test {

namespace {

// Reads both pipes to their end, or until the child passes a bound; then it is
// stopped, with its process group (strace's tracee with it), and why is
// returned. pipe_size gets the output pipe's capacity as the child left it.
std::string drain(int out_fd, int err_fd, std::string& out, std::string& err, bool late,
                  long& pipe_size, pid_t child, const limits& bound) {
  // Long enough for the writer to fill the pipe and meet EAGAIN.
  if (late) usleep(200 * 1000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bound.seconds);
  std::string stopped;
  const auto stop = [&](std::string why) {
    if (stopped.empty()) {
      stopped = std::move(why);
      kill(-child, SIGKILL);
    }
  };
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_fds = 0;
  for (auto& p : fds) open_fds += p.fd >= 0;
  char buf[65536];
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready =
        poll(fds, 2, stopped.empty() ? static_cast<int>(std::max<long>(left.count(), 0)) : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    if (ready == 0) {
      stop("still running after " + std::to_string(bound.seconds) + " s");
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        if (sinks[i]->size() < bound.bytes) sinks[i]->append(buf, static_cast<std::size_t>(n));
        if (sinks[i]->size() >= bound.bytes)
          stop("wrote " + std::to_string(bound.bytes) + " bytes or more to a pipe");
      } else if (n == 0 || errno != EINTR) {
#if defined(F_GETPIPE_SZ)
        if (i == 0) pipe_size = fcntl(fds[i].fd, F_GETPIPE_SZ);
#endif
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  return stopped;
}

}  // namespace

run_result run_command(const std::string& program, const std::vector<std::string>& args,
                       stdout_to where, const std::string& cwd, const std::string& out_file,
                       const limits& bound) {
  const bool reader_gone = where == stdout_to::gone_reader || where == stdout_to::gone_reader_kill;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  if (pipe(err_pipe) != 0) std::abort();
  const bool late = where == stdout_to::slow_nonblocking;
  if ((where == stdout_to::pipe || reader_gone || late) && pipe(out_pipe) != 0) std::abort();
  run_result r;
#if defined(F_GETPIPE_SZ)
  if (out_pipe[1] >= 0) r.pipe_size_given = fcntl(out_pipe[1], F_GETPIPE_SZ);
#endif
  // The flag belongs to the open pipe, so the child inherits it.
  if (late) fcntl(out_pipe[1], F_SETFL, fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);
  if (reader_gone) {
    close(out_pipe[0]);  // nobody will ever read
    out_pipe[0] = -1;
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // A group of its own, to be stopped whole; no file past the bound (past
    // it a write ends the child by SIGXFSZ).
    setpgid(0, 0);
    const rlimit fsize{bound.bytes, bound.bytes};
    setrlimit(RLIMIT_FSIZE, &fsize);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(err_pipe[1], 2);
    switch (where) {
      case stdout_to::pipe:
      case stdout_to::gone_reader:
      case stdout_to::gone_reader_kill:
      case stdout_to::slow_nonblocking:
        dup2(out_pipe[1], 1);
        break;
      case stdout_to::dev_full:
        dup2(open("/dev/full", O_WRONLY), 1);
        break;
      case stdout_to::dev_null:
        dup2(open("/dev/null", O_WRONLY), 1);
        break;
      case stdout_to::append_file:
        dup2(open(out_file.c_str(), O_WRONLY | O_APPEND), 1);
        break;
      case stdout_to::rw_file:
        dup2(open(out_file.c_str(), O_RDWR), 1);
        break;
      case stdout_to::truncated_file:
        dup2(open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        break;
      case stdout_to::closed:
        close(1);
        break;
    }
    signal(SIGPIPE, where == stdout_to::gone_reader ? SIG_IGN : SIG_DFL);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // Nothing but 0, 1 and 2 may reach the command.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  close(err_pipe[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  // Set here too, so that the group exists before any kill of it.
  setpgid(pid, pid);
  const std::string stopped =
      drain(out_pipe[0], err_pipe[0], r.out, r.err, late, r.pipe_size_left, pid, bound);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
  if (!stopped.empty()) ADD_FAILURE() << program << " stopped: " << stopped;
  if (r.signal == SIGXFSZ)
    ADD_FAILURE() << program << " wrote past " << bound.bytes << " bytes to a file";
  return r;
}

}  // namespace octovuelco::test
