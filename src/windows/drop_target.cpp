// octovuelco-hex: for Windows users without a console. Each file dropped on
// it in Explorer, or sent to it from the "Send to" menu, is dumped into NAME.hex
// beside it, through the same streaming loop and messages as the command.
//
// An executable rather than a batch file: cmd would split a bare a&b.bin at
// the "&", expand %...% and drop "^" before a script saw the name. Here each
// name arrives whole, in UTF-16, through wmain.
//
// It never destroys what it did not write: an existing NAME.hex is replaced
// only when it holds a dump, and only by a whole new one.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "compiler.hpp"
#include "console.hpp"
#include "drop_rules.hpp"
#include "dump.hpp"
#include "hexdump.hpp"
#include "io.hpp"
#include "messages.hpp"
#include "texts.hpp"

namespace {

using octovuelco::dump_status;
using octovuelco::print_message;
using octovuelco::utf8_name;
namespace texts = octovuelco::windows::texts;
using octovuelco::drop::device_name;
using octovuelco::drop::extension_at;
using octovuelco::drop::last_part_at;
using octovuelco::drop::trimmed_by_windows;

// A message of texts.hpp with its names between its parts.
void say(const texts::parts2& m, std::string_view a) { print_message({m[0], a, m[1]}); }
void say(const texts::parts3& m, std::string_view a, std::string_view b) {
  print_message({m[0], a, m[1], b, m[2]});
}
void say(const texts::parts4& m, std::string_view a, std::string_view b, std::string_view c) {
  print_message({m[0], a, m[1], b, m[2], c, m[3]});
}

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

// Where names are made: one at a time.
wide_name full, target, temp, shown;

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
const wchar_t* as_written(const wchar_t* name) {
  if (std::wcsncmp(name, L"\\\\?\\UNC\\", 8) == 0)
    return shown.assign(L"\\\\", 2) && shown.append(name + 8) ? shown.text : L"?";
  return std::wcsncmp(name, L"\\\\?\\", 4) == 0 ? name + 4 : name;
}

bool same_text(const wchar_t* a, std::size_t n, const wchar_t* b) {
  const std::size_t m = std::wcslen(b);
  return n == m &&
         CompareStringOrdinal(a, static_cast<int>(n), b, static_cast<int>(m), TRUE) == CSTR_EQUAL;
}

wchar_t* copy_of(const wide_name& name) {
  auto* copy = static_cast<wchar_t*>(std::malloc((name.size + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, name.text, name.size + 1);
  return copy;
}

// What is known of one dropped name before anything is written.
struct plan {
  enum { refused, ready } state;
  wchar_t* full;    // the one name of the source that every step uses
  wchar_t* target;  // its .hex
};

// Checks a dropped name and works out its target; a refused name has said why.
plan make_plan(const wchar_t* name) {
  const utf8_name given(name);
  plan p{plan::refused, nullptr, nullptr};
  if (device_name(name)) {
    say(texts::device_name, given.c_str());
    return p;
  }
  if (trimmed_by_windows(name)) {
    say(texts::trimmed_name, given.c_str());
    return p;
  }
  const DWORD attributes =
      long_full_path(name, full) ? GetFileAttributesW(full.text) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    octovuelco::print_dump_failure(dump_status::open_failed, given.c_str());
    return p;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    say(texts::is_folder, given.c_str());
    return p;
  }
  // Its target would be itself; case does not count in Windows names.
  const std::size_t dot = extension_at(full.text, full.size);
  if (same_text(full.text + dot, full.size - dot, L".hex")) {
    say(texts::is_hex, given.c_str());
    return p;
  }
  if (!target.assign(full.text, dot) || !target.append(L".hex") ||
      (p.full = copy_of(full)) == nullptr || (p.target = copy_of(target)) == nullptr) {
    say(texts::name_too_long, given.c_str());
    return p;
  }
  p.state = plan::ready;
  return p;
}

// Why a write failed, in the user's words, from what Windows said.
enum class step { create, write, replace };

void print_write_failure(const char* target_name, step at, DWORD error) {
  std::string_view reason;
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      reason = texts::reason_in_use;
      break;
    case ERROR_ACCESS_DENIED:
      reason = at == step::replace ? texts::reason_not_replaced : texts::reason_no_permission;
      break;
    case ERROR_WRITE_PROTECT:
      reason = texts::reason_write_protected;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      reason = texts::reason_disk_full;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      reason = texts::reason_name_too_long;
      break;
    default:
      break;
  }
  if (!reason.empty()) {
    say(texts::write_failed, target_name, reason);
    return;
  }
  // Anything else in Windows' own words, in the language of the user's Windows.
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  for (DWORD end = n; end > 0 && (text[end - 1] == L'\n' || text[end - 1] == L'\r' ||
                                  text[end - 1] == L'.' || text[end - 1] == L' ');
       --end)
    text[end - 1] = L'\0';
  const utf8_name said(n > 0 ? text : L"");
  char code[16];
  std::snprintf(code, sizeof code, "%lu", static_cast<unsigned long>(error));
  print_message({texts::write_failed[0], target_name, texts::write_failed[1], said.c_str(),
                 texts::error_code[0], code, texts::error_code[1], texts::write_failed[2]});
  LocalFree(text);
}

// Whether the first and last bytes of an open file are a dump's: the header,
// then tokens, to a size that tokens fill exactly. Another tool's .hex (Intel
// HEX starts with ':'), a hand-written memory file (line feeds, comments,
// lower case) or any binary fails at its first bytes.
bool holds_a_dump(HANDLE h) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return false;
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  constexpr std::uint64_t head = octovuelco::header_text.size(), width = octovuelco::token_width;
  if (!octovuelco::drop::dump_size(bytes)) return false;
  constexpr std::uint64_t tokens_read = 1365;  // 4 KiB of tokens at each end
  const std::uint64_t tokens = (bytes - head) / width;
  const auto tokens_at = [h](std::uint64_t offset, std::uint64_t count) {
    static char text[tokens_read * width];
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(count * width);
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !ReadFile(h, text, want, &got, nullptr) ||
        got != want)
      return false;
    return octovuelco::drop::dump_tokens(text, got);
  };
  char header[head];
  DWORD got = 0;
  if (!ReadFile(h, header, head, &got, nullptr) || got != head ||
      std::string_view(header, head) != octovuelco::header_text)
    return false;
  const std::uint64_t n = tokens < tokens_read ? tokens : tokens_read;
  return tokens_at(head, n) && tokens_at(head + (tokens - n) * width, n);
}

