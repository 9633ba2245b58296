// The hex dump text: its two fixed forms and the writes that produce them.
// Every encoder, test and document takes the format from here; the kernels
// that write the tokens are listed in kernels.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace octovuelco {

// Written once, first, whatever the size of the file.
inline constexpr std::string_view header_text = "@00000000 ";

// One token per input byte, as printf renders it with this form.
inline constexpr char token_form[] = "%02X ";

// The same form, spelt out for the encoders.
inline constexpr std::string_view hex_digits = "0123456789ABCDEF";
inline constexpr char token_separator = ' ';
inline constexpr std::size_t token_width = 3;

static_assert(std::string_view(token_form) == "%02X ", "upper-case digits, then the separator");
static_assert(token_form[4] == token_separator && hex_digits.size() == 16);

// Length of the whole text for an input of n bytes.
constexpr std::uint64_t dump_size(std::uint64_t n) noexcept {
  return header_text.size() + token_width * n;
}

// Writes the header at out and returns the end of what it wrote.
char* write_header(char* out) noexcept;

// Writes the tokens of in[0, n) at out (token_width * n chars) with the fastest
// kernel this CPU runs, and returns the end of what it wrote. In place as below.
char* write_tokens(const unsigned char* in, std::size_t n, char* out) noexcept;

}  // namespace octovuelco
