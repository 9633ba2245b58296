// Platform set-up of the output stream.
#pragma once

#include <cstddef>
#include <cstdio>

namespace octovuelco {

// Puts out in binary, unbuffered mode (the loop writes whole blocks itself) and,
// where out is a pipe, enlarges it as far as allowed. Returns the largest write
// the destination takes well. Call before anything is written to out.
std::size_t prepare_output(std::FILE* out, std::size_t block) noexcept;

}  // namespace octovuelco
