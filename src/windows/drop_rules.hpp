// The drop target's rules about names and its own text, apart from Win32 so
// that they are tested on any system: which names Windows keeps for devices
// or trims, where a name's extension starts, and what a dump looks like.
#pragma once

#include <cstddef>
#include <cstdint>

namespace octovuelco::drop {

// Where the last part of a name starts (after its last \ or /).
std::size_t last_part_at(const wchar_t* name, std::size_t size) noexcept;

// Where the last extension of name starts, or its end if it has none.
std::size_t extension_at(const wchar_t* name, std::size_t size) noexcept;

// Whether the last part of name is one that Windows keeps for a device, with
// any extension: con.bin is the console, not a file, to every program that
// does not write \\?\ before it.
bool device_name(const wchar_t* name) noexcept;

// Whether name ends in a dot or a space, which Windows drops when it makes
// the full path: e.bin. would open e.bin, another file.
bool trimmed_by_windows(const wchar_t* name) noexcept;

// Whether a file of this size can be a dump: the header, then whole tokens.
bool dump_size(std::uint64_t bytes) noexcept;

// Whether text[0, n) is whole tokens as the encoders write them: two
// upper-case digits and the separator, each.
bool dump_tokens(const char* text, std::size_t n) noexcept;

}  // namespace octovuelco::drop
