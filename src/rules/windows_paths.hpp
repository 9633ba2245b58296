// How Windows takes a path: which forms it opens as typed and which names it
// opens only in the long form. Plain code, so that it is tested on any system.
#pragma once

#include <cstddef>

namespace octovuelco {

// The longest name, terminator included, that Windows opens in the usual
// form where the registry does not allow long paths.
constexpr std::size_t windows_max_path = 260;

// Whether a Windows name is in a form that the open takes exactly as typed,
// at any length: \\?\ (Win32's) or \??\ (the NT object manager's). Its
// trailing dots and spaces are part of the name, and nothing is resolved.
bool verbatim_name(const wchar_t* name) noexcept;

// Whether a Windows name goes to the open in its full path's long form: when
// it is too long for the usual form as typed, or once made full. Lengths are
// in UTF-16 units without the terminator; full is 0 where the full path could
// not be had, and the name then goes as typed.
bool use_long_form(std::size_t typed, std::size_t full) noexcept;

// What makes a full Windows path open at any length: prefix, put in place of
// its first skip characters (\\?\ before C:\..., \\?\UNC\ for \\server\...,
// \\?\ for \\.\ before a path on a device, which only \\?\ lifts the limit of;
// nothing for a device itself, or a path already in the long form).
struct long_form {
  const wchar_t* prefix;
  std::size_t skip;
};
long_form long_path_prefix(const wchar_t* full) noexcept;

}  // namespace octovuelco
