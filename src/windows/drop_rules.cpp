#include "drop_rules.hpp"

#include <cwchar>

#include "hexdump.hpp"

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
  const std::size_t size = std::wcslen(name);
  const std::size_t part = last_part_at(name, size);
  const std::size_t n = size - part;
  if (n == 0 || (n == 1 && name[part] == L'.') ||
      (n == 2 && name[part] == L'.' && name[part + 1] == L'.'))
    return false;
  return name[size - 1] == L'.' || name[size - 1] == L' ';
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

}  // namespace octovuelco::drop
