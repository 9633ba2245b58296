#include "rules/windows_paths.hpp"

#include <cwchar>

namespace octovuelco {

bool use_long_form(std::size_t typed, std::size_t full) noexcept {
  if (full == 0) return false;
  return typed >= windows_max_path || full + 1 >= windows_max_path;
}

bool verbatim_name(const wchar_t* name) noexcept {
  return name[0] == L'\\' && (name[1] == L'\\' || name[1] == L'?') && name[2] == L'?' &&
         name[3] == L'\\';
}

long_form long_path_prefix(const wchar_t* full) noexcept {
  const auto starts = [full](const wchar_t* s) {
    std::size_t i = 0;
    while (s[i] != L'\0' && full[i] == s[i]) ++i;
    return s[i] == L'\0';
  };
  if (starts(L"\\\\?\\")) return {L"", 0};
  if (starts(L"\\\\.\\")) {
    // \\.\C:\..., \\.\UNC\..., \\.\Volume{...}\...: a path on the device; the
    // full path already has no "." or "..", which \\?\ would not resolve.
    // \\.\COM1 and the like are devices, and stay as they are.
    const bool on_device = std::wcschr(full + 4, L'\\') != nullptr;
    return on_device ? long_form{L"\\\\?\\", 4} : long_form{L"", 0};
  }
  if (starts(L"\\\\")) return {L"\\\\?\\UNC\\", 2};
  return {L"\\\\?\\", 0};
}

}  // namespace octovuelco
