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
// too long for the usual form opens through its full path's \\?\ form.
std::FILE* open_input(const path_char* name) noexcept;

// The longest name, terminator included, that Windows opens in the usual
// form where the registry does not allow long paths.
constexpr std::size_t windows_max_path = 260;

// Whether a Windows name is in a form that the open takes exactly as typed,
// at any length: \\?\ (Win32's) or \??\ (the NT object manager's). Its
// trailing dots and spaces are part of the name, and nothing is resolved.
bool verbatim_name(const wchar_t* name) noexcept;

// Whether a Windows name goes to the open in its full path's long form: when
// it is too long for the usual form as typed, or once made full. Lengths are
// in UTF-16 units without the terminator; full is 0 where the full path could
// not be had, and the name then goes as typed.
bool use_long_form(std::size_t typed, std::size_t full) noexcept;

// What makes a full Windows path open at any length: prefix, put in place of
// its first skip characters (\\?\ before C:\..., \\?\UNC\ for \\server\...,
// \\?\ for \\.\ before a path on a device, which only \\?\ lifts the limit of;
// nothing for a device itself, or a path already in the long form).
struct long_form {
  const wchar_t* prefix;
  std::size_t skip;
};
long_form long_path_prefix(const wchar_t* full) noexcept;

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
