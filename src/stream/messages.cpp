#include "stream/messages.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include "rules/utf16.hpp"
#endif

namespace octovuelco {

namespace {

#if defined(_WIN32)
// True when text went to the console: false leaves it to the byte path.
bool write_console(const char* text, std::size_t n) noexcept {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  // Room for a CR before every LF, as the console expects.
  auto* wide = static_cast<char16_t*>(std::malloc(2 * n * sizeof(char16_t)));
  if (wide == nullptr) return false;
  std::size_t units = 0;
  for (std::size_t start = 0; start < n;) {
    const char* lf = static_cast<const char*>(std::memchr(text + start, '\n', n - start));
    const std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - text) : n;
    units += utf8_to_utf16(text + start, end - start, wide + units);
    if (lf == nullptr) break;
    wide[units++] = u'\r';
    wide[units++] = u'\n';
    start = end + 1;
  }
  DWORD written = 0;
  const bool ok = WriteConsoleW(h, wide, static_cast<DWORD>(units), &written, nullptr) != 0;
  std::free(wide);
  return ok;
}
#endif

}  // namespace

void print_message(std::initializer_list<std::string_view> parts) noexcept {
  std::size_t n = 0;
  for (const auto part : parts) n += part.size();
  char* text = static_cast<char*>(std::malloc(n));
  if (text == nullptr) {
    for (const auto part : parts) std::fwrite(part.data(), 1, part.size(), stderr);
    return;
  }
  std::size_t at = 0;
  for (const auto part : parts) {
    std::memcpy(text + at, part.data(), part.size());
    at += part.size();
  }
#if defined(_WIN32)
  if (!write_console(text, n))
#endif
    std::fwrite(text, 1, n, stderr);
  std::free(text);
}

void print_usage_error() noexcept {
  print_message({"ERROR: Numero de parametros incorrecto.\n", "USO: octovuelco nombre_fichero\n"});
}

void print_dump_failure(dump_status status, const char* name) noexcept {
  switch (status) {
    case dump_status::ok:
      return;
    case dump_status::open_failed:
      print_message({"ERROR: No se ha podido abrir el fichero '", name, "'\n"});
      return;
    case dump_status::input_is_output:
      print_message({"ERROR: El fichero '", name, "' es tambien la salida estandar\n"});
      return;
    case dump_status::read_failed:
      print_message({"ERROR: No se ha podido leer el fichero '", name, "'\n"});
      return;
    case dump_status::write_failed:
      print_message({"ERROR: No se ha podido escribir en la salida estandar\n"});
      return;
  }
}

#if defined(_WIN32)
utf8_name::utf8_name(const wchar_t* name) noexcept : text_(nullptr) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  text_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
  if (text_ != nullptr &&
      WideCharToMultiByte(CP_UTF8, 0, name, -1, text_, n, nullptr, nullptr) != n) {
    std::free(text_);
    text_ = nullptr;
  }
}

utf8_name::~utf8_name() { std::free(text_); }
#endif

}  // namespace octovuelco
