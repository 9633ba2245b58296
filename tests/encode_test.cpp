#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "format/kernels.hpp"
#include "oracle.hpp"

namespace octovuelco {
namespace {

using test::printf_tokens;

// Z is neither a hex digit nor a space, so a stray token character cannot pass for an untouched
// guard byte.
constexpr char guard = '\x5A';
constexpr std::size_t guard_size = 64;

// Encodes with one kernel into a buffer with guard bytes after the text, and
// checks the returned end and the guard.
std::string encode(const kernel& k, std::string_view bytes) {
  std::string buf(token_width * bytes.size() + guard_size, guard);
  const char* end =
      k.encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buf.data());
  EXPECT_EQ(end, buf.data() + token_width * bytes.size()) << k.name << ", length " << bytes.size();
  EXPECT_EQ(buf.substr(token_width * bytes.size()), std::string(guard_size, guard))
      << k.name << " wrote past its text, length " << bytes.size();
  buf.resize(token_width * bytes.size());
  return buf;
}

TEST(Format, SpelledOutMatchesTheDocumentedText) {
  // The one place where the format is pinned to the documented example.
  std::string text(dump_size(3), '\0');
  const unsigned char bytes[] = {0x00, 0x1A, 0xFF};
  // The header takes 10 characters and the three tokens 9, so dump_size(3) must be 19 for the end
  // to match.
  char* end = write_tokens(bytes, 3, write_header(text.data()));
  EXPECT_EQ(end, text.data() + text.size());
  EXPECT_EQ(text, "@00000000 00 1A FF ");
}

TEST(Encode, KnownBytes) {
  const struct {
    unsigned char byte;
    const char* token;
  } cases[] = {{0x00, "00 "}, {0x0A, "0A "}, {0x0D, "0D "}, {0x1A, "1A "},
               {0x41, "41 "}, {0x7F, "7F "}, {0x80, "80 "}, {0xFF, "FF "}};
  for (const kernel& k : available_kernels()) {
    for (const auto& c : cases) {
      // Alone, and inside a run long enough for the vector paths.
      const std::string one(1, static_cast<char>(c.byte));
      EXPECT_EQ(encode(k, one), c.token) << k.name;
      const std::string run(100, static_cast<char>(c.byte));
      std::string expected;
      for (int i = 0; i < 100; ++i) expected += c.token;
      EXPECT_EQ(encode(k, run), expected) << k.name << ", byte " << int{c.byte};
    }
  }
}

TEST(Encode, EveryByteValueMatchesPrintf) {
  const std::string all = test::all_byte_values();
  for (const kernel& k : available_kernels())
    EXPECT_EQ(encode(k, all), printf_tokens(all)) << k.name;
}

TEST(Encode, EveryKernelMatchesScalarAtEveryLengthAndOffset) {
  // The first kernel is the reference for the rest, so the test stops if it is not the scalar one.
  const kernel& scalar = available_kernels().front();
  ASSERT_STREQ(scalar.name, "scalar");
  std::string names;
  for (const kernel& k : available_kernels()) names += std::string(" ") + k.name;
  std::printf("kernels on this CPU:%s\n", names.c_str());
  // Three spare bytes let the longest run, 600, start at offset 3 and still end inside the source.
  const std::string source = test::pattern_bytes(600 + 3);
  for (const kernel& k : available_kernels()) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      for (std::size_t n = 0; n <= 600; ++n) {
        const std::string_view bytes(source.data() + offset, n);
        const std::string want = encode(scalar, bytes);
        const std::string got = encode(k, bytes);
        if (got != want) {
          ADD_FAILURE() << k.name << " differs from scalar at offset " << offset << ", length " << n
                        << "\ninput:  " << printf_tokens(bytes) << "\nscalar: " << want << "\n"
                        << k.name << ": " << got;
          // Stops at the first mismatch, since one broken kernel could otherwise fail at thousands
          // of lengths.
          return;
        }
      }
    }
  }
}

TEST(Encode, EveryKernelWorksInPlace) {
  // The streaming loop reads each block into the last third of its text.
  const std::string source = test::pattern_bytes(600);
  for (const kernel& k : available_kernels()) {
    for (std::size_t n = 0; n <= 600; ++n) {
      const std::string_view bytes(source.data(), n);
      std::string buf(token_width * n, '\0');
      // Token i fills 3i to 3i+2 and byte i waits at 2n+i, so a token never reaches past its own
      // byte: with n = 4, token 3 fills 9 to 11 and its byte is at 11. A kernel that stores before
      // it loads, or stores beyond its tokens, can spoil input still to be read.
      std::copy(bytes.begin(), bytes.end(), buf.begin() + static_cast<std::ptrdiff_t>(2 * n));
      k.encode(reinterpret_cast<const unsigned char*>(buf.data() + 2 * n), n, buf.data());
      if (buf != printf_tokens(bytes)) {
        ADD_FAILURE() << k.name << " in place, length " << n << "\ninput: " << printf_tokens(bytes)
                      << "\n  got: " << buf;
        return;
      }
    }
  }
}

TEST(Kernels, TheBestThatTheFeaturesAllow) {
  kernel room[max_kernels];
  const std::span<const kernel> built = kernels_for(~std::uint32_t{0}, room);
  const std::vector<kernel> all(built.begin(), built.end());
  ASSERT_STREQ(all.front().name, "scalar");
  const auto place = [&](const kernel& k) {
    return std::find_if(all.begin(), all.end(),
                        [&](const kernel& x) { return x.encode == k.encode; }) -
           all.begin();
  };
  kernel other[max_kernels];
  for (const std::uint32_t features : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    const std::span<const kernel> runs = kernels_for(features, other);
    ASSERT_FALSE(runs.empty());
    EXPECT_STREQ(runs.front().name, "scalar") << "features " << features;
    // None needs a feature that is not there.
    for (const kernel& k : runs)
      EXPECT_EQ(k.needs & features, k.needs) << k.name << " chosen for features " << features;
  }
  // Where the CPU has just the features a kernel needs, that kernel or a
  // better one is chosen, also when it lacks what a slower kernel needs.
  for (const kernel& k : all)
    EXPECT_GE(place(kernels_for(k.needs, other).back()), place(k))
        << k.name << " passed over for " << kernels_for(k.needs, other).back().name;
}

}  // namespace
}  // namespace octovuelco
