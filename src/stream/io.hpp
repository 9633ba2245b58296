// The one place that reads the input and the one place that writes the output,
// on file descriptors: stdio would end the dump at an interrupted call.
#pragma once

#include <cstddef>
#include <cstdio>

namespace octovuelco {

// A file name as the platform's open call takes it: UTF-16 on Windows, so
// that any name opens whatever the code page; bytes elsewhere.
#if defined(_WIN32)
using path_char = wchar_t;
#else
using path_char = char;
#endif

// Opens name for reading in binary mode, or returns null. On Windows a name
// too long for the usual form opens through its full path's \\?\ form
// (rules/windows_paths.hpp).
std::FILE* open_input(const path_char* name) noexcept;

// The descriptor under a stream.
int descriptor(std::FILE* f) noexcept;

struct read_result {
  std::size_t got;  // bytes now in the buffer
  bool failed;      // a read failed after them
};

// Fills buf with up to n bytes, stopping early only at the end of the input or
// at a failure. Interrupted reads are retried.
read_result read_block(int fd, unsigned char* buf, std::size_t n) noexcept;

// Standard output, and how it is written well.
struct output {
  int fd;
  std::size_t chunk;      // the largest write it takes well
  std::size_t pipe_room;  // a pipe's capacity while it is not enlarged, else 0
  std::size_t written;    // text written so far, counted while pipe_room is set
};

// Puts fd in binary mode and notes whether it is a pipe. Writes are at most
// block bytes.
output prepare_output(int fd, std::size_t block) noexcept;

// Writes p[0, n) in pieces of at most out.chunk bytes. A pipe is enlarged
// first if the text written would no longer fit it as it is. Interrupted
// writes are retried, and a non-blocking output that is full is waited on.
bool write_text(output& out, const char* p, std::size_t n) noexcept;

// True when in and out are the very same regular file or pipe, so that
// dumping one into the other would never end or would destroy the input.
bool same_file(int in, int out) noexcept;

#if defined(_WIN32)
// True when two handles (HANDLE) are the very same file on disk, through
// whatever names or links they were opened.
bool same_disk_file(void* a, void* b) noexcept;
#endif

}  // namespace octovuelco
