// The form that opens a Windows path at any length, tested on every platform.
#include "io.hpp"

#include <gtest/gtest.h>

#include <string>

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
  };
  for (const auto& c : cases) EXPECT_EQ(long_path(c.full), c.want);
}

}  // namespace
}  // namespace octovuelco
