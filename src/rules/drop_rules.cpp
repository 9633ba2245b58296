#include "rules/drop_rules.hpp"

#include <cwchar>
#include <string_view>

#include "format/format.hpp"

namespace octovuelco::drop {

namespace {

// ASCII letters alike in either case: the device names are ASCII, and no
// other character folds to one of their letters.
bool same_ascii(const wchar_t* a, std::size_t n, const wchar_t* b) noexcept {
  const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] == L'\0' || upper(a[i]) != upper(b[i])) return false;
  return b[n] == L'\0';
}

}  // namespace

std::size_t last_part_at(const wchar_t* name, std::size_t size) noexcept {
  while (size > 0 && name[size - 1] != L'\\' && name[size - 1] != L'/') --size;
  return size;
}

std::size_t extension_at(const wchar_t* name, std::size_t size) noexcept {
  for (std::size_t i = size; i > last_part_at(name, size); --i)
    if (name[i - 1] == L'.') return i - 1;
  return size;
}

bool device_name(const wchar_t* name) noexcept {
  const std::size_t size = std::wcslen(name);
  const wchar_t* part = name + last_part_at(name, size);
  std::size_t n = 0;
  while (part[n] != L'\0' && part[n] != L'.' && part[n] != L':') ++n;
  while (n > 0 && part[n - 1] == L' ') --n;
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL"})
    if (same_ascii(part, n, device)) return true;
  // COM1 to COM9 and LPT1 to LPT9, and the superscripts ¹ ² ³ that Windows
  // also takes for digits there.
  const bool numbered = n == 4 && ((part[3] >= L'1' && part[3] <= L'9') || part[3] == L'\u00B9' ||
                                   part[3] == L'\u00B2' || part[3] == L'\u00B3');
  return numbered && (same_ascii(part, 3, L"COM") || same_ascii(part, 3, L"LPT"));
}

bool trimmed_by_windows(const wchar_t* name) noexcept {
  if (std::wcsncmp(name, L"\\\\?\\", 4) == 0) return false;
  // Each part in turn, up to its \ or / or the end; . and .. are no names.
  for (const wchar_t* part = name;;) {
    std::size_t n = 0;
    while (part[n] != L'\0' && part[n] != L'\\' && part[n] != L'/') ++n;
    const bool dots = (n == 1 && part[0] == L'.') || (n == 2 && part[0] == L'.' && part[1] == L'.');
    if (n > 0 && !dots && (part[n - 1] == L'.' || part[n - 1] == L' ')) return true;
    if (part[n] == L'\0') return false;
    part += n + 1;
  }
}

bool dump_size(std::uint64_t bytes) noexcept {
  return bytes >= header_text.size() && (bytes - header_text.size()) % token_width == 0;
}

bool dump_tokens(const char* text, std::size_t n) noexcept {
  if (n % token_width != 0) return false;
  const auto digit = [](char c) { return hex_digits.find(c) != std::string_view::npos; };
  for (std::size_t i = 0; i < n; i += token_width)
    if (!digit(text[i]) || !digit(text[i + 1]) || text[i + 2] != token_separator) return false;
  return true;
}

bool pasteable(const wchar_t* part) noexcept {
  if (*part == L'\0') return false;
  for (; *part != L'\0'; ++part) {
    const wchar_t c = *part;
    const bool ascii_alnum =
        (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool plain = c < 0x80 ? std::wcschr(L" ._-+,()[]{}#@~=", c) != nullptr
                                : c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F);
    if (!ascii_alnum && !plain) return false;
  }
  return true;
}

namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes that the hex digits of line[0, n) spell, summed; false if n is odd,
// a character is no digit, or the line is longer than a record can be.
bool record_bytes(const char* line, std::size_t n, unsigned char* bytes, std::size_t& count) {
  if (n % 2 != 0 || n / 2 > 512) return false;
  for (std::size_t i = 0; i < n; i += 2) {
    const int high = hex_value(line[i]), low = hex_value(line[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
  }
  count = n / 2;
  return true;
}

unsigned sum(const unsigned char* bytes, std::size_t n) {
  unsigned s = 0;
  for (std::size_t i = 0; i < n; ++i) s += bytes[i];
  return s & 0xFF;
}

// An Intel HEX record: its length byte, a 16-bit address, a type, the data,
// and a checksum that brings the sum of them all to zero.
bool intel_hex_line(const char* line, std::size_t n) {
  unsigned char bytes[512];
  std::size_t count = 0;
  return n > 0 && line[0] == ':' && record_bytes(line + 1, n - 1, bytes, count) && count >= 5 &&
         bytes[0] == count - 5 && bytes[3] <= 5 && sum(bytes, count) == 0;
}

// A Motorola S-record: S and its type, a count of the bytes after it, the
// address, the data, and the ones' complement of their sum.
bool srecord_line(const char* line, std::size_t n) {
  unsigned char bytes[512];
  std::size_t count = 0;
  return n > 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' &&
         record_bytes(line + 2, n - 2, bytes, count) && count >= 4 && bytes[0] == count - 1 &&
         sum(bytes, count) == 0xFF;
}

}  // namespace

content recognise(const char* head, std::size_t n) noexcept {
  const std::string_view text(head, n);
  if (text.starts_with("\x7f"
                       "ELF"))
    return content::elf;
  if (text.starts_with(header_text)) {
    const std::size_t tokens = (n - header_text.size()) / token_width * token_width;
    return dump_tokens(head + header_text.size(), tokens) ? content::dump : content::other;
  }
  // The first line, whole: ended by a line feed (after a carriage return or
  // not), or by the end of a file shorter than what was read.
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) end = n;
  const std::size_t line = end > 0 && head[end - 1] == '\r' ? end - 1 : end;
  if (intel_hex_line(head, line)) return content::intel_hex;
  if (srecord_line(head, line)) return content::srecord;
  return content::other;
}

void plan_drop(std::span<const drop_name> names, same_part_fn same_part,
               std::span<verdict> verdicts, std::span<std::size_t> first) noexcept {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const drop_name& a = names[i];
    std::size_t j = 0;
    while (j < i &&
           !(names[j].folder == a.folder && same_part(names[j].target_part, a.target_part)))
      ++j;
    first[i] = j;
    verdicts[i] = verdict::write;
    if (j == i) continue;
    // An earlier name of this target that is this very file makes this one
    // a repeat; any other file makes the whole target contested.
    bool repeat = false;
    for (std::size_t k = j; k < i; ++k)
      if (first[k] == j && names[k].source == a.source && verdicts[k] != verdict::repeated)
        repeat = true;
    verdicts[i] = repeat ? verdict::repeated : verdict::contested;
    if (!repeat)
      for (std::size_t k = j; k < i; ++k)
        if (first[k] == j && verdicts[k] == verdict::write) verdicts[k] = verdict::contested;
  }
}

}  // namespace octovuelco::drop
