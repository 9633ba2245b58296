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
#include <cstdlib>
#include <cwchar>
#include <string>

#include "compiler.hpp"
#include "dump.hpp"
#include "io.hpp"
#include "messages.hpp"

namespace {

using octovuelco::dump_status;
using octovuelco::print_message;

OCTOVUELCO_KEEP constexpr char version_tag[] = "octovuelco-hex " OCTOVUELCO_VERSION;

// A name for messages, as UTF-8.
struct shown_name {
  explicit shown_name(const std::wstring& name) : text(octovuelco::utf8_name(name.c_str())) {}
  ~shown_name() { std::free(text); }
  shown_name(const shown_name&) = delete;
  shown_name& operator=(const shown_name&) = delete;
  const char* c_str() const { return text != nullptr ? text : "?"; }
  char* text;
};

// The full path of name, or empty where it cannot be had.
std::wstring full_path(const wchar_t* name) {
  const DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(name, size, full.data(), nullptr);
  if (n == 0 || n >= size) return {};
  full.resize(n);
  return full;
}

// A full path in the form that every call takes at any length.
std::wstring long_form(const std::wstring& full) {
  const octovuelco::long_form form = octovuelco::long_path_prefix(full.c_str());
  return form.prefix + full.substr(form.skip);
}

// The file's name with its last extension replaced by .hex, or .hex added.
std::wstring hex_name(const std::wstring& full) {
  const std::size_t slash = full.find_last_of(L"\\/");
  const std::size_t dot = full.rfind(L'.');
  const bool has_extension =
      dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  return (has_extension ? full.substr(0, dot) : full) + L".hex";
}

// Whether Windows takes a and b for the same name: case does not count.
bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// A new file in folder (long form, ending in a separator) that nothing else
// has open; its name goes to temp.
HANDLE create_temporary(const std::wstring& folder, std::wstring& temp) {
  for (unsigned n = 0; n < 1000; ++n) {
    temp = folder + L"octovuelco-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(n) + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Dumps the file called name into its .hex; says what it wrote, or why not.
bool write_hex(const wchar_t* name) {
  const shown_name shown(name);
  const std::wstring full = full_path(name);
  const DWORD attributes =
      full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(long_form(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    octovuelco::print_dump_failure(dump_status::open_failed, shown.c_str());
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    print_message({"ERROR: '", shown.c_str(), "' es una carpeta, no un fichero\n"});
    return false;
  }
  const std::wstring target = hex_name(full);
  if (same_name(target, full)) {
    print_message(
        {"ERROR: El fichero '", shown.c_str(), "' ya es un .hex: no se escribe sobre si mismo\n"});
    return false;
  }
  // Named as the file was: Explorer gives full paths, a prompt may not.
  const shown_name shown_target(hex_name(name));
  const auto cannot_write = [&shown_target] {
    print_message({"ERROR: No se ha podido escribir el fichero '", shown_target.c_str(), "'\n"});
    return false;
  };

  // Written beside the target and moved onto it once whole: a failure leaves
  // no part of a text, and an older .hex as it was.
  const std::wstring long_target = long_form(target);
  std::wstring temp;
  HANDLE h = create_temporary(long_target.substr(0, long_target.find_last_of(L'\\') + 1), temp);
  if (h == INVALID_HANDLE_VALUE) return cannot_write();
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
  std::FILE* out = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (out == nullptr) {
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
    DeleteFileW(temp.c_str());
    return cannot_write();
  }
  dump_status status = octovuelco::dump_file(name, out);
  // On disk before it replaces anything: a crash must not leave an empty .hex.
  if (status == dump_status::ok && !FlushFileBuffers(h)) status = dump_status::write_failed;
  if (!octovuelco::finish_output(out) && status == dump_status::ok)
    status = dump_status::write_failed;
  const bool moved = status == dump_status::ok &&
                     MoveFileExW(temp.c_str(), long_target.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!moved) DeleteFileW(temp.c_str());
  if (status == dump_status::ok && !moved) return cannot_write();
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
