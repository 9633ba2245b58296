#include "rules/drop_rules.hpp"

#include <initializer_list>

#include "format/format.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OCTOVUELCO_TOKENS_SSE2 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define OCTOVUELCO_TOKENS_NEON 1
#endif

namespace octovuelco::drop {

namespace {

// A short text of our own (an extension, a suffix), as the units it holds.
struct ascii {
  const char* text;
  std::size_t size;
  template <std::size_t n>
  constexpr ascii(const char (&s)[n]) : text(s), size(n - 1) {}
};

// Upper case as Windows' file systems fold it, for ASCII and Latin-1.
wchar_t folded(wchar_t c) noexcept {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - L'a' + L'A');
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);
  if (c == 0xFF) return static_cast<wchar_t>(0x178);
  return c;
}

bool same_as(const wchar_t* a, std::size_t n, ascii b) noexcept {
  if (n != b.size) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (folded(a[i]) != folded(static_cast<wchar_t>(b.text[i]))) return false;
  return true;
}

bool starts_with(const wchar_t* a, std::size_t n, ascii b) noexcept {
  return n >= b.size && same_as(a, b.size, b);
}

// Appends to a name being built in out[0, room), keeping its size in at;
// false once it no longer fits.
struct builder {
  wchar_t* out;
  std::size_t room;
  std::size_t at = 0;
  bool fits = true;

  builder& add(const wchar_t* s, std::size_t n) noexcept {
    if (!fits || n > room - at) {
      fits = false;
      return *this;
    }
    for (std::size_t i = 0; i < n; ++i) out[at + i] = s[i];
    at += n;
    return *this;
  }
  builder& add(ascii s) noexcept {
    if (!fits || s.size > room - at) {
      fits = false;
      return *this;
    }
    for (std::size_t i = 0; i < s.size; ++i) out[at + i] = static_cast<wchar_t>(s.text[i]);
    at += s.size;
    return *this;
  }
  builder& add(wchar_t c) noexcept { return add(&c, 1); }
  std::size_t size() const noexcept { return fits ? at : 0; }
};

bool hex_digit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::size_t last_part_at(const wchar_t* name, std::size_t size) noexcept {
  while (size > 0 && name[size - 1] != L'\\' && name[size - 1] != L'/') --size;
  return size;
}

std::size_t extension_at(const wchar_t* name, std::size_t size) noexcept {
  const std::size_t part = last_part_at(name, size);
  for (std::size_t i = size; i > part + 1; --i)
    if (name[i - 1] == L'.') return i - 1;
  return size;
}

