// UTF-8 to UTF-16, for what Windows shows through its wide interfaces: the
// console's messages, and names typed in UTF-8.
#pragma once

#include <cstddef>

namespace octovuelco {

// Converts UTF-8 to UTF-16 into out, which holds n units (always enough), and
// returns the number written. Each ill-formed sequence becomes U+FFFD, taking
// the longest start of a valid sequence with it, as Unicode recommends.
std::size_t utf8_to_utf16(const char* in, std::size_t n, char16_t* out) noexcept;

}  // namespace octovuelco
