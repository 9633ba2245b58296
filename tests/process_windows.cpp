#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>
#include <string>
#include <thread>

#include "process.hpp"

namespace octovuelco::test {

namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Quotes one argument so that the C runtime's parser gives it back unchanged.
std::wstring quote(const std::wstring& arg) {
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

// A call that failed, said as a test failure with Windows' error: a broken
// start must name its cause, not end the run.
void failed(const char* call) {
  const DWORD error = GetLastError();
  ADD_FAILURE() << call << " failed: error " << error;
}

// CreateProcessW, tried again when the start itself failed: Wine now and then
// reports ERROR_INTERNAL_ERROR when the new process dies while it loads, which
// says nothing of the program. Any other error is the test's to report.
bool start(const wchar_t* application, std::wstring& line, DWORD flags, const wchar_t* dir,
           STARTUPINFOW* si, PROCESS_INFORMATION* pi) {
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(application, line.data(), nullptr, nullptr, TRUE, flags, nullptr, dir, si,
                       pi))
      return true;
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) return false;
    Sleep(200);
  }
}

void close_all(std::initializer_list<HANDLE> handles) {
  for (HANDLE h : handles)
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Reads h to its end, keeping at most limit bytes; past them, over is set and
// the process is ended.
void read_all(HANDLE h, std::string* sink, std::size_t limit, HANDLE process, bool* over) {
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
    if (sink->size() < limit) sink->append(buf, n);
    if (sink->size() >= limit && !*over) {
      *over = true;
      TerminateProcess(process, 1);
    }
  }
  CloseHandle(h);
}

// Collects what the process writes to out_read (if any) and err_read, within
// bound, and its status.
run_result wait_for(HANDLE process, HANDLE out_read, HANDLE err_read, const std::string& program,
                    const limits& bound, const std::function<void()>& meanwhile = {}) {
  // Windows has no file-size limit: a runaway dump to a file is bounded by
  // time here, and by the limit that Wine runs under (cmake/toolchains/windows-cross.cmake).
  run_result r;
  bool out_over = false, err_over = false;
  std::thread out_reader, err_reader(read_all, err_read, &r.err, bound.bytes, process, &err_over);
  if (out_read != nullptr)
    out_reader = std::thread(read_all, out_read, &r.out, bound.bytes, process, &out_over);
  if (meanwhile) meanwhile();
  const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(bound.seconds) * 1000);
  if (waited == WAIT_TIMEOUT) TerminateProcess(process, 1);
  if (out_reader.joinable()) out_reader.join();
  err_reader.join();
  if (waited == WAIT_TIMEOUT)
    ADD_FAILURE() << program << " stopped: still running after " << bound.seconds << " s";
  if (out_over || err_over)
    ADD_FAILURE() << program << " stopped: wrote " << bound.bytes << " bytes or more to a pipe";
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  r.status = static_cast<int>(code);
  // Messages end in CR LF on Windows, the platform's text convention.
  for (std::size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
  return r;
}

}  // namespace

// A Unix path, as a build under Wine knows its programs by, becomes one on Z:.
std::wstring windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return widen(path);
}

run_result run_command(const std::string& program, const std::vector<std::string>& args,
                       stdout_to where, const std::string& cwd, const std::string& out_file,
                       const limits& bound) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    failed("CreatePipe (standard error)");
    return {};
  }
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  const auto open_out = [&](const wchar_t* path, DWORD access, DWORD disposition) {
    out_write = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                            0, nullptr);
    if (out_write != INVALID_HANDLE_VALUE) return true;
    failed("CreateFileW (standard output)");
    out_write = nullptr;
    return false;
  };
  bool ready = true;
  switch (where) {
    case stdout_to::closed:
      break;
    case stdout_to::dev_full:
      ADD_FAILURE() << "Windows has no device that is always full";
      ready = false;
      break;
    case stdout_to::dev_null:
      ready = open_out(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
      break;
    case stdout_to::append_file:
      ready = open_out(windows_path(out_file).c_str(), FILE_APPEND_DATA, OPEN_EXISTING);
      break;
    case stdout_to::rw_file:
      ready = open_out(windows_path(out_file).c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
      break;
    case stdout_to::truncated_file:
      ready = open_out(windows_path(out_file).c_str(), GENERIC_WRITE, CREATE_ALWAYS);
      break;
    default:  // pipes; Windows has no non-blocking ones
      if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
        failed("CreatePipe (standard output)");
        ready = false;
        break;
      }
      SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  }
  if (where == stdout_to::gone_reader || where == stdout_to::gone_reader_kill) {
    CloseHandle(out_read);  // nobody will ever read
    out_read = nullptr;
  }
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  if (ready && in == INVALID_HANDLE_VALUE) {
    failed("CreateFileW (NUL for standard input)");
    ready = false;
  }

  const std::wstring exe = windows_path(program);
  std::wstring command = quote(exe);
  for (const auto& a : args) command += L" " + quote(widen(a));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = where == stdout_to::closed ? INVALID_HANDLE_VALUE : out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  const std::wstring dir = windows_path(cwd);
  if (ready && !start(exe.c_str(), command, 0, cwd.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    failed("CreateProcessW");
    ready = false;
  }
  close_all({pi.hThread, in, err_write, out_write});
  if (!ready) {
    close_all({err_read, out_read});
    return {};
  }
  return wait_for(pi.hProcess, out_read, err_read, program, bound);
}

run_result run_command_line(const std::wstring& application, std::wstring line,
                            const std::string& cwd, const std::function<void()>& meanwhile) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    failed("CreatePipe");
    close_all({out_read, out_write, err_read, err_write});
    return {};
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);

  // Explorer gives a console program a console of its own. Its output is
  // captured here, to be read as the window would show it.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  const std::wstring dir = windows_path(cwd);
  const bool started = in != INVALID_HANDLE_VALUE &&
                       start(application.empty() ? nullptr : application.c_str(), line,
                             CREATE_NEW_CONSOLE, cwd.empty() ? nullptr : dir.c_str(), &si, &pi);
  if (!started) failed(in == INVALID_HANDLE_VALUE ? "CreateFileW (NUL)" : "CreateProcessW");
  close_all({pi.hThread, in, out_write, err_write});
  if (!started) {
    close_all({out_read, err_read});
    return {};
  }
  return wait_for(pi.hProcess, out_read, err_read, "the program", {}, meanwhile);
}

}  // namespace octovuelco::test