bool same_name(const wchar_t* a, std::size_t a_size, const wchar_t* b,
               std::size_t b_size) noexcept {
  if (a_size != b_size) return false;
  for (std::size_t i = 0; i < a_size; ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

bool hex_name(const wchar_t* name, std::size_t size) noexcept {
  const std::size_t dot = extension_at(name, size);
  return same_as(name + dot, size - dot, ".hex");
}

std::size_t target_name(const wchar_t* name, std::size_t size, wchar_t* out,
                        std::size_t room) noexcept {
  if (hex_name(name, size)) return 0;
  return builder{out, room}.add(name, extension_at(name, size)).add(".hex").size();
}

bool device_name(const wchar_t* name, std::size_t size) noexcept {
  const std::size_t at = last_part_at(name, size);
  const wchar_t* part = name + at;
  std::size_t n = 0;
  while (at + n < size && part[n] != L'.' && part[n] != L':') ++n;
  while (n > 0 && part[n - 1] == L' ') --n;
  for (const ascii device : {ascii("CON"), ascii("PRN"), ascii("AUX"), ascii("NUL")})
    if (same_as(part, n, device)) return true;
  // COM1 to COM9 and LPT1 to LPT9, and the superscripts ¹ ² ³ that Windows
  // also takes for digits there.
  const bool numbered = n == 4 && ((part[3] >= L'1' && part[3] <= L'9') || part[3] == 0xB9 ||
                                   part[3] == 0xB2 || part[3] == 0xB3);
  return numbered && (same_as(part, 3, "COM") || same_as(part, 3, "LPT"));
}

bool trimmed_by_windows(const wchar_t* name, std::size_t size) noexcept {
  if (starts_with(name, size, "\\\\?\\") || starts_with(name, size, "\\??\\")) return false;
  // Each part in turn, up to its \ or / or the end; . and .. are no names.
  for (std::size_t start = 0; start <= size;) {
    std::size_t n = 0;
    while (start + n < size && name[start + n] != L'\\' && name[start + n] != L'/') ++n;
    const wchar_t* part = name + start;
    const bool dots = (n == 1 && part[0] == L'.') || (n == 2 && part[0] == L'.' && part[1] == L'.');
    if (n > 0 && !dots && (part[n - 1] == L'.' || part[n - 1] == L' ')) return true;
    start += n + 1;
  }
  return false;
}

bool dump_size(std::uint64_t bytes) noexcept {
  return bytes >= header_text.size() && (bytes - header_text.size()) % token_width == 0;
}

namespace {

bool tokens_scalar(const char* text, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; i += token_width)
    if (!hex_digit(text[i]) || !hex_digit(text[i + 1]) || text[i + 2] != token_separator)
      return false;
  return true;
}

#if defined(OCTOVUELCO_TOKENS_SSE2) || defined(OCTOVUELCO_TOKENS_NEON)
// 16 tokens at a time, in three vectors of 16 bytes: in each, the places of
// the separators are fixed, and every other byte must be a digit.
constexpr std::size_t group = 16 * token_width;
static_assert(token_width == 3 && token_separator == ' ');
alignas(16) constexpr unsigned char separators[group] = {
    0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,  //
    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,  //
    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF, 0,    0,    0xFF};

#endif

#if defined(OCTOVUELCO_TOKENS_SSE2)
// 0xFF in each byte that is what its place wants.
inline __m128i as_wanted(__m128i v, __m128i separator_here) noexcept {
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(v, _mm_set1_epi8('A'));
  // Unsigned: below 10 (below 6) is what min leaves as it is.
  const __m128i is_hex =
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit),
                   _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter));
  const __m128i is_separator = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  return _mm_or_si128(_mm_and_si128(separator_here, is_separator),
                      _mm_andnot_si128(separator_here, is_hex));
}

std::size_t tokens_vector(const char* text, std::size_t n) noexcept {
  const auto* mask = reinterpret_cast<const __m128i*>(separators);
  const __m128i m0 = _mm_load_si128(mask), m1 = _mm_load_si128(mask + 1),
                m2 = _mm_load_si128(mask + 2);
  std::size_t done = 0;
  // A bad byte is found within 4 KiB of it, not at the end of the block.
  for (; n - done >= group;) {
    __m128i all = _mm_set1_epi8(-1);
    const std::size_t stop = n - done >= 85 * group ? done + 85 * group : n - (n - done) % group;
    for (; done < stop; done += group) {
      const auto* p = reinterpret_cast<const __m128i*>(text + done);
      all = _mm_and_si128(all, as_wanted(_mm_loadu_si128(p), m0));
      all = _mm_and_si128(all, as_wanted(_mm_loadu_si128(p + 1), m1));
      all = _mm_and_si128(all, as_wanted(_mm_loadu_si128(p + 2), m2));
    }
    if (_mm_movemask_epi8(all) != 0xFFFF) return static_cast<std::size_t>(-1);
  }
  return done;
}
#elif defined(OCTOVUELCO_TOKENS_NEON)
inline uint8x16_t as_wanted(uint8x16_t v, uint8x16_t separator_here) noexcept {
  const uint8x16_t is_hex = vorrq_u8(vcltq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(10)),
                                     vcltq_u8(vsubq_u8(v, vdupq_n_u8('A')), vdupq_n_u8(6)));
  const uint8x16_t is_separator = vceqq_u8(v, vdupq_n_u8(' '));
  return vbslq_u8(separator_here, is_separator, is_hex);
}

std::size_t tokens_vector(const char* text, std::size_t n) noexcept {
  const uint8x16_t m0 = vld1q_u8(separators), m1 = vld1q_u8(separators + 16),
                   m2 = vld1q_u8(separators + 32);
  std::size_t done = 0;
  for (; n - done >= group;) {
    uint8x16_t all = vdupq_n_u8(0xFF);
    const std::size_t stop = n - done >= 85 * group ? done + 85 * group : n - (n - done) % group;
    for (; done < stop; done += group) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(text + done);
      all = vandq_u8(all, as_wanted(vld1q_u8(p), m0));
      all = vandq_u8(all, as_wanted(vld1q_u8(p + 16), m1));
      all = vandq_u8(all, as_wanted(vld1q_u8(p + 32), m2));
    }
    if (vminvq_u8(all) != 0xFF) return static_cast<std::size_t>(-1);
  }
  return done;
}
#else
std::size_t tokens_vector(const char*, std::size_t) noexcept { return 0; }
#endif

}  // namespace

