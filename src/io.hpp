// The one place that reads the input and the one place that writes the output,
// on file descriptors: stdio would end the dump at an interrupted call.
#pragma once

#include <cstddef>
#include <cstdio>

namespace octovuelco {

// The descriptor under a stream.
int descriptor(std::FILE* f) noexcept;

struct read_result {
  std::size_t got;  // bytes now in the buffer
  bool failed;      // a read failed after them
};

// Fills buf with up to n bytes, stopping early only at the end of the input or
// at a failure. Interrupted reads are retried.
read_result read_block(int fd, unsigned char* buf, std::size_t n) noexcept;

// Writes p[0, n) in pieces of at most chunk bytes. Interrupted writes are
// retried, and a non-blocking output that is full is waited on.
bool write_all(int fd, const char* p, std::size_t n, std::size_t chunk) noexcept;

// Puts fd in binary mode and, where it is a pipe, enlarges it as far as
// allowed. Returns the largest write the destination takes well, at most block.
std::size_t prepare_output(int fd, std::size_t block) noexcept;

// True when in and out are the very same regular file or pipe, so that
// dumping one into the other would never end or would destroy the input.
bool same_file(int in, int out) noexcept;

}  // namespace octovuelco
