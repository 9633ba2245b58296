// The drop target's window: whether it is its own, the wait for a key, and
// the progress of a long file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace octovuelco::windows {

// True when no other program shares this console: Explorer or "Send to"
// opened it for us alone, and it closes when we end. A console shared with
// cmd, a script or PowerShell is theirs, and must not be held.
bool own_console() noexcept;

// In a console of our own, says so and waits until a key other than Shift,
// Ctrl, Alt, the Windows key or a lock key is pressed, so that what went
// wrong can be read. Anywhere else it returns at once.
void wait_for_key() noexcept;

// A size as the page says it: bytes below 1 KiB, else KiB, MiB, GiB or TiB
// with at most one decimal, after a comma ("13,3 KiB", "600 MiB"). Writes it
// into out, which holds n characters.
void size_text(std::uint64_t bytes, char* out, std::size_t n) noexcept;

// One line, rewritten in place, that shows how far a file's dump, or the
// check of the old dump it replaces, has got once it has taken a second.
// Shown only where standard error is a console.
class progress_line {
 public:
  enum class task { writing, checking };
  explicit progress_line(std::uint64_t total, task what = task::writing) noexcept;
  ~progress_line() { clear(); }
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // For the streaming loop: the bytes read so far.
  static void report(void* self, std::uint64_t done) noexcept;
  // Flushes the file (a HANDLE) to disk; once a second has passed in all,
  // the line says that the disk is being waited for. False if it failed,
  // with the last error set.
  bool flush(void* file) noexcept;
  // Takes the line away, so that the file's message takes its place.
  void clear() noexcept;

 private:
  void show(const char* text) noexcept;
  std::uint64_t elapsed_ms() const noexcept;

  bool console_;
  task task_;
  std::uint64_t start_, total_;
  int shown_ = -1;           // the last percentage (or MiB) shown
  unsigned long width_ = 0;  // characters on the line now
};

}  // namespace octovuelco::windows
