// The streaming loop: reads a file block by block and writes its dump text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "stream/io.hpp"

namespace octovuelco {

enum class dump_status { ok, open_failed, input_is_output, read_failed, write_failed };

// Input block: 64-128 KiB is fastest; at 1 MiB the output no longer fits in L2.
inline constexpr std::size_t block_size = 128 * 1024;

// Told the bytes read so far after each block, for a caller that shows how far
// a long dump has got: one call per 128 KiB costs nothing beside the block.
struct progress {
  void (*report)(void* context, std::uint64_t done) noexcept;
  void* context;
};

// Dumps the file called name to out. On a read failure what was read before
// it has been written; a file that is out itself is refused before anything is
// written. Leaves out open for finish_output.
dump_status dump_file(const path_char* name, std::FILE* out,
                      const progress* told = nullptr) noexcept;

// Dumps the open file in to out, as dump_file does, and leaves both open:
// for a caller that asks the file about itself before and after.
dump_status dump_open_file(std::FILE* in, std::FILE* out, const progress* told = nullptr) noexcept;

// Closes out; false if that failed.
bool finish_output(std::FILE* out) noexcept;

}  // namespace octovuelco
