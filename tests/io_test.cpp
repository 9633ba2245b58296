// The form that opens a Windows path at any length, tested on every platform.
#include "stream/io.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rules/windows_paths.hpp"

namespace octovuelco {
namespace {

std::wstring long_path(const std::wstring& full) {
  const long_form form = long_path_prefix(full.c_str());
  return form.prefix + full.substr(form.skip);
}

TEST(LongPath, FullPathsTakeTheirPrefix) {
  const struct {
    const wchar_t* full;
    const wchar_t* want;
  } cases[] = {
      {L"C:\\firmware\\rom.bin", L"\\\\?\\C:\\firmware\\rom.bin"},
      {L"\\\\server\\share\\rom.bin", L"\\\\?\\UNC\\server\\share\\rom.bin"},
      {L"\\\\?\\C:\\firmware\\rom.bin", L"\\\\?\\C:\\firmware\\rom.bin"},
      {L"\\\\?\\UNC\\server\\share\\rom.bin", L"\\\\?\\UNC\\server\\share\\rom.bin"},
      {L"\\\\.\\COM1", L"\\\\.\\COM1"},
      {L"\\\\.\\C:\\firmware\\rom.bin", L"\\\\?\\C:\\firmware\\rom.bin"},
      {L"\\\\.\\UNC\\server\\share\\rom.bin", L"\\\\?\\UNC\\server\\share\\rom.bin"},
      {L"\\\\.\\Volume{0b1e}\\rom.bin", L"\\\\?\\Volume{0b1e}\\rom.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(long_path(c.full), c.want);
}

// Typed in these forms, a name is the file's exact name at any length: made
// full, "file." would open "file", and a \??\ name would be taken for one
// relative to the drive's root.
TEST(LongPath, VerbatimFormsAreTakenAsTyped) {
  const struct {
    const wchar_t* typed;
    bool verbatim;
  } cases[] = {
      {L"\\\\?\\C:\\firmware\\file.", true},
      {L"\\\\?\\UNC\\server\\share\\file ", true},
      {L"\\??\\C:\\firmware\\file.", true},
      {L"\\\\.\\C:\\firmware\\file.", false},
      {L"C:\\firmware\\file.", false},
      {L"\\\\server\\share\\file.", false},
      {L"\\\\?", false},
      {L"\\??", false},
      {L"?\\", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(verbatim_name(c.typed), c.verbatim) << c.typed;
}

// Wine has no length limit, so only this shows which names take the long form.
TEST(LongPath, ChosenWhenTheNameIsTooLongAsTypedOrMadeFull) {
  const struct {
    std::size_t typed, full;
    bool long_form;
  } cases[] = {
      {10, 30, false},  {10, 258, false}, {10, 259, true}, {10, 600, true},
      {259, 259, true}, {260, 30, true},  {300, 0, false}, {258, 258, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(use_long_form(c.typed, c.full), c.long_form)
        << c.typed << " as typed, " << c.full << " made full";
}

}  // namespace
}  // namespace octovuelco
