#include "output.hpp"

#include <algorithm>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace octovuelco {

namespace {

#if defined(__linux__)
// Best effort: a larger pipe lets the reader run alongside with far fewer
// context switches (40-fold). A failure changes nothing but speed. Returns the
// pipe's capacity, or 0 when fd is not a pipe.
std::size_t enlarge_pipe(int fd) noexcept {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
  int size = 1 << 20;
  if (std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    int max = 0;
    if (std::fscanf(f, "%d", &max) == 1 && max > 0 && max < size) size = max;
    std::fclose(f);
  }
  (void)fcntl(fd, F_SETPIPE_SZ, size);
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}
#endif

}  // namespace

std::size_t prepare_output(std::FILE* out, std::size_t block) noexcept {
#if defined(_WIN32)
  // The text has no line feeds, but nothing may ever be translated.
  (void)_setmode(_fileno(out), _O_BINARY);
#elif defined(__linux__)
  // Writes larger than the pipe make writer and reader take turns; a quarter
  // of it keeps both running (256 MiB into | cat: 0.23 s at 192 KiB writes into
  // a 1 MiB pipe, 0.40 s at 16 KiB).
  if (const std::size_t capacity = enlarge_pipe(fileno(out)); capacity >= 4096)
    block = std::min(block, capacity / 4);
#endif
  // Each block goes out in one write; a stdio buffer would only add a copy.
  (void)std::setvbuf(out, nullptr, _IONBF, 0);
  return block;
}

}  // namespace octovuelco
