// The drop target's rules about names and its own text, on any system.
#include "rules/drop_rules.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "format/format.hpp"

namespace octovuelco::drop {
namespace {

TEST(DropRules, DeviceNames) {
  const struct {
    const wchar_t* name;
    bool device;
  } cases[] = {
      {L"con", true},
      {L"CON.bin", true},
      {L"C:\\x\\nul.txt", true},
      {L"aux ", true},
      {L"prn.x.y", true},
      {L"com1", true},
      {L"LPT9.bin", true},
      {L"com\u00B9.bin", true},
      {L"com0", false},
      {L"com10", false},
      {L"console.bin", false},
      {L"x\\conn.bin", false},
      {L"c:\\con\\a.bin", false},
      {L"nul:stream", true},
      {L"firmware.bin", false},
  };
  for (const auto& c : cases) EXPECT_EQ(device_name(c.name), c.device) << c.name;
}

TEST(DropRules, NamesWindowsTrims) {
  const struct {
    const wchar_t* name;
    bool trimmed;
  } cases[] = {{L"e.bin.", true},
               {L"e.bin ", true},
               {L"e.bin", false},
               {L"x\\.", false},
               {L"x\\..", false},
               {L".", false},
               {L"a\\b.", true},
               {L"", false},
               {L"C:\\d\\x.\\a.bin", true},
               {L"C:\\d\\x \\a.bin", true},
               {L"C:/d/x./a.bin", true},
               {L"C:\\d\\.\\x\\..\\a.bin", false},
               {L"C:\\d.e\\a.bin", false},
               {L"\\\\?\\C:\\x.\\a.bin.", false}};
  for (const auto& c : cases) EXPECT_EQ(trimmed_by_windows(c.name), c.trimmed) << c.name;
}

TEST(DropRules, Extensions) {
  const struct {
    const wchar_t* name;
    std::size_t at;
  } cases[] = {{L"firmware.bin", 8},  {L"a.b.c", 3},       {L"noext", 5},
               {L"dir.d\\noext", 11}, {L"dir.d/x.hex", 7}, {L".hidden", 0}};
  for (const auto& c : cases) EXPECT_EQ(extension_at(c.name, std::wcslen(c.name)), c.at) << c.name;
}

TEST(DropRules, OwnText) {
  EXPECT_TRUE(dump_size(header_text.size()));
  EXPECT_TRUE(dump_size(header_text.size() + 3 * token_width));
  EXPECT_FALSE(dump_size(header_text.size() - 1));
  EXPECT_FALSE(dump_size(header_text.size() + 1));
  const struct {
    std::string text;
    bool dump;
  } cases[] = {{"00 1A FF ", true}, {"", true},     {"de AD ", false}, {"00 1A FF", false},
               {"00,1A ", false},   {"0G ", false}, {"00\n", false},   {":10 ", false}};
  for (const auto& c : cases)
    EXPECT_EQ(dump_tokens(c.text.data(), c.text.size()), c.dump) << c.text;
}

TEST(DropRules, KnownFormats) {
  const std::string elf =
      "\x7f"
      "ELF\x02\x01\x01";
  const struct {
    std::string head;
    content is;
  } cases[] = {
      {elf, content::elf},
      {"\x7f"
       "EL",
       content::other},
      {":020000040000FA\r\n:0400000001020304F2\r\n", content::intel_hex},
      {":00000001FF", content::intel_hex},
      {":00000001ff\n", content::intel_hex},
      {":00000001FE\n", content::other},   // checksum
      {":01000001FF\n", content::other},   // length
      {":00000009F7\n", content::other},   // no such record type
      {":0000001FF\n", content::other},    // odd digits
      {": 00000001FF\n", content::other},  // not a digit
      {"S00F000068656C6C6F202020202000003C\r\nS9030000FC\r\n", content::srecord},
      {"S9030000FC", content::srecord},
      {"S9030000FD", content::other},  // checksum
      {"S90400FC\n", content::other},  // count
      {"SX030000FC\n", content::other},
      {std::string(header_text) + "00 1A FF ", content::dump},
      {std::string(header_text), content::dump},
      {std::string(header_text) + "00 1A F", content::dump},  // as far as was read
      {std::string(header_text) + "00 1a ", content::other},
      {"@00000000\n00 1A\n", content::other},
      {"", content::other},
      {"firmware", content::other},
      {std::string("\0\0\0\0", 4), content::other},
  };
  for (const auto& c : cases) EXPECT_EQ(recognise(c.head.data(), c.head.size()), c.is) << c.head;
}

TEST(DropRules, NamesToPaste) {
  for (const wchar_t* name : {L"firmware.elf", L"año (v2) #3.bin", L"x_y-z+[1]{2}@~,=.hex"})
    EXPECT_TRUE(pasteable(name)) << name;
  for (const wchar_t* name : {L"", L"a$(calc).elf", L"a`b", L"%PATH%.bin", L"a!b", L"a\"b", L"a'b",
                              L"a\u2019b", L"a\u201Cb", L"a&b", L"a;b", L"a^b", L"a|b"})
    EXPECT_FALSE(pasteable(name)) << name;
}

bool same_ascii_part(const wchar_t* a, const wchar_t* b) {
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (; *a != L'\0' && *b != L'\0'; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// Each drop as files (a letter each, the same letter the same file), their
// folders (a digit each) and their targets' names; the verdicts, in order.
TEST(DropRules, PlanOfADrop) {
  struct name {
    char file, folder;
    const wchar_t* target;
  };
  const auto w = verdict::write, r = verdict::repeated, c = verdict::contested;
  const struct {
    const char* what;
    std::vector<name> names;
    std::vector<verdict> verdicts;
  } cases[] = {
      {"two targets", {{'a', '1', L"a.hex"}, {'b', '1', L"b.hex"}}, {w, w}},
      {"two files, one target", {{'e', '1', L"fw.hex"}, {'b', '1', L"fw.hex"}}, {c, c}},
      {"in the other order", {{'b', '1', L"fw.hex"}, {'e', '1', L"fw.hex"}}, {c, c}},
      {"case does not count", {{'a', '1', L"A.hex"}, {'d', '1', L"a.HEX"}}, {c, c}},
      {"one folder by two paths", {{'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}}, {c, c}},
      {"two folders", {{'a', '1', L"a.hex"}, {'d', '2', L"a.hex"}}, {w, w}},
      {"one file twice", {{'b', '1', L"b.hex"}, {'b', '1', L"b.hex"}}, {w, r}},
      {"three, the others go ahead",
       {{'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}, {'b', '1', L"b.hex"}},
       {c, c, w}},
      {"a contender repeated",
       {{'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}, {'a', '1', L"a.hex"}, {'x', '1', L"x.hex"}},
       {c, c, r, w}},
      {"a third contender",
       {{'a', '1', L"a.hex"}, {'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}},
       {c, r, c}},
  };
  for (const auto& k : cases) {
    std::vector<drop_name> names;
    for (const name& n : k.names) {
      drop_name d;
      d.source.index[0] = static_cast<std::uint64_t>(n.file);
      d.folder.index[0] = static_cast<std::uint64_t>(n.folder);
      d.target_part = n.target;
      names.push_back(d);
    }
    std::vector<verdict> verdicts(names.size());
    std::vector<std::size_t> first(names.size());
    plan_drop(names, same_ascii_part, verdicts, first);
    EXPECT_EQ(verdicts, k.verdicts) << k.what;
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(first[i], same_ascii_part(names[0].target_part, names[i].target_part) &&
                                  names[0].folder == names[i].folder
                              ? 0u
                              : i)
          << k.what << ", name " << i;
  }
}

}  // namespace
}  // namespace octovuelco::drop