bool dump_tokens(const char* text, std::size_t n) noexcept {
  if (n % token_width != 0) return false;
  const std::size_t done = tokens_vector(text, n);
  if (done == static_cast<std::size_t>(-1)) return false;
  return tokens_scalar(text + done, n - done);
}

bool pasteable(const wchar_t* part, std::size_t size) noexcept {
  if (size == 0) return false;
  const ascii plain = " ._-+,()[]{}#@~=";
  for (std::size_t i = 0; i < size; ++i) {
    const wchar_t c = part[i];
    bool ok = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (c >= 0x80) ok = c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F);
    for (std::size_t j = 0; !ok && j < plain.size; ++j)
      ok = c == static_cast<wchar_t>(plain.text[j]);
    if (!ok) return false;
  }
  return true;
}

namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes that the hex digits of line[0, n) spell; false if n is odd, a
// character is no digit, or the line is longer than a record can be.
bool record_bytes(const char* line, std::size_t n, unsigned char* bytes,
                  std::size_t& count) noexcept {
  if (n % 2 != 0 || n / 2 > 512) return false;
  for (std::size_t i = 0; i < n; i += 2) {
    const int high = hex_value(line[i]), low = hex_value(line[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
  }
  count = n / 2;
  return true;
}

unsigned sum(const unsigned char* bytes, std::size_t n) noexcept {
  unsigned s = 0;
  for (std::size_t i = 0; i < n; ++i) s += bytes[i];
  return s & 0xFF;
}

// An Intel HEX record: its length byte, a 16-bit address, a type, the data,
// and a checksum that brings the sum of them all to zero.
bool intel_hex_line(const char* line, std::size_t n) noexcept {
  unsigned char bytes[512];
  std::size_t count = 0;
  return n > 0 && line[0] == ':' && record_bytes(line + 1, n - 1, bytes, count) && count >= 5 &&
         bytes[0] == count - 5 && bytes[3] <= 5 && sum(bytes, count) == 0;
}

// A Motorola S-record: S and its type, a count of the bytes after it, the
// address (2, 3 or 4 bytes by type; S4 is none), the data, and the ones'
// complement of their sum.
bool srecord_line(const char* line, std::size_t n) noexcept {
  constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
  unsigned char bytes[512];
  std::size_t count = 0;
  if (n <= 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return false;
  const auto address = static_cast<std::size_t>(address_bytes[line[1] - '0']);
  return address > 0 && record_bytes(line + 2, n - 2, bytes, count) && count >= address + 2 &&
         bytes[0] == count - 1 && sum(bytes, count) == 0xFF;
}

}  // namespace

content recognise(const char* head, std::size_t n) noexcept {
  if (n >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return content::elf;
  const std::size_t header = header_text.size();
  bool dump_header = n >= header;
  for (std::size_t i = 0; dump_header && i < header; ++i) dump_header = head[i] == header_text[i];
  if (dump_header) {
    const std::size_t tokens = (n - header) / token_width * token_width;
    return dump_tokens(head + header, tokens) ? content::dump : content::other;
  }
  // The first line, whole: ended by a line feed (after a carriage return or
  // not), or by the end of a file shorter than what was read.
  std::size_t end = 0;
  while (end < n && head[end] != '\n') ++end;
  const std::size_t line = end > 0 && head[end - 1] == '\r' ? end - 1 : end;
  if (intel_hex_line(head, line)) return content::intel_hex;
  if (srecord_line(head, line)) return content::srecord;
  return content::other;
}

namespace {

// The candidates for a name that does not exist yet, after its stem: ext,
// then tag + ext, then tag + -2 + ext, to -9 (with no tag, ext and -2 + ext
// on).
constexpr int candidates = 10;

builder& candidate(builder& b, ascii tag, ascii ext, int k) noexcept {
  if (k > 0) b.add(tag);
  if (k > 1) b.add(L'-').add(static_cast<wchar_t>(L'0' + k));
  return b.add(ext);
}

// The first candidate for stem that exists nowhere and is neither name a
// nor name b, built in out[0, room): its number, or -1 with why.
int free_name(const wchar_t* stem, std::size_t n, ascii tag, ascii ext, const wchar_t* a,
              std::size_t a_size, const wchar_t* b, std::size_t b_size, exists_fn exists,
              void* context, wchar_t* out, std::size_t room, advice::result& why) noexcept {
  for (int k = 0; k < candidates; ++k) {
    builder name{out, room};
    if (candidate(name.add(stem, n), tag, ext, k).size() == 0) {
      why = advice::result::too_long;
      return -1;
    }
    if (!same_name(out, name.at, a, a_size) && !same_name(out, name.at, b, b_size) &&
        !exists(out, name.at, context))
      return k;
  }
  why = advice::result::taken;
  return -1;
}

}  // namespace

advice advise(content what, const wchar_t* part, std::size_t size, exists_fn exists, void* context,
              wchar_t* rename, wchar_t* line, std::size_t room) noexcept {
  advice a{advice::result::none, 0, 0};
  ascii input = "", new_extension = ".elf";
  switch (what) {
    case content::elf:
      break;
    case content::intel_hex:
      input = "-I ihex ", new_extension = ".ihex";
      break;
    case content::srecord:
      input = "-I srec ", new_extension = ".srec";
      break;
    case content::dump:
    case content::other:
      return a;
  }
  const std::size_t dot = extension_at(part, size);
  // A .hex of another tool takes another name first; the line reads that.
  const wchar_t* source = part;
  std::size_t source_size = size;
  if (hex_name(part, size)) {
    const int k = free_name(part, dot, "", new_extension, part, size, part, size, exists, context,
                            rename, room, a.said);
    if (k < 0) return a;
    builder renamed{rename, room};
    a.rename_size = candidate(renamed.add(part, dot), "", new_extension, k).size();
    source = rename, source_size = a.rename_size;
  }
  // Each name as it is, between quotes, if the name given is plain (after ./
  // where objcopy would take it for an option, or a file of them); else
  // NOMBRE and what follows the stem, where that is plain.
  const bool plain = pasteable(part, size);
  const bool guarded = plain && (part[0] == L'-' || part[0] == L'@');
  const auto stem = [&](builder& b) -> builder& {
    b.add(L'"');
    if (guarded) b.add("./");
    return plain ? b.add(part, dot) : b.add("NOMBRE");
  };
  builder b{line, room};
  b.add("objcopy ").add(input).add("-O binary ");
  if (plain || pasteable(source + dot, source_size - dot))
    stem(b).add(source + dot, source_size - dot).add(L'"');
  else
    stem(b).add(L'"');
  b.add(L' ');
  stem(b);
  if (b.size() == 0) {
    a.said = advice::result::too_long;
    return a;
  }
  // The image's name is tried where the line will show it.
  const int k = free_name(part, dot, "-imagen", ".bin", part, size, source, source_size, exists,
                          context, line + b.at, room - b.at, a.said);
  if (k < 0) return a;
  a.line_size = candidate(b, "-imagen", ".bin", k).add(L'"').size();
  a.said = a.line_size > 0 ? advice::result::given : advice::result::too_long;
  return a;
}

bool same_file(const file_identity& a, const file_identity& b) noexcept {
  return a.volume == b.volume && a.index[0] == b.index[0] && a.index[1] == b.index[1];
}

bool unchanged(const file_state& was, const file_state& now) noexcept {
  return same_file(was.file, now.file) && was.size == now.size && was.write_time == now.write_time;
}

void plan_drop(std::size_t count, const drop_names& names, verdict* verdicts,
               std::size_t* first) noexcept {
  const auto same_source = [&names](std::size_t i, std::size_t j) {
    return names.same_source != nullptr && names.same_source(i, j, names.context);
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t j = 0;
    while (j < i && !names.same_target(j, i, names.context)) ++j;
    first[i] = j;
    verdicts[i] = verdict::write;
    if (j == i) continue;
    // An earlier name of this target that is this very file makes this one
    // a repeat; any other file makes the whole target contested.
    bool repeat = false;
    for (std::size_t k = j; k < i; ++k)
      if (first[k] == j && verdicts[k] != verdict::repeated && same_source(k, i)) repeat = true;
    verdicts[i] = repeat ? verdict::repeated : verdict::contested;
    if (!repeat)
      for (std::size_t k = j; k < i; ++k)
        if (first[k] == j && verdicts[k] == verdict::write) verdicts[k] = verdict::contested;
  }
}

}  // namespace octovuelco::drop
