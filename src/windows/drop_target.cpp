// octovuelco-hex: for Windows users without a console. Each file dropped on
// it in Explorer, or sent to it from the "Send to" menu, is dumped into NAME.hex
// beside it, through the same streaming loop and messages as the command.
//
// An executable rather than a batch file: cmd would split a bare a&b.bin at
// the "&", expand %...% and drop "^" before a script saw the name. Here each
// name arrives whole, in UTF-16, through wmain.
//
// It never destroys what it did not write: an existing NAME.hex is replaced
// only when all of it is a dump, only by a whole new one, and only if it is
// still that dump when it is replaced. The whole drop is planned before
// anything is written, so that no order of names decides what is written.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "compiler.hpp"
#include "console.hpp"
#include "format/format.hpp"
#include "rules/drop_rules.hpp"
#include "rules/windows_paths.hpp"
#include "stream/dump.hpp"
#include "stream/io.hpp"
#include "stream/messages.hpp"
#include "texts.hpp"

namespace {

using octovuelco::dump_status;
using octovuelco::print_message;
using octovuelco::utf8_name;
namespace texts = octovuelco::windows::texts;
namespace drop = octovuelco::drop;
using drop::extension_at;
using drop::last_part_at;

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

// The full path of name in the form that every call takes at any length,
// with its long names: Explorer may give a name in its 8.3 form, and
// FIRMWA~1.BIN must become firmware.hex, not FIRMWA~1.hex.
bool long_full_path(const wchar_t* name, wide_name& out, wide_name& scratch) {
  wchar_t* typed_full = scratch.text;
  wchar_t expanded[wide_name::capacity];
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

// A name in the \\?\ form as a person writes it, for messages; shown holds
// what is made.
const wchar_t* as_written(const wchar_t* name, wide_name& shown) {
  if (std::wcsncmp(name, L"\\\\?\\UNC\\", 8) == 0)
    return shown.assign(L"\\\\", 2) && shown.append(name + 8) ? shown.text : L"?";
  return std::wcsncmp(name, L"\\\\?\\", 4) == 0 ? name + 4 : name;
}

// Two names alike to Windows, whose case does not count, in every script.
bool same_text(const wchar_t* a, std::size_t n, const wchar_t* b, std::size_t m) {
  return n == m &&
         CompareStringOrdinal(a, static_cast<int>(n), b, static_cast<int>(m), TRUE) == CSTR_EQUAL;
}

// A name as the messages show it, in UTF-8.
utf8_name shown_name(const wchar_t* name) {
  wide_name shown;
  return utf8_name(as_written(name, shown));
}

wchar_t* copy_of(const wide_name& name) {
  auto* copy = static_cast<wchar_t*>(std::malloc((name.size + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, name.text, name.size + 1);
  return copy;
}

// What is known of one dropped name before anything is written.
struct plan {
  enum class refusal { none, device, trimmed, cannot_open, folder, is_hex, too_long, no_folder };
  refusal refused;
  DWORD error;              // why its folder could not be read
  wchar_t* full;            // the one name of the source that every step uses
  wchar_t* target;          // its .hex
  std::size_t target_part;  // where the target's last part starts
  drop::file_identity source, folder;
  drop::content content;
};

// The file behind an open handle, as its file system knows it.
bool identity_of(HANDLE h, drop::file_identity& id) {
  FILE_ID_INFO info{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
    id.volume = info.VolumeSerialNumber;
    std::memcpy(id.index, info.FileId.Identifier, sizeof id.index);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION by{};
  if (!GetFileInformationByHandle(h, &by)) return false;
  id.volume = by.dwVolumeSerialNumber;
  id.index[0] = (std::uint64_t{by.nFileIndexHigh} << 32) | by.nFileIndexLow;
  id.index[1] = 0;
  return true;
}

// An open file now: which it is, its size and its last write.
bool state_of(HANDLE h, drop::file_state& state) {
  FILE_BASIC_INFO basic{};
  LARGE_INTEGER size{};
  if (!identity_of(h, state.file) || !GetFileSizeEx(h, &size) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  state.size = static_cast<std::uint64_t>(size.QuadPart);
  state.write_time = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
  return true;
}

// Reads the source's first bytes and its identity; false if it cannot be read.
bool look_at_source(plan& p) {
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE in = CreateFileW(p.full, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  static char head[4096];
  DWORD got = 0;
  const bool read = identity_of(in, p.source) && ReadFile(in, head, sizeof head, &got, nullptr);
  CloseHandle(in);
  p.content = drop::recognise(head, read ? got : 0);
  return read;
}

// The identity of the folder that holds both the source and its target: two
// paths to one folder (a link, a second drive letter) give one.
bool look_at_folder(plan& p, wide_name& scratch) {
  const std::size_t part = last_part_at(p.full, std::wcslen(p.full));
  if (!scratch.assign(p.full, part)) return false;
  HANDLE folder = CreateFileW(scratch.text, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const bool known = identity_of(folder, p.folder);
  CloseHandle(folder);
  return known;
}

// Checks a dropped name, works out its target and reads what the plan needs;
// says nothing yet. full and scratch are where names are made.
plan make_plan(const wchar_t* name, wide_name& full, wide_name& scratch) {
  plan p{};
  using refusal = plan::refusal;
  p.refused = refusal::none;
  const std::size_t size = std::wcslen(name);
  if (drop::device_name(name, size)) p.refused = refusal::device;
  if (p.refused == refusal::none && drop::trimmed_by_windows(name, size))
    p.refused = refusal::trimmed;
  if (p.refused != refusal::none) return p;
  const DWORD attributes =
      long_full_path(name, full, scratch) ? GetFileAttributesW(full.text) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    p.refused = refusal::cannot_open;
    return p;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    p.refused = refusal::folder;
    return p;
  }
  if ((p.full = copy_of(full)) == nullptr) {
    p.refused = refusal::too_long;
    return p;
  }
  // Its target would be itself; what it holds says what it is.
  if (drop::hex_name(full.text, full.size)) {
    p.refused = look_at_source(p) ? refusal::is_hex : refusal::cannot_open;
    return p;
  }
  scratch.size = drop::target_name(full.text, full.size, scratch.text, wide_name::capacity - 1);
  if (scratch.size > 0) scratch.text[scratch.size] = L'\0';
  if (scratch.size == 0 || (p.target = copy_of(scratch)) == nullptr) {
    p.refused = refusal::too_long;
    return p;
  }
  p.target_part = last_part_at(p.target, scratch.size);
  if (!look_at_source(p)) {
    p.refused = refusal::cannot_open;
  } else if (!look_at_folder(p, scratch)) {
    p.refused = refusal::no_folder;
    p.error = GetLastError();
  }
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

// Whether all of an open file is a dump: the header, then tokens, nothing
// else. Another tool's .hex (Intel HEX starts with ':'), a hand-edited
// memory file (line feeds, comments, lower case, anywhere in it) or any
// binary is not. Read in blocks of a MiB and checked as fast as they come:
// the first at once, so that what plainly is no dump is said before any
// writing, and the rest (an old dump is three times its source) on a thread
// of its own while the new dump is written.
class dump_check {
 public:
  // Checks the header and the first block of h, of size bytes; false if
  // they are no dump.
  bool start(HANDLE h, std::uint64_t size) {
    file_ = h;
    size_ = size;
    if (!drop::dump_size(size)) return false;
    constexpr DWORD head = octovuelco::header_text.size();
    DWORD got = 0;
    if (!ReadFile(h, text_, head, &got, nullptr) || got != head ||
        std::string_view(text_, head) != octovuelco::header_text)
      return false;
    done_ = head;
    if (!next_block()) return false;
    if (static_cast<std::uint64_t>(done_) < size_)
      worker_ = CreateThread(nullptr, 0, rest, this, 0, nullptr);
    if (worker_ == nullptr) rest(this);
    return true;
  }
  // Waits for the rest, with the progress line if that takes a second, and
  // says whether all of it is a dump.
  bool finish() {
    if (worker_ != nullptr) {
      octovuelco::windows::progress_line line(size_,
                                              octovuelco::windows::progress_line::task::checking);
      while (WaitForSingleObject(worker_, 100) == WAIT_TIMEOUT)
        octovuelco::windows::progress_line::report(
            &line, static_cast<std::uint64_t>(InterlockedCompareExchange64(&done_, 0, 0)));
      CloseHandle(worker_);
      worker_ = nullptr;
    }
    return dump_;
  }
  ~dump_check() { finish(); }

 private:
  // Reads and checks the next block; false at the first that is no dump.
  bool next_block() {
    const std::uint64_t left = size_ - static_cast<std::uint64_t>(done_);
    const DWORD want = left < sizeof text_ ? static_cast<DWORD>(left) : DWORD{sizeof text_};
    DWORD got = 0;
    if (!ReadFile(file_, text_, want, &got, nullptr) || got != want ||
        !drop::dump_tokens(text_, got))
      return false;
    InterlockedExchangeAdd64(&done_, got);
    return true;
  }
  static DWORD WINAPI rest(void* self) {
    auto& c = *static_cast<dump_check*>(self);
    bool dump = true;
    while (dump && static_cast<std::uint64_t>(c.done_) < c.size_) dump = c.next_block();
    // Nothing past the size it had when it was opened.
    DWORD got = 0;
    c.dump_ = dump && ReadFile(c.file_, c.text_, 1, &got, nullptr) && got == 0;
    return 0;
  }

  HANDLE file_ = INVALID_HANDLE_VALUE, worker_ = nullptr;
  std::uint64_t size_ = 0;
  volatile LONG64 done_ = 0;
  bool dump_ = false;
  static char text_[octovuelco::token_width * 349525];  // whole tokens, 1 MiB
};
char dump_check::text_[octovuelco::token_width * 349525];

// The target as it was judged: absent, or a dump of ours held open so that
// no other program can write, rename or delete it until it is replaced,
// whose check goes on while the new dump is written.
struct judged_target {
  HANDLE held = INVALID_HANDLE_VALUE;
  drop::file_state was{};
  dump_check check;
};

// Whether the target may be replaced: it does not exist, or it is a dump this
// program wrote. Anything else was made by a person or another program, and
// stays; the source reached through a link stays too.
bool may_replace(const wchar_t* source, const wchar_t* target, const char* source_name,
                 const char* target_name, judged_target& judged) {
  const DWORD attributes = GetFileAttributesW(target);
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
  // Shared for reading only: a program that has it open to write makes this
  // fail, and none can open it to write, rename or delete it after.
  HANDLE existing =
      CreateFileW(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    print_write_failure(target_name, step::replace, GetLastError());
    return false;
  }
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE in = CreateFileW(source, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool itself = in != INVALID_HANDLE_VALUE && octovuelco::same_disk_file(in, existing);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  const bool dump =
      !itself && state_of(existing, judged.was) && judged.check.start(existing, judged.was.size);
  if (!dump) {
    CloseHandle(existing);
    if (itself)
      say(texts::same_file, source_name, target_name);
    else
      say(texts::not_a_dump, target_name);
    return false;
  }
  judged.held = existing;
  return true;
}

// Moves the whole new dump temp onto target, judged again now: one that did
// not exist must not have appeared, and one that was held must be as it was.
// Returns the error, or ERROR_SUCCESS; a target that changed has said why.
DWORD replace_target(judged_target& judged, const wchar_t* temp, const wchar_t* target,
                     const char* target_name, bool& said) {
  said = false;
  if (judged.held == INVALID_HANDLE_VALUE) {
    if (MoveFileExW(temp, target, 0)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      say(texts::appeared, target_name);
      said = true;
    }
    return error;
  }
  drop::file_state now{};
  bool same = state_of(judged.held, now) && drop::unchanged(judged.was, now);
  CloseHandle(judged.held);
  judged.held = INVALID_HANDLE_VALUE;
  // The name must still lead to that file: the move acts on the name.
  if (same) {
    HANDLE again = CreateFileW(target, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    same =
        again != INVALID_HANDLE_VALUE && state_of(again, now) && drop::unchanged(judged.was, now);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  }
  if (!same) {
    say(texts::changed, target_name);
    said = true;
    return ERROR_FILE_EXISTS;
  }
  return MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS : GetLastError();
}

// A new file in target's folder that nothing else has open, deleted by
// Windows whenever this process ends before it is kept: a kill, Ctrl+C, a
// closed window or a log-off leave nothing behind. Its name is left in temp.
HANDLE create_temporary(const wchar_t* target, wide_name& temp) {
  const std::size_t folder = last_part_at(target, std::wcslen(target));
  for (unsigned long n = 0; n < 1000; ++n) {
    if (!temp.assign(target, folder) || !temp.append(L"octovuelco-") ||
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
DWORD write_error(const wide_name& temp) {
  if (_doserrno != 0) return static_cast<DWORD>(_doserrno);
  if (errno == ENOSPC) return ERROR_DISK_FULL;
  ULARGE_INTEGER free_bytes{};
  wide_name folder;
  if (folder.assign(temp.text, last_part_at(temp.text, temp.size)) &&
      GetDiskFreeSpaceExW(folder.text, &free_bytes, nullptr, nullptr) &&
      free_bytes.QuadPart < octovuelco::token_width * octovuelco::block_size)
    return ERROR_DISK_FULL;
  return GetLastError();
}

// Dumps the source into the target; says what it wrote, or why not.
bool write_hex(const plan& p, const char* source_name) {
  const utf8_name target_utf8 = shown_name(p.target);
  const char* target_name = target_utf8.c_str();
  judged_target judged;
  if (!may_replace(p.full, p.target, source_name, target_name, judged)) return false;
  // Closing it lets others at it again, whatever happens below.
  struct release {
    judged_target& t;
    ~release() {
      t.check.finish();
      if (t.held != INVALID_HANDLE_VALUE) CloseHandle(t.held);
    }
  } release_target{judged};

  // Written beside the target and moved onto it once whole: a failure leaves
  // no part of a text, and an older .hex as it was.
  wide_name temp;
  HANDLE h = create_temporary(p.target, temp);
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
  // Read through one handle, asked about the file before the first block
  // and after the last: a file that another program cut, grew or wrote in
  // the meantime would give a dump of neither its old bytes nor its new.
  std::FILE* in = octovuelco::open_input(p.full);
  drop::file_state was{}, now{};
  const bool known =
      in != nullptr &&
      state_of(reinterpret_cast<HANDLE>(_get_osfhandle(octovuelco::descriptor(in))), was);
  struct reading {
    octovuelco::windows::progress_line line;
    std::uint64_t done = 0;
    static void report(void* self, std::uint64_t done) noexcept {
      auto& r = *static_cast<reading*>(self);
      r.done = done;
      octovuelco::windows::progress_line::report(&r.line, done);
    }
  } read{octovuelco::windows::progress_line(was.size)};
  const octovuelco::progress told{reading::report, &read};
  _doserrno = 0;
  dump_status status =
      in == nullptr ? dump_status::open_failed : octovuelco::dump_open_file(in, out, &told);
  bool source_changed = false;
  if (status == dump_status::ok) {
    // A file system that tells none of it (none known here) is read as before.
    source_changed =
        known &&
        (!state_of(reinterpret_cast<HANDLE>(_get_osfhandle(octovuelco::descriptor(in))), now) ||
         !drop::unchanged(was, now) || read.done != was.size);
    if (source_changed) status = dump_status::read_failed;
  }
  if (in != nullptr) std::fclose(in);
  octovuelco::windows::progress_line& line = read.line;
  // The old dump's check must be over before anything is kept or moved.
  bool not_ours = false;
  if (judged.held != INVALID_HANDLE_VALUE) {
    line.clear();
    not_ours = !judged.check.finish();
    if (not_ours && status == dump_status::ok) status = dump_status::read_failed;
  }
  DWORD error = status == dump_status::write_failed ? write_error(temp) : ERROR_SUCCESS;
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
  bool said = false;
  if (status == dump_status::ok) {
    line.clear();
    error = replace_target(judged, temp.text, p.target, target_name, said);
    if (error != ERROR_SUCCESS) {
      status = dump_status::write_failed;
      failed_at = step::replace;
    }
  }
  line.clear();
  // Kept but not moved, it is ours to delete; otherwise closing deleted it.
  if (status != dump_status::ok) DeleteFileW(temp.text);
  if (status == dump_status::write_failed) {
    if (!said) print_write_failure(target_name, failed_at, error);
    return false;
  }
  if (not_ours) {
    say(texts::not_a_dump, target_name);
    return false;
  }
  if (source_changed) {
    say(texts::source_changed, source_name);
    return false;
  }
  if (status != dump_status::ok) {
    octovuelco::print_dump_failure(status, source_name);
    return false;
  }
  say(texts::written, target_name);
  return true;
}

// Whether a name exists in the folder of context (the folder's full name,
// ended by its \).
bool exists_beside(const wchar_t* part, std::size_t size, void* context) {
  const auto& folder = *static_cast<const wide_name*>(context);
  wide_name name;
  return name.assign(folder.text, folder.size) && name.append(part, size) &&
         GetFileAttributesW(name.text) != INVALID_FILE_ATTRIBUTES;
}

// Says what a file that is plainly no memory image is, and the objcopy line
// that makes its image, run in its folder, with the new name of a .hex first.
void say_content(const plan& p, const char* given) {
  if (p.content == drop::content::dump) return say(texts::is_dump, given);
  const std::size_t size = std::wcslen(p.full), part = last_part_at(p.full, size);
  wide_name folder, rename, line;
  if (!folder.assign(p.full, part)) return say(texts::name_too_long, given);
  constexpr std::size_t room = wide_name::capacity - 1;
  const drop::advice a = drop::advise(p.content, p.full + part, size - part, exists_beside, &folder,
                                      rename.text, line.text, room);
  using result = drop::advice::result;
  if (a.said == result::none) return say(texts::is_hex, given);
  if (a.said == result::too_long) return say(texts::name_too_long, given);
  if (a.said == result::taken) return say(texts::names_taken, given);
  rename.text[a.rename_size] = L'\0';
  line.text[a.line_size] = L'\0';
  const utf8_name new_name(rename.text), command(line.text);
  const bool renamed = a.rename_size > 0;
  switch (p.content) {
    case drop::content::elf:
      return renamed ? say(texts::hex_is_elf, given, new_name.c_str(), command.c_str())
                     : say(texts::is_elf, given, command.c_str());
    case drop::content::intel_hex:
      return renamed ? say(texts::hex_is_intel_hex, given, new_name.c_str(), command.c_str())
                     : say(texts::is_intel_hex, given, command.c_str());
    case drop::content::srecord:
      return renamed ? say(texts::hex_is_srecord, given, new_name.c_str(), command.c_str())
                     : say(texts::is_srecord, given, command.c_str());
    case drop::content::dump:
    case drop::content::other:
      break;
  }
}

// Says why a name was refused when it was planned.
void say_refusal(const plan& p, const char* given) {
  using refusal = plan::refusal;
  switch (p.refused) {
    case refusal::device:
      return say(texts::device_name, given);
    case refusal::trimmed:
      return say(texts::trimmed_name, given);
    case refusal::cannot_open:
      return octovuelco::print_dump_failure(dump_status::open_failed, given);
    case refusal::folder:
      return say(texts::is_folder, given);
    case refusal::is_hex:
      return say_content(p, given);
    case refusal::too_long:
      return say(texts::name_too_long, given);
    case refusal::no_folder:
      return print_write_failure(shown_name(p.target).c_str(), step::create, p.error);
    case refusal::none:
      break;
  }
}

// What the plan of a drop compares: the planned names, by their place.
struct planned_names {
  const plan* const* names;

  static bool same_target(std::size_t i, std::size_t j, void* context) {
    const plan& a = *static_cast<planned_names*>(context)->names[i];
    const plan& b = *static_cast<planned_names*>(context)->names[j];
    const wchar_t *x = a.target + a.target_part, *y = b.target + b.target_part;
    return drop::same_file(a.folder, b.folder) && same_text(x, std::wcslen(x), y, std::wcslen(y));
  }
  static bool same_source(std::size_t i, std::size_t j, void* context) {
    const auto& names = static_cast<planned_names*>(context)->names;
    return drop::same_file(names[i]->source, names[j]->source);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    print_message({texts::usage});
    octovuelco::windows::wait_for_key();
    return 1;
  }
  // First the plan of the whole drop, writing nothing: each name's checks,
  // then which names share a target. Then, in the order given, each name's
  // message or its dump.
  const auto count = static_cast<std::size_t>(argc - 1);
  auto* plans = static_cast<plan*>(std::calloc(count, sizeof(plan)));
  auto* names = static_cast<const plan**>(std::calloc(count, sizeof(const plan*)));
  auto* planned = static_cast<std::size_t*>(std::calloc(count, sizeof(std::size_t)));
  auto* verdicts = static_cast<drop::verdict*>(std::calloc(count, sizeof(drop::verdict)));
  auto* first = static_cast<std::size_t*>(std::calloc(count, sizeof(std::size_t)));
  auto* full = static_cast<wide_name*>(std::malloc(sizeof(wide_name)));
  auto* scratch = static_cast<wide_name*>(std::malloc(sizeof(wide_name)));
  if (plans == nullptr || names == nullptr || planned == nullptr || verdicts == nullptr ||
      first == nullptr || full == nullptr || scratch == nullptr) {
    print_message({texts::no_memory});
    octovuelco::windows::wait_for_key();
    return 1;
  }
  std::size_t ready = 0;
  for (std::size_t i = 0; i < count; ++i) {
    plans[i] = make_plan(argv[i + 1], *full, *scratch);
    if (plans[i].refused == plan::refusal::none) {
      planned[i] = ready;
      names[ready++] = &plans[i];
    }
  }
  planned_names compared{names};
  drop::plan_drop(ready, {planned_names::same_target, planned_names::same_source, &compared},
                  verdicts, first);

  bool all_written = true;
  for (std::size_t i = 0; i < count; ++i) {
    const utf8_name given(argv[i + 1]);
    const plan& p = plans[i];
    if (p.refused != plan::refusal::none) {
      say_refusal(p, given.c_str());
      all_written = false;
      continue;
    }
    const std::size_t at = planned[i];
    if (verdicts[at] == drop::verdict::repeated) continue;
    if (verdicts[at] == drop::verdict::contested) {
      all_written = false;
      if (first[at] != at) continue;
      // Said once, at its first name: the target and every file that has it.
      say(texts::contested, shown_name(p.target).c_str());
      for (std::size_t j = i; j < count; ++j)
        if (plans[j].refused == plan::refusal::none && first[planned[j]] == at &&
            verdicts[planned[j]] == drop::verdict::contested) {
          const utf8_name contender(argv[j + 1]);
          say(texts::contender, contender.c_str());
        }
      print_message({texts::contested_how});
      continue;
    }
    if (p.content != drop::content::other) {
      say_content(p, given.c_str());
      all_written = false;
      continue;
    }
    all_written = write_hex(p, given.c_str()) && all_written;
  }
  // Written files show in Explorer beside their sources: only a failure has
  // anything to read here.
  if (!all_written) octovuelco::windows::wait_for_key();
  return all_written ? 0 : 1;
}
