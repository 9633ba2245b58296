// The drop target's rules, apart from Win32 so that they are tested on any
// system: which names Windows keeps for devices or trims, where a name's
// extension starts, what a dump and other known formats look like, and the
// plan of a whole drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace octovuelco::drop {

// Where the last part of a name starts (after its last \ or /).
std::size_t last_part_at(const wchar_t* name, std::size_t size) noexcept;

// Where the last extension of name starts, or its end if it has none.
std::size_t extension_at(const wchar_t* name, std::size_t size) noexcept;

// Whether the last part of name is one that Windows keeps for a device, with
// any extension: con.bin is the console, not a file, to every program that
// does not write \\?\ before it.
bool device_name(const wchar_t* name) noexcept;

// Whether any part of name ends in a dot or a space, which Windows drops
// when it makes the full path: e.bin. would open e.bin, and x.\a.bin would
// open x\a.bin, other files. A \\?\ name is taken as written.
bool trimmed_by_windows(const wchar_t* name) noexcept;

// Whether a file of this size can be a dump: the header, then whole tokens.
bool dump_size(std::uint64_t bytes) noexcept;

// Whether text[0, n) is whole tokens as the encoders write them: two
// upper-case digits and the separator, each.
bool dump_tokens(const char* text, std::size_t n) noexcept;

// Whether a name can stand between double quotes, as just a name, in a line
// pasted into cmd or PowerShell: nothing that either would expand ($, `, %,
// !) or take for a quote (PowerShell counts the typographic ones too).
bool pasteable(const wchar_t* part) noexcept;

// What a file's first bytes plainly are, when that is not a memory image
// that anyone would want dumped byte by byte: a program to extract the image
// from, another tool's hex text, or a dump already.
enum class content { other, elf, intel_hex, srecord, dump };

// Judges the first n bytes of a file (all of it, if shorter): the magic
// number, or a whole first line whose count and checksum hold.
content recognise(const char* head, std::size_t n) noexcept;

// A file as its file system knows it, whatever path led there: a volume and
// an index on it.
struct file_identity {
  std::uint64_t volume = 0;
  std::uint64_t index[2] = {0, 0};
  bool operator==(const file_identity&) const = default;
};

// A dropped name that has a target: its file, the folder of the file and of
// its target, and the target's last part.
struct drop_name {
  file_identity source;
  file_identity folder;
  const wchar_t* target_part;
};

enum class verdict {
  write,      // the only file for its target
  repeated,   // the same file as an earlier name: written once, by that one
  contested,  // one of two or more files for one target: none is written
};

// Whether two last parts of names are one name to the file system.
using same_part_fn = bool (*)(const wchar_t*, const wchar_t*);

// The plan of a whole drop, made before anything is written, so that no
// order of names decides: each name's verdict, and first[i], the first name
// with the same target as name i (i itself if none is earlier).
void plan_drop(std::span<const drop_name> names, same_part_fn same_part,
               std::span<verdict> verdicts, std::span<std::size_t> first) noexcept;

}  // namespace octovuelco::drop
