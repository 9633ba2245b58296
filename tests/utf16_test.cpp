// The conversion that lets a Windows console show a message's UTF-8 as typed.
#include "rules/utf16.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace octovuelco {
namespace {

std::u16string convert(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  out.resize(utf8_to_utf16(s.data(), s.size(), out.data()));
  return out;
}

std::string hex_units(const std::u16string& s) {
  std::string text;
  char unit[8];
  for (const char16_t c : s) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    text += unit;
  }
  return text;
}

TEST(Utf8ToUtf16, ConvertsOrReplacesEachSequence) {
  const struct {
    const char* what;
    std::string_view in;
    std::u16string want;
    bool valid;
  } cases[] = {
      {"empty", "", u"", true},
      {"ASCII", "ERROR: 'a b%s'\n", u"ERROR: 'a b%s'\n", true},
      {"accents",
       "no est\xC3\xA1 \xC3\xB1"
       "and\xC3\xBA.bin",
       u"no está ñandú.bin", true},
      {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC.bin", u"日本.bin", true},
      {"outside the BMP", "\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
      {"Latin-1 byte",
       "a\xF1"
       "b",
       u"a\uFFFDb", false},
      {"cut short at the end", "a\xE6\x97", u"a\uFFFD", false},
      {"cut short inside",
       "\xE6\x97"
       "a",
       u"\uFFFDa", false},
      {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD", false},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong, three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
      {"overlong, three bytes, highest", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD", false},
      {"overlong, four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"lowest three bytes", "\xE0\xA0\x80", u"\u0800", true},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
  };
  for (const auto& c : cases) {
    const std::u16string got = convert(c.in);
    EXPECT_EQ(hex_units(got), hex_units(c.want)) << c.what;
#if defined(_WIN32)
    // Where the input is valid, the same as the system's own conversion.
    if (c.valid && !c.in.empty()) {
      std::wstring system(c.in.size(), L'\0');
      system.resize(static_cast<std::size_t>(MultiByteToWideChar(
          CP_UTF8, MB_ERR_INVALID_CHARS, c.in.data(), static_cast<int>(c.in.size()), system.data(),
          static_cast<int>(system.size()))));
      EXPECT_EQ(hex_units(got), hex_units(std::u16string(system.begin(), system.end()))) << c.what;
    }
#endif
  }
}

}  // namespace
}  // namespace octovuelco
