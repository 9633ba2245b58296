#include "stream/io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "rules/windows_paths.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace octovuelco {

namespace {

#if defined(_WIN32)
// The C runtime's calls take an unsigned count; a block is far below it.
long read_some(int fd, void* p, std::size_t n) noexcept {
  return _read(fd, p, static_cast<unsigned>(n));
}
long write_some(int fd, const void* p, std::size_t n) noexcept {
  return _write(fd, p, static_cast<unsigned>(n));
}
// Windows has neither interrupted calls nor non-blocking descriptors.
bool wait_writable(int) noexcept { return false; }
// _wfopen's sharing (none denied), without the C runtime's deprecation of it.
std::FILE* open_read(const wchar_t* name) noexcept { return _wfsopen(name, L"rb", _SH_DENYNO); }
#else
long read_some(int fd, void* p, std::size_t n) noexcept { return read(fd, p, n); }
long write_some(int fd, const void* p, std::size_t n) noexcept { return write(fd, p, n); }

// A parent may hand over a pipe with O_NONBLOCK set: a slow reader then makes
// writes fail with EAGAIN, which only means "not yet".
bool wait_writable(int fd) noexcept {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    if (poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}
#endif

bool write_all(int fd, const char* p, std::size_t n, std::size_t chunk) noexcept {
  while (n > 0) {
    const long r = write_some(fd, p, (std::min)(n, chunk));
    if (r > 0) {
      p += r;
      n -= static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

#if defined(__linux__)
// A pipe's capacity, or 0 when fd is not a pipe.
std::size_t pipe_capacity(int fd) noexcept {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

// The largest pipe an unprivileged process may ask for, at most 1 MiB. Read
// without the scanf family, which newer glibc versions its symbols of.
int pipe_size_wanted() noexcept {
  constexpr int wanted = 1 << 20;
  const int fd = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return wanted;
  char text[32];
  const long n = read_some(fd, text, sizeof text);
  close(fd);
  int max = 0;
  for (long i = 0; i < n && text[i] >= '0' && text[i] <= '9' && max < wanted; ++i)
    max = max * 10 + (text[i] - '0');
  return max > 0 && max < wanted ? max : wanted;
}

// Best effort: a larger pipe lets the reader run alongside with far fewer
// context switches (40-fold). A failure changes nothing but speed, and a pipe
// already larger (an administrator may allow more than 1 MiB) stays so.
void enlarge_pipe(output& out) noexcept {
  if (const int wanted = pipe_size_wanted(); static_cast<std::size_t>(wanted) > out.pipe_room)
    (void)fcntl(out.fd, F_SETPIPE_SZ, wanted);
  // Writes larger than the pipe make writer and reader take turns; a quarter
  // of it keeps both running (256 MiB into | cat: 0.23 s at 192 KiB writes
  // into a 1 MiB pipe, 0.40 s at 16 KiB).
  if (const std::size_t capacity = pipe_capacity(out.fd); capacity >= 4096)
    out.chunk = (std::min)(out.chunk, capacity / 4);
}
#endif

}  // namespace

std::FILE* open_input(const path_char* name) noexcept {
#if defined(_WIN32)
  // Windows opens a name of MAX_PATH characters or more, as typed or once
  // made full, only where the registry allows long paths; its \\?\ form opens
  // at any length everywhere, but takes no ".", ".." or "/": the full path,
  // which has none, goes in that form.
  static_assert(windows_max_path == MAX_PATH);
  // Made full, such a name would lose its trailing dots and spaces, or turn
  // into another: it already opens at any length.
  if (verbatim_name(name)) return open_read(name);
  const DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);  // with the terminator
  if (!use_long_form(wcslen(name), size == 0 ? 0 : size - 1)) return open_read(name);
  constexpr std::size_t room = 8;  // the longest prefix, \\?\UNC\ in place of \\ .
  auto* buf = static_cast<wchar_t*>(std::malloc((room + size) * sizeof(wchar_t)));
  if (buf == nullptr) return nullptr;
  std::FILE* f = nullptr;
  wchar_t* full = buf + room;
  const DWORD n = GetFullPathNameW(name, size, full, nullptr);
  if (n > 0 && n < size) {
    const long_form form = long_path_prefix(full);
    const std::size_t length = wcslen(form.prefix);
    wchar_t* start = full - length + form.skip;
    std::memcpy(start, form.prefix, length * sizeof(wchar_t));
    f = open_read(start);
  }
  std::free(buf);
  return f;
#else
  return std::fopen(name, "rb");
#endif
}

int descriptor(std::FILE* f) noexcept {
#if defined(_WIN32)
  return _fileno(f);
#else
  return fileno(f);
#endif
}

read_result read_block(int fd, unsigned char* buf, std::size_t n) noexcept {
  std::size_t got = 0;
  while (got < n) {
    const long r = read_some(fd, buf + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      return {got, true};
    }
  }
  return {got, false};
}

output prepare_output(int fd, std::size_t block) noexcept {
  output out{fd, block, 0, 0};
#if defined(_WIN32)
  // The text has no line feeds, but nothing may ever be translated.
  (void)_setmode(fd, _O_BINARY);
#elif defined(__linux__)
  out.pipe_room = pipe_capacity(fd);
#endif
  return out;
}

bool write_text(output& out, const char* p, std::size_t n) noexcept {
#if defined(__linux__)
  // Linux charges pipe buffers to their user and, past a limit, gives every
  // new pipe of that user two pages: a text that fits stays in the pipe
  // as it is.
  if (out.pipe_room != 0 && (out.written += n) > out.pipe_room) {
    enlarge_pipe(out);
    out.pipe_room = 0;
  }
#endif
  return write_all(out.fd, p, n, out.chunk);
}

bool same_file(int in, int out) noexcept {
  // With no output open, the input takes its number; writes to it then fail
  // as writes to a closed output should.
  if (in == out) return false;
#if defined(_WIN32)
  const auto handle = [](int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); };
  return same_disk_file(handle(in), handle(out));
#else
  // Character devices and sockets may be both ends harmlessly (/dev/null).
  struct stat a {};
  struct stat b {};
  if (fstat(in, &a) != 0 || fstat(out, &b) != 0) return false;
  const bool file_or_pipe =
      (S_ISREG(a.st_mode) && S_ISREG(b.st_mode)) || (S_ISFIFO(a.st_mode) && S_ISFIFO(b.st_mode));
  return file_or_pipe && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

#if defined(_WIN32)
bool same_disk_file(void* a, void* b) noexcept {
  // Disk files only: pipes have no file index to compare.
  if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!GetFileInformationByHandle(a, &x) || !GetFileInformationByHandle(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}
#endif

}  // namespace octovuelco
