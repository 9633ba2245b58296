// The drop target's rules, apart from Win32 so that they are tested on any
// system and shared with the browser page's WebAssembly module: the name of
// a file's .hex, which names Windows keeps for devices or trims, what a dump
// and other known formats look like, the objcopy line that makes an image
// of them, and the plan of a whole drop.
//
// Plain code for any target, wasm32 with no C library included: nothing is
// allocated, thrown or asked of a system, and no library function is called.
// A name is its UTF-16 units and their count, never ended by a NUL: wchar_t
// holds one unit each, 16 bits on Windows and 32 on wasm32 (where the page
// puts each unit of a JavaScript string in one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace octovuelco::drop {

// Where the last part of a name starts (after its last \ or /).
std::size_t last_part_at(const wchar_t* name, std::size_t size) noexcept;

// Where the last extension of name starts, or its end if it has none. A dot
// that starts the last part starts no extension: .config is a name.
std::size_t extension_at(const wchar_t* name, std::size_t size) noexcept;

// Whether two names are one to Windows' file systems, whose case does not
// count: ASCII and Latin-1 letters alike in either case. Windows itself
// folds every script (the drop target asks it); these are the ones a name
// of this program's users has.
bool same_name(const wchar_t* a, std::size_t a_size, const wchar_t* b, std::size_t b_size) noexcept;

// Whether name is already a .hex, in any case: its target would be itself.
bool hex_name(const wchar_t* name, std::size_t size) noexcept;

// The name of name's dump: name without its extension, then .hex, written
// into out (which holds room units). Returns its size, or 0 if name is a
// .hex itself or the result would not fit.
std::size_t target_name(const wchar_t* name, std::size_t size, wchar_t* out,
                        std::size_t room) noexcept;

// Whether the last part of name is one that Windows keeps for a device, with
// any extension: con.bin is the console, not a file, to every program that
// does not write \\?\ before it.
bool device_name(const wchar_t* name, std::size_t size) noexcept;

// Whether any part of name ends in a dot or a space, which Windows drops
// when it makes the full path: e.bin. would open e.bin, and x.\a.bin would
// open x\a.bin, other files; \\server\share\ and \\.\ names too. A \\?\ or
// \??\ name is taken as written.
bool trimmed_by_windows(const wchar_t* name, std::size_t size) noexcept;

// Whether a file of this size can be a dump: the header, then whole tokens.
bool dump_size(std::uint64_t bytes) noexcept;

// Whether text[0, n) is whole tokens as the encoders write them: two
// upper-case digits and the separator, each. As fast as a file is read.
bool dump_tokens(const char* text, std::size_t n) noexcept;

// Whether a last part of a name can stand between double quotes, as just a
// name, in a line pasted into cmd or PowerShell: nothing that either would
// expand ($, `, %, !) or take for a quote (PowerShell counts the typographic
// ones too).
bool pasteable(const wchar_t* part, std::size_t size) noexcept;

// What a file's first bytes plainly are, when that is not a memory image
// that anyone would want dumped byte by byte: a program to extract the image
// from, another tool's hex text, or a dump already.
enum class content { other, elf, intel_hex, srecord, dump };

// Judges the first n bytes of a file (all of it, if shorter): the magic
// number, or a whole first line whose count and checksum hold.
content recognise(const char* head, std::size_t n) noexcept;

// What to tell of a dropped file that is not dumped for its content: the
// objcopy line that makes its image, run in its folder, and for a .hex that
// another tool wrote, the name to give it first, so that it is not taken for
// a dump (firmware.hex, Intel HEX, becomes firmware.ihex).
//
// Every name it proposes is one that does not exist yet: NAME.bin, else
// NAME-imagen.bin, NAME-imagen-2.bin... to -9 (and NAME.ihex, NAME-2.ihex...
// for a new name). A name that a shell would read as more than a name stands
// as NOMBRE (its extension kept where that is plain), and one that objcopy
// would take for an option or a list of them (-v.elf, @x) goes after ./ .
using exists_fn = bool (*)(const wchar_t* part, std::size_t size, void* context);

struct advice {
  enum class result {
    none,      // nothing to advise: a dump, or no known format
    given,     // rename (when rename_size > 0) and line are written
    taken,     // every name it would propose exists
    too_long,  // a name does not fit in room
  };
  result said;
  std::size_t rename_size;  // 0 when the file keeps its name
  std::size_t line_size;
};

// For the last part of a dropped name, its content and a test of which
// names exist beside it: the new name into rename and the line into line,
// each of room units.
advice advise(content what, const wchar_t* part, std::size_t size, exists_fn exists, void* context,
              wchar_t* rename, wchar_t* line, std::size_t room) noexcept;

// A file as its file system knows it, whatever path led there: a volume and
// an index on it.
struct file_identity {
  std::uint64_t volume = 0;
  std::uint64_t index[2] = {0, 0};
};
bool same_file(const file_identity& a, const file_identity& b) noexcept;

// A file at one moment: which it is, how long, and when it was last written.
struct file_state {
  file_identity file;
  std::uint64_t size = 0;
  std::uint64_t write_time = 0;
};
// Whether a file is as it was: the same file, of the same size, last written
// then. Any field that differs means that something changed it.
bool unchanged(const file_state& was, const file_state& now) noexcept;

enum class verdict {
  write,      // the only file for its target
  repeated,   // the same file as an earlier name: written once, by that one
  contested,  // one of two or more files for one target: none is written
};

// What the plan knows of the names of a drop, by their place in it.
struct drop_names {
  // Whether names i and j would write one target: the same folder and the
  // same last part of the target's name.
  bool (*same_target)(std::size_t i, std::size_t j, void* context);
  // Whether names i and j are one file. Null where only names are known
  // (the page): then no two names are one file, and each target wanted by
  // two of them is contested.
  bool (*same_source)(std::size_t i, std::size_t j, void* context);
  void* context;
};

// The plan of a whole drop of count names, made before anything is written,
// so that no order of names decides: each name's verdict, and first[i], the
// first name with the same target as name i (i itself if none is earlier).
void plan_drop(std::size_t count, const drop_names& names, verdict* verdicts,
               std::size_t* first) noexcept;

}  // namespace octovuelco::drop
