#include "console.hpp"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "stream/messages.hpp"
#include "texts.hpp"

namespace octovuelco::windows {

namespace {

// Keys that are only ever held with another, or that only switch a mode: the
// Alt of Alt+Tab must not close the window.
bool real_key(const KEY_EVENT_RECORD& key) noexcept {
  if (!key.bKeyDown) return false;
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return false;
    default:
      return true;
  }
}

constexpr std::uint64_t shown_after_ms = 1000;

struct flush_job {
  HANDLE file;
  BOOL ok;
  DWORD error;
};

DWORD WINAPI flush_file(void* p) {
  auto& job = *static_cast<flush_job*>(p);
  job.ok = FlushFileBuffers(job.file);
  job.error = job.ok ? ERROR_SUCCESS : GetLastError();
  return 0;
}

}  // namespace

bool own_console() noexcept {
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2) == 1;
}

void wait_for_key() noexcept {
  if (!own_console()) return;
  // The console's input even where standard input was redirected.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return;
  // Keys pressed while the files were written are not the answer; those
  // pressed once the line shows are.
  FlushConsoleInputBuffer(in);
  print_message({texts::press_a_key});
  DWORD mode = 0;
  const bool had_mode = GetConsoleMode(in, &mode);
  SetConsoleMode(in, 0);
  INPUT_RECORD record{};
  DWORD n = 0;
  while (ReadConsoleInputW(in, &record, 1, &n) && n == 1)
    if (record.EventType == KEY_EVENT && real_key(record.Event.KeyEvent)) break;
  if (had_mode) SetConsoleMode(in, mode);
  CloseHandle(in);
}

void size_text(std::uint64_t bytes, char* out, std::size_t n) noexcept {
  if (bytes < 1024) {
    std::snprintf(out, n, "%llu bytes", static_cast<unsigned long long>(bytes));
    return;
  }
  static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof units / sizeof *units) {
    value /= 1024;
    ++unit;
  }
  // Rounded half away from zero, as the page's toLocaleString is.
  const auto tenths = static_cast<unsigned long long>(value * 10 + 0.5);
  if (tenths % 10 == 0)
    std::snprintf(out, n, "%llu %s", tenths / 10, units[unit]);
  else
    std::snprintf(out, n, "%llu,%llu %s", tenths / 10, tenths % 10, units[unit]);
}

progress_line::progress_line(std::uint64_t total, task what) noexcept
    : console_(false), task_(what), start_(GetTickCount64()), total_(total) {
  DWORD mode = 0;
  console_ = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void progress_line::report(void* self, std::uint64_t done) noexcept {
  auto& line = *static_cast<progress_line*>(self);
  if (!line.console_ || line.elapsed_ms() < shown_after_ms) return;
  // A file that grew while it was read shows 100 %, not more; one of no
  // known size shows what was read, by the MiB.
  const bool of_total = line.total_ > 0 && done <= line.total_;
  const int now =
      of_total ? static_cast<int>(done * 100 / line.total_) : static_cast<int>(done >> 20);
  if (now == line.shown_) return;
  line.shown_ = now;
  char size[32], text[96];
  const bool checking = line.task_ == task::checking;
  if (of_total) {
    size_text(line.total_, size, sizeof size);
    std::snprintf(text, sizeof text, checking ? texts::checking_of : texts::progress_of, now, size);
  } else {
    size_text(done >> 20 << 20, size, sizeof size);
    std::snprintf(text, sizeof text, checking ? texts::checking : texts::progress, size);
  }
  line.show(text);
}

std::uint64_t progress_line::elapsed_ms() const noexcept { return GetTickCount64() - start_; }

bool progress_line::flush(void* file) noexcept {
  // On a thread of its own, so that a flush of seconds (gigabytes of text
  // still in the cache) does not leave the window blank.
  flush_job job{file, FALSE, ERROR_SUCCESS};
  HANDLE worker = console_ ? CreateThread(nullptr, 0, flush_file, &job, 0, nullptr) : nullptr;
  if (worker == nullptr) {
    flush_file(&job);
  } else {
    const std::uint64_t now = elapsed_ms();
    const DWORD wait = now < shown_after_ms ? static_cast<DWORD>(shown_after_ms - now) : 0;
    if (WaitForSingleObject(worker, wait) == WAIT_TIMEOUT) {
      show(texts::flushing);
      WaitForSingleObject(worker, INFINITE);
    }
    CloseHandle(worker);
  }
  SetLastError(job.error);
  return job.ok != FALSE;
}

void progress_line::show(const char* text) noexcept {
  // Back to the start of the line, the new text, and blanks over what is left
  // of the old one. Every text is short enough never to wrap.
  char line[128];
  std::snprintf(line, sizeof line, "\r%-*s", static_cast<int>(width_), text);
  print_message({line});
  width_ = static_cast<unsigned long>(std::strlen(text));
}

void progress_line::clear() noexcept {
  if (width_ == 0) return;
  char line[96];
  std::snprintf(line, sizeof line, "\r%*s\r", static_cast<int>(width_), "");
  print_message({line});
  width_ = 0;
}

}  // namespace octovuelco::windows
