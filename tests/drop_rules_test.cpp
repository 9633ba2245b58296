// The drop target's rules about names and its own text, on any system.
#include "windows/drop_rules.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "hexdump.hpp"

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
  } cases[] = {{L"e.bin.", true}, {L"e.bin ", true}, {L"e.bin", false}, {L"x\\.", false},
               {L"x\\..", false}, {L".", false},     {L"a\\b.", true},  {L"", false}};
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

}  // namespace
}  // namespace octovuelco::drop
