// The hex dump text: its two fixed forms and the writes that produce them.
// Every encoder, test and document takes the format from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// An encoder of byte tokens. Every kernel writes exactly the scalar's bytes,
// nothing past them, and works in place: in may start at
// out + (token_width - 1) * n, since a token never overtakes input bytes not
// yet loaded. The streaming loop's one buffer rests on this (dump.cpp).
using encode_fn = char* (*)(const unsigned char* in, std::size_t n, char* out) noexcept;

struct kernel {
  const char* name;
  encode_fn encode;
  std::uint32_t needs;  // the CPU features it runs on, as cpu_features() gives them
};

// At most this many kernels are built into one program.
inline constexpr std::size_t max_kernels = 4;

// The features of this CPU and its OS that the kernels need, one bit each.
std::uint32_t cpu_features() noexcept;

// Of the kernels built in, those that a CPU with these features runs, written
// into room, the scalar reference first and the fastest last; returns them.
std::span<const kernel> kernels_for(std::uint32_t features,
                                    std::span<kernel, max_kernels> room) noexcept;

// Every kernel this CPU can run, the scalar reference first, the fastest last.
std::span<const kernel> available_kernels() noexcept;

// The kernel write_tokens uses: the fastest available, chosen at its first call.
const kernel& chosen_kernel() noexcept;

}  // namespace octovuelco
