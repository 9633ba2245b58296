// Messages on standard error, shown as written whatever the console.
#pragma once

#include <initializer_list>
#include <string_view>

#include "stream/dump.hpp"

namespace octovuelco {

// Writes the parts, joined, to standard error in one write. On a Windows
// console they go through its wide-character interface, so a file name shows
// as typed whatever the code page (which is never changed: it outlives us);
// anywhere else they are the UTF-8 bytes themselves.
void print_message(std::initializer_list<std::string_view> parts) noexcept;

// The two lines of a wrong argument count: the error, then the usage.
void print_usage_error() noexcept;

// Says why dumping the file called name (UTF-8) failed, in the command's
// words; nothing for ok. The name is only ever data, never a format.
void print_dump_failure(dump_status status, const char* name) noexcept;

#if defined(_WIN32)
// A UTF-16 name in UTF-8, for messages; "?" where it cannot be had.
class utf8_name {
 public:
  explicit utf8_name(const wchar_t* name) noexcept;
  ~utf8_name();
  utf8_name(const utf8_name&) = delete;
  utf8_name& operator=(const utf8_name&) = delete;
  const char* c_str() const noexcept { return text_ != nullptr ? text_ : "?"; }

 private:
  char* text_;
};
#endif

}  // namespace octovuelco
