// octovuelco-hex: for Windows users without a console. Each file dropped on
// it in Explorer, or sent to it from the "Send to" menu, is dumped into NAME.hex
// beside it, through the same streaming loop and messages as the command.
//
// An executable rather than a batch file: cmd would split a bare a&b.bin at
// the "&", expand %...% and drop "^" before a script saw the name. Here each
// name arrives whole, in UTF-16, through wmain.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "compiler.hpp"
#include "dump.hpp"
#include "io.hpp"
#include "messages.hpp"

namespace {

using octovuelco::dump_status;
using octovuelco::print_message;
using octovuelco::utf8_name;

OCTOVUELCO_KEEP constexpr char version_tag[] = "octovuelco-hex " OCTOVUELCO_VERSION;

// A name of up to the longest that Windows has, built in place: like the
// command, this program throws nothing and needs no C++ runtime library.
struct wide_name {
  static constexpr std::size_t capacity = 32768 + 16;
  wchar_t text[capacity];
  std::size_t size;

  bool assign(const wchar_t* s, std::size_t n) {
    size = 0;
    return append(s, n);
  }
  bool append(const wchar_t* s, std::size_t n) {
    if (size + n >= capacity) return false;
    std::wmemcpy(text + size, s, n);
    size += n;
    text[size] = L'\0';
    return true;
  }
  bool append(const wchar_t* s) { return append(s, std::wcslen(s)); }
  bool append(unsigned long n) {
    wchar_t digits[24];
    std::size_t at = sizeof digits / sizeof *digits;
    do digits[--at] = static_cast<wchar_t>(L'0' + n % 10);
    while ((n /= 10) != 0);
    return append(digits + at, sizeof digits / sizeof *digits - at);
  }
};

// Where each file's names are made: one file at a time.
wide_name full, long_target, temp, shown_hex;

// The full path of name in the form that every call takes at any length,
// with its long names: Explorer may give a name in its 8.3 form, and
// FIRMWA~1.BIN must become firmware.hex, not FIRMWA~1.hex.
bool long_full_path(const wchar_t* name, wide_name& out) {
  static wchar_t typed_full[wide_name::capacity], expanded[wide_name::capacity];
  constexpr DWORD room = wide_name::capacity - 8;  // for the longest prefix, \\?\UNC\ .
  const auto in_long_form = [&out](const wchar_t* path) {
    const octovuelco::long_form form = octovuelco::long_path_prefix(path);
    return out.assign(form.prefix, std::wcslen(form.prefix)) && out.append(path + form.skip);
  };
  const DWORD n = GetFullPathNameW(name, room, typed_full, nullptr);
  if (n == 0 || n >= room || !in_long_form(typed_full)) return false;
  // A name that does not exist stays as it is. Windows takes either form
  // here, Wine the usual one only.
  DWORD size = GetLongPathNameW(typed_full, expanded, room);
  if (size > 0 && size < room) return in_long_form(expanded);
  size = GetLongPathNameW(out.text, expanded, room);
  if (size > 0 && size < room) return out.assign(expanded, size);
  return true;
}

// A name in the \\?\ form as a person writes it, for messages.
const wchar_t* as_written(const wide_name& name, wide_name& out) {
  const wchar_t* text = name.text;
  if (std::wcsncmp(text, L"\\\\?\\UNC\\", 8) == 0) {
    if (out.assign(L"\\\\", 2) && out.append(text + 8)) return out.text;
    return L"?";
  }
  return std::wcsncmp(text, L"\\\\?\\", 4) == 0 ? text + 4 : text;
}

// Where the last extension of name starts, or its end if it has none.
std::size_t extension_at(const wchar_t* name, std::size_t size) {
  for (std::size_t i = size; i > 0; --i) {
    if (name[i - 1] == L'.') return i - 1;
    if (name[i - 1] == L'\\' || name[i - 1] == L'/') break;
  }
  return size;
}

// The file's name with its last extension replaced by .hex, or .hex added.
bool hex_name(const wchar_t* name, std::size_t size, wide_name& out) {
  return out.assign(name, extension_at(name, size)) && out.append(L".hex");
}

// A new file in the folder of target (long form) that nothing else has open;
// its name is left in temp.
HANDLE create_temporary(const wide_name& target) {
  std::size_t folder = target.size;
  while (folder > 0 && target.text[folder - 1] != L'\\') --folder;
  for (unsigned long n = 0; n < 1000; ++n) {
    if (!temp.assign(target.text, folder) || !temp.append(L"octovuelco-") ||
        !temp.append(static_cast<unsigned long>(GetCurrentProcessId())) || !temp.append(L"-") ||
        !temp.append(n) || !temp.append(L".tmp"))
      return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(temp.text, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Dumps the file called name into its .hex; says what it wrote, or why not.
bool write_hex(const wchar_t* name) {
  const utf8_name shown(name);
  const DWORD attributes =
      long_full_path(name, full) ? GetFileAttributesW(full.text) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    octovuelco::print_dump_failure(dump_status::open_failed, shown.c_str());
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    print_message({"ERROR: '", shown.c_str(), "' es una carpeta, no un fichero\n"});
    return false;
  }
  // Its target would be itself; case does not count in Windows names.
  const std::size_t dot = extension_at(full.text, full.size);
  if (CompareStringOrdinal(full.text + dot, static_cast<int>(full.size - dot), L".hex", 4, TRUE) ==
      CSTR_EQUAL) {
    print_message(
        {"ERROR: El fichero '", shown.c_str(), "' ya es un .hex: no se escribe sobre si mismo\n"});
    return false;
  }
  // The target by its full path, long names and all: where it went.
  const bool named = hex_name(full.text, full.size, long_target);
  const utf8_name shown_target(named ? as_written(long_target, shown_hex) : L"?");
  const auto cannot_write = [&shown_target] {
    print_message({"ERROR: No se ha podido escribir el fichero '", shown_target.c_str(), "'\n"});
    return false;
  };
  if (!named) return cannot_write();

  // Written beside the target and moved onto it once whole: a failure leaves
  // no part of a text, and an older .hex as it was.
  HANDLE h = create_temporary(long_target);
  if (h == INVALID_HANDLE_VALUE) return cannot_write();
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
  std::FILE* out = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (out == nullptr) {
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
    DeleteFileW(temp.text);
    return cannot_write();
  }
  dump_status status = octovuelco::dump_file(name, out);
  // On disk before it replaces anything: a crash must not leave an empty .hex.
  if (status == dump_status::ok && !FlushFileBuffers(h)) status = dump_status::write_failed;
  if (!octovuelco::finish_output(out) && status == dump_status::ok)
    status = dump_status::write_failed;
  if (status == dump_status::ok &&
      !MoveFileExW(temp.text, long_target.text, MOVEFILE_REPLACE_EXISTING))
    status = dump_status::write_failed;
  if (status != dump_status::ok) DeleteFileW(temp.text);
  if (status == dump_status::write_failed) return cannot_write();
  if (status != dump_status::ok) {
    octovuelco::print_dump_failure(status, shown.c_str());
    return false;
  }
  print_message({"Escrito '", shown_target.c_str(), "'\n"});
  return true;
}

// Holds the window open until a key is pressed, so that what went wrong can
// be read; from a pipe, until a byte or its end.
void wait_for_key() {
  print_message({"Pulse una tecla para cerrar esta ventana.\n"});
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    // Keys pressed while the files were written are not the answer.
    FlushConsoleInputBuffer(in);
    SetConsoleMode(in, 0);
    INPUT_RECORD record{};
    DWORD n = 0;
    while (ReadConsoleInputW(in, &record, 1, &n) && n == 1)
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    SetConsoleMode(in, mode);
    return;
  }
  char c = 0;
  DWORD n = 0;
  (void)ReadFile(in, &c, 1, &n, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    print_message(
        {"octovuelco-hex escribe cada fichero que recibe en hexadecimal, en un fichero "
         ".hex a su lado: firmware.bin en firmware.hex.\n",
         "USO: arrastre ficheros sobre octovuelco-hex.exe en el Explorador, o envielos "
         "con su entrada del menu \"Enviar a\".\n"});
    wait_for_key();
    return 1;
  }
  bool all_written = true;
  for (int i = 1; i < argc; ++i) all_written = write_hex(argv[i]) && all_written;
  // Written files show in Explorer beside their sources: only a failure has
  // anything to read here.
  if (!all_written) wait_for_key();
  return all_written ? 0 : 1;
}
