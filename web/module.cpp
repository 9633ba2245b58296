// The browser page's module: the command's own header and token encoders,
// exported over one static buffer that the page fills with each block of the
// file, and the drop target's rules (src/rules/drop_rules.hpp), which the
// page asks instead of keeping a copy: the name of a file's .hex, the names
// refused, what a file's first bytes are and the objcopy line for them, the
// plan of one drop. The page reads, saves and speaks to the user.
//
// Built natively too (tests/browser/rules_native.cpp), so that a test can
// hold the page's answers to the rules' own.
#include "module.hpp"

#include <cstddef>
#include <cstdint>

#include "format/kernels.hpp"
#include "rules/drop_rules.hpp"

namespace {

using octovuelco::drop::verdict;

// The page reads the file in blocks of this size; the text of one block
// follows the input in the same memory, so a block costs 4 times its size.
constexpr std::size_t block_size = std::size_t{1} << 20;

alignas(64) unsigned char input[block_size];
alignas(64) char text[octovuelco::token_width * block_size];

// Names, as the UTF-16 units of a JavaScript string, one a wchar_t: the
// page's name in, the rules' answers out. A drop's targets go in one after
// another, with their sizes.
constexpr std::size_t name_room = std::size_t{1} << 18;
constexpr std::size_t drop_room = std::size_t{1} << 14;
wchar_t names[name_room];
wchar_t answer[name_room];
wchar_t line[name_room];
std::uint32_t sizes[drop_room];
std::uint32_t starts[drop_room];
std::uint32_t verdicts[drop_room];
verdict planned[drop_room];
std::size_t first[drop_room];
// The sizes an answer has besides the one it returns.
std::uint32_t results[2];

// As much of a file as the drop target reads to know what it is.
constexpr std::size_t head_room = 4096;
unsigned char head[head_room];

// What a browser changes in a name it saves: the characters that no system
// takes in a name or that would show it as another (controls, the path
// separators, Windows' reserved ones, the marks that turn text around)
// become _, and a name never starts with a dot or a space, which would hide
// it or be trimmed. The page offers names that stay as they are.
bool replaced_by_browsers(wchar_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  for (const wchar_t r : {L'"', L'*', L'/', L':', L'<', L'>', L'?', L'\\', L'|'})
    if (c == r) return true;
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::size_t safe_for_browsers(const wchar_t* name, std::size_t size, wchar_t* out) {
  std::size_t from = 0;
  while (from < size && (name[from] == L'.' || name[from] == L' ')) ++from;
  std::size_t n = 0;
  for (std::size_t i = from; i < size; ++i)
    out[n++] = replaced_by_browsers(name[i]) ? L'_' : name[i];
  return n;
}

bool exists_nowhere(const wchar_t*, std::size_t, void*) { return false; }

struct drop_targets {
  static bool same_target(std::size_t i, std::size_t j, void*) {
    return octovuelco::drop::same_name(names + starts[i], sizes[i], names + starts[j], sizes[j]);
  }
};

}  // namespace

OCTOVUELCO_EXPORT(block_size) std::size_t exported_block_size() { return block_size; }
OCTOVUELCO_EXPORT(input) unsigned char* exported_input() { return input; }
OCTOVUELCO_EXPORT(text) char* exported_text() { return text; }

// The name of the kernel write_tokens runs, NUL-terminated.
OCTOVUELCO_EXPORT(kernel) const char* exported_kernel() { return octovuelco::chosen_kernel().name; }

// Both return the end of what they wrote, as their native forms do.
OCTOVUELCO_EXPORT(header) char* exported_header(char* out) { return octovuelco::write_header(out); }
OCTOVUELCO_EXPORT(tokens) char* exported_tokens(const unsigned char* in, std::size_t n, char* out) {
  return octovuelco::write_tokens(in, n, out);
}

// The rules' buffers and their room.
OCTOVUELCO_EXPORT(names) wchar_t* exported_names() { return names; }
OCTOVUELCO_EXPORT(answer) wchar_t* exported_answer() { return answer; }
OCTOVUELCO_EXPORT(line) wchar_t* exported_line() { return line; }
OCTOVUELCO_EXPORT(name_room) std::size_t exported_name_room() { return name_room; }
OCTOVUELCO_EXPORT(sizes) std::uint32_t* exported_sizes() { return sizes; }
OCTOVUELCO_EXPORT(verdicts) std::uint32_t* exported_verdicts() { return verdicts; }
OCTOVUELCO_EXPORT(drop_room) std::size_t exported_drop_room() { return drop_room; }
OCTOVUELCO_EXPORT(head) unsigned char* exported_head() { return head; }
OCTOVUELCO_EXPORT(head_room) std::size_t exported_head_room() { return head_room; }
OCTOVUELCO_EXPORT(results) std::uint32_t* exported_results() { return results; }

// What the drop target makes of the name names[0, size) of a file, in its
// order: a refusal (octovuelco::page::refusal), or none and its .hex's name
// in answer, of results[0] units. The name is made safe for browsers first.
OCTOVUELCO_EXPORT(judge_name) std::uint32_t exported_judge_name(std::size_t size) {
  namespace drop = octovuelco::drop;
  namespace refusal = octovuelco::page::refusal;
  results[0] = 0;
  if (size > name_room) return refusal::too_long;
  const std::size_t safe = safe_for_browsers(names, size, line);
  if (drop::device_name(line, safe)) return refusal::device;
  if (drop::trimmed_by_windows(line, safe)) return refusal::trimmed;
  if (drop::hex_name(line, safe)) return refusal::hex;
  results[0] = static_cast<std::uint32_t>(drop::target_name(line, safe, answer, name_room));
  return results[0] == 0 ? refusal::too_long : refusal::none;
}

// What head[0, n), a file's first bytes, plainly are (drop::content).
OCTOVUELCO_EXPORT(recognise) std::uint32_t exported_recognise(std::size_t n) {
  return static_cast<std::uint32_t>(
      octovuelco::drop::recognise(reinterpret_cast<const char*>(head), n));
}

// The drop target's advice for a file named names[0, size) whose content is
// what (drop::content): its new name in answer (results[0] units, 0 if it
// keeps its name) and the objcopy line in line (results[1] units). Returns
// drop::advice::result. The page knows no other name in the file's folder.
OCTOVUELCO_EXPORT(advise) std::uint32_t exported_advise(std::uint32_t what, std::size_t size) {
  namespace drop = octovuelco::drop;
  if (size > name_room) return static_cast<std::uint32_t>(drop::advice::result::too_long);
  const drop::advice a = drop::advise(static_cast<drop::content>(what), names, size, exists_nowhere,
                                      nullptr, answer, line, name_room);
  results[0] = static_cast<std::uint32_t>(a.rename_size);
  results[1] = static_cast<std::uint32_t>(a.line_size);
  return static_cast<std::uint32_t>(a.said);
}

// The plan of one drop of count targets, names one after another with
// their sizes in sizes: each one's verdict (drop::verdict) in verdicts, and
// the first with its target in sizes. False if they do not fit.
OCTOVUELCO_EXPORT(plan) bool exported_plan(std::size_t count) {
  namespace drop = octovuelco::drop;
  if (count > drop_room) return false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    starts[i] = static_cast<std::uint32_t>(at);
    at += sizes[i];
    if (at > name_room) return false;
  }
  drop::plan_drop(count, {drop_targets::same_target, nullptr, nullptr}, planned, first);
  for (std::size_t i = 0; i < count; ++i) {
    verdicts[i] = static_cast<std::uint32_t>(planned[i]);
    sizes[i] = static_cast<std::uint32_t>(first[i]);
  }
  return true;
}