// Whether the target may be replaced: it does not exist, or it is a dump this
// program wrote. Anything else was made by a person or another program, and
// stays; the source reached through a link stays too.
bool may_replace(const wchar_t* source, const char* source_name, const char* target_name) {
  const DWORD attributes = GetFileAttributesW(target.text);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    print_write_failure(target_name, step::replace, error);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    say(texts::write_failed, target_name, texts::reason_folder);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    say(texts::read_only, target_name);
    return false;
  }
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE existing =
      CreateFileW(target.text, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    print_write_failure(target_name, step::replace, GetLastError());
    return false;
  }
  HANDLE in = CreateFileW(source, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool itself = in != INVALID_HANDLE_VALUE && octovuelco::same_disk_file(in, existing);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  const bool dump = !itself && holds_a_dump(existing);
  CloseHandle(existing);
  if (itself) {
    say(texts::same_file, source_name, target_name);
    return false;
  }
  if (!dump) say(texts::not_a_dump, target_name);
  return dump;
}

// A new file in the target's folder that nothing else has open, deleted by
// Windows whenever this process ends before it is kept: a kill, Ctrl+C, a
// closed window or a log-off leave nothing behind. Its name is left in temp.
HANDLE create_temporary() {
  std::size_t folder = target.size;
  while (folder > 0 && target.text[folder - 1] != L'\\') --folder;
  for (unsigned long n = 0; n < 1000; ++n) {
    if (!temp.assign(target.text, folder) || !temp.append(L"octovuelco-") ||
        !temp.append(static_cast<unsigned long>(GetCurrentProcessId())) || !temp.append(L"-") ||
        !temp.append(n) || !temp.append(L".tmp"))
      return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(temp.text, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return h;
    }
    FILE_DISPOSITION_INFO gone{TRUE};
    if (SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) return h;
    const DWORD error = GetLastError();
    CloseHandle(h);
    DeleteFileW(temp.text);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Why a write to the temporary file failed. The C runtime keeps the cause,
// which closing the input afterwards may have cleared from the last error; a
// short write, which is how Wine meets a full disk, leaves none, and then the
// folder's free space tells.
DWORD write_error() {
  if (_doserrno != 0) return static_cast<DWORD>(_doserrno);
  if (errno == ENOSPC) return ERROR_DISK_FULL;
  ULARGE_INTEGER free_bytes{};
  if (shown.assign(temp.text, last_part_at(temp.text, temp.size)) &&
      GetDiskFreeSpaceExW(shown.text, &free_bytes, nullptr, nullptr) &&
      free_bytes.QuadPart < octovuelco::token_width * octovuelco::block_size)
    return ERROR_DISK_FULL;
  return GetLastError();
}

// Dumps the source into the target; says what it wrote, or why not.
bool write_hex(const plan& p, const char* source_name) {
  target.assign(p.target, std::wcslen(p.target));
  const utf8_name target_utf8(as_written(p.target));
  const char* target_name = target_utf8.c_str();
  if (!may_replace(p.full, source_name, target_name)) return false;

  // Written beside the target and moved onto it once whole: a failure leaves
  // no part of a text, and an older .hex as it was.
  HANDLE h = create_temporary();
  if (h == INVALID_HANDLE_VALUE) {
    print_write_failure(target_name, step::create, GetLastError());
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
  std::FILE* out = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (out == nullptr) {
    const DWORD error = GetLastError();
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
    print_write_failure(target_name, step::create, error);
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA source{};
  const std::uint64_t total =
      GetFileAttributesExW(p.full, GetFileExInfoStandard, &source)
          ? (std::uint64_t{source.nFileSizeHigh} << 32) | source.nFileSizeLow
          : 0;
  octovuelco::windows::progress_line line(total);
  const octovuelco::progress told{octovuelco::windows::progress_line::report, &line};
  _doserrno = 0;
  dump_status status = octovuelco::dump_file(p.full, out, &told);
  DWORD error = status == dump_status::write_failed ? write_error() : ERROR_SUCCESS;
  step failed_at = step::write;
  // On disk before it replaces anything: a crash must not leave an empty .hex.
  // Only then is the temporary file kept, closed and moved.
  if (status == dump_status::ok) {
    FILE_DISPOSITION_INFO kept{FALSE};
    if (!line.flush(h) || !SetFileInformationByHandle(h, FileDispositionInfo, &kept, sizeof kept)) {
      status = dump_status::write_failed;
      error = GetLastError();
    }
  }
  if (!octovuelco::finish_output(out) && status == dump_status::ok) {
    status = dump_status::write_failed;
    error = GetLastError();
  }
  if (status == dump_status::ok &&
      !MoveFileExW(temp.text, target.text, MOVEFILE_REPLACE_EXISTING)) {
    status = dump_status::write_failed;
    error = GetLastError();
    failed_at = step::replace;
  }
  line.clear();
  // Kept but not moved, it is ours to delete; otherwise closing deleted it.
  if (status != dump_status::ok) DeleteFileW(temp.text);
  if (status == dump_status::write_failed) {
    print_write_failure(target_name, failed_at, error);
    return false;
  }
  if (status != dump_status::ok) {
    octovuelco::print_dump_failure(status, source_name);
    return false;
  }
  say(texts::written, target_name);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    print_message({texts::usage});
    octovuelco::windows::wait_for_key();
    return 1;
  }
  // Each name in turn: its plan, then its dump. A target is claimed by the
  // first name that has it; a later name with the same target is refused.
  auto* plans = static_cast<plan*>(std::calloc(static_cast<std::size_t>(argc), sizeof(plan)));
  bool all_written = plans != nullptr;
  for (int i = 1; plans != nullptr && i < argc; ++i) {
    const utf8_name source_name(argv[i]);
    plans[i] = make_plan(argv[i]);
    if (plans[i].state != plan::ready) {
      all_written = false;
      continue;
    }
    int first = 1;
    while (first < i &&
           (plans[first].state != plan::ready ||
            !same_text(plans[first].target, std::wcslen(plans[first].target), plans[i].target)))
      ++first;
    if (first < i) {
      const utf8_name target_name(as_written(plans[i].target)), first_name(argv[first]);
      say(texts::same_target, source_name.c_str(), target_name.c_str(), first_name.c_str());
      all_written = false;
      continue;
    }
    all_written = write_hex(plans[i], source_name.c_str()) && all_written;
  }
  // Written files show in Explorer beside their sources: only a failure has
  // anything to read here.
  if (!all_written) octovuelco::windows::wait_for_key();
  return all_written ? 0 : 1;
}
