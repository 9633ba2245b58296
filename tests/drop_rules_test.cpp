// The drop target's rules, which the browser page shares, on any system.
#include "rules/drop_rules.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "oracle.hpp"

namespace octovuelco::drop {
namespace {

std::size_t length(const wchar_t* s) { return std::wcslen(s); }

// For messages: a wide name in ASCII, each other unit as \x{...}.
std::string narrow(const std::wstring& s) {
  std::string out;
  for (const wchar_t c : s)
    out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                 : "\\x{" + std::to_string(static_cast<unsigned>(c)) + "}";
  return out;
}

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
      {L"", false},
      {L"co", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(device_name(c.name, length(c.name)), c.device) << narrow(c.name);
  // The size given ends the name, not a NUL: "conx" cut to three is con.
  EXPECT_TRUE(device_name(L"conx", 3));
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
               {L"\\\\server\\share\\x.\\a.bin", true},
               {L"\\\\server\\share.\\a.bin", true},
               {L"\\\\server\\share\\x\\a.bin", false},
               {L"\\\\.\\C:\\x.\\a.bin", true},
               {L"\\\\?\\UNC\\server\\share\\x.\\a.bin", false},
               {L"\\\\?\\C:\\x.\\a.bin.", false},
               {L"\\??\\C:\\x.\\a.bin.", false}};
  for (const auto& c : cases)
    EXPECT_EQ(trimmed_by_windows(c.name, length(c.name)), c.trimmed) << narrow(c.name);
}

// The target's name: the page and the drop target name each file alike.
TEST(DropRules, TargetNames) {
  const struct {
    const wchar_t* name;
    std::size_t extension_at;
    const wchar_t* target;  // empty: none
  } cases[] = {
      {L"firmware.bin", 8, L"firmware.hex"},
      {L"a.b.c", 3, L"a.b.hex"},
      {L"noext", 5, L"noext.hex"},
      {L"dir.d\\noext", 11, L"dir.d\\noext.hex"},
      {L"dir.d/x.bin", 7, L"dir.d/x.hex"},
      {L".hidden", 7, L".hidden.hex"},
      {L"C:\\d\\.config", 12, L"C:\\d\\.config.hex"},
      {L"..bin", 1, L"..hex"},
      {L"firmware.", 8, L"firmware.hex"},
      {L"año (v2).dat", 8, L"año (v2).hex"},
      {L"firmware.hex", 8, L""},
      {L"FIRMWARE.HEX", 8, L""},
      {L"x.Hex", 1, L""},
      {L"x.hexa", 1, L"x.hex"},
      {L"hex", 3, L"hex.hex"},
      {L".hex", 4, L".hex.hex"},
  };
  for (const auto& c : cases) {
    const std::size_t n = length(c.name);
    EXPECT_EQ(extension_at(c.name, n), c.extension_at) << narrow(c.name);
    EXPECT_EQ(hex_name(c.name, n), *c.target == L'\0') << narrow(c.name);
    wchar_t out[64];
    const std::size_t size = target_name(c.name, n, out, 64);
    EXPECT_EQ(std::wstring(out, size), c.target) << narrow(c.name);
    // Exactly the room it needs, and no unit more.
    if (size > 0) {
      EXPECT_EQ(target_name(c.name, n, out, size), size) << narrow(c.name);
      EXPECT_EQ(target_name(c.name, n, out, size - 1), 0u) << narrow(c.name);
    }
  }
}

TEST(DropRules, SameName) {
  const struct {
    const wchar_t *a, *b;
    bool same;
  } cases[] = {
      {L"a.hex", L"A.HEX", true},   {L"año.hex", L"AÑO.HEX", true},
      {L"été", L"ÉTÉ", true},       {L"\u00FF", L"\u0178", true},
      {L"a.hex", L"a.hex ", false}, {L"\u00F7", L"\u00D7", false},
      {L"a", L"b", false},          {L"", L"", true},
      {L"[", L"{", false},          {L"@", L"`", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_name(c.a, length(c.a), c.b, length(c.b)), c.same)
        << narrow(c.a) << " " << narrow(c.b);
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

// The vector check and its tail: every byte value is taken as a token, and
// one wrong byte anywhere, in any place of a token, is found.
TEST(DropRules, OwnTextAtAnyPlace) {
  const std::string valid = test::printf_tokens(test::pattern_bytes(3 * 4096 + 37));
  ASSERT_TRUE(dump_tokens(valid.data(), valid.size()));
  for (std::size_t n = 0; n <= 200 * token_width; n += token_width)
    ASSERT_TRUE(dump_tokens(valid.data(), n)) << n;
  std::set<std::size_t> places;
  for (std::size_t i = 0; i < 200; ++i) places.insert(i);
  for (std::size_t i = 4000; i < 4200; ++i) places.insert(i);
  for (std::size_t i = valid.size() - 200; i < valid.size(); ++i) places.insert(i);
  std::string text = valid;
  for (const std::size_t at : places) {
    const bool separator = at % token_width == token_width - 1;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const bool fits = separator ? c == ' ' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
      text[at] = c;
      if (dump_tokens(text.data(), text.size()) != fits)
        FAIL() << "byte " << b << " at " << at << " taken as " << (fits ? "wrong" : "right");
    }
    text[at] = valid[at];
  }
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
      {"S1050000FA", content::other},          // count: 5, with 4 bytes after it
      {"S1030000FC\n", content::srecord},      // no data
      {"S20600000000F9\n", content::other},    // count: 6, with 5 bytes after it
      {"S204000000FB\n", content::srecord},    // a 3-byte address
      {"S2030000FC\n", content::other},        // too short for its 3-byte address
      {"S30500000000FA\n", content::srecord},  // a 4-byte address
      {"S304000000FB\n", content::other},      // too short for its 4-byte address
      {"S3050000000000FA\n", content::other},  // count: 5, with 7 bytes after it
      {"S4030000FC\n", content::other},        // no such type
      {"S9030000FD", content::other},          // checksum
      {"S90400FC\n", content::other},          // count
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
    EXPECT_TRUE(pasteable(name, length(name))) << narrow(name);
  for (const wchar_t* name : {L"", L"a$(calc).elf", L"a`b", L"%PATH%.bin", L"a!b", L"a\"b", L"a'b",
                              L"a\u2019b", L"a\u201Cb", L"a&b", L"a;b", L"a^b", L"a|b", L"a\tb"})
    EXPECT_FALSE(pasteable(name, length(name))) << narrow(name);
}

// The advice for each known format, beside the names that already exist.
bool exists_in(const wchar_t* part, std::size_t size, void* context) {
  for (const std::wstring& name : *static_cast<const std::vector<std::wstring>*>(context))
    if (same_name(part, size, name.data(), name.size())) return true;
  return false;
}

TEST(DropRules, Advice) {
  using r = advice::result;
  const std::wstring nine = L"x-imagen-9.bin";
  std::vector<std::wstring> all_x = {L"x.bin", L"x-imagen.bin"};
  for (int k = 2; k <= 9; ++k) all_x.push_back(L"x-imagen-" + std::to_wstring(k) + L".bin");
  const struct {
    content what;
    const wchar_t* name;
    std::vector<std::wstring> existing;
    r said;
    const wchar_t* rename;
    const wchar_t* line;
  } cases[] = {
      {content::elf,
       L"firmware.elf",
       {},
       r::given,
       L"",
       L"objcopy -O binary \"firmware.elf\" \"firmware.bin\""},
      // Beside the user's own image, a name of its own.
      {content::elf,
       L"firmware.elf",
       {L"FIRMWARE.BIN"},
       r::given,
       L"",
       L"objcopy -O binary \"firmware.elf\" \"firmware-imagen.bin\""},
      {content::elf,
       L"firmware.elf",
       {L"firmware.bin", L"firmware-imagen.bin"},
       r::given,
       L"",
       L"objcopy -O binary \"firmware.elf\" \"firmware-imagen-2.bin\""},
      {content::elf,
       L"imagen.bin",
       {},
       r::given,
       L"",
       L"objcopy -O binary \"imagen.bin\" \"imagen-imagen.bin\""},
      {content::intel_hex,
       L"placa.ihex",
       {},
       r::given,
       L"",
       L"objcopy -I ihex -O binary \"placa.ihex\" \"placa.bin\""},
      {content::srecord,
       L"programa.s19",
       {},
       r::given,
       L"",
       L"objcopy -I srec -O binary \"programa.s19\" \"programa.bin\""},
      // A compiler's .hex: first a name that no one takes for a dump.
      {content::intel_hex,
       L"firmware.hex",
       {L"firmware.bin", L"firmware.elf"},
       r::given,
       L"firmware.ihex",
       L"objcopy -I ihex -O binary \"firmware.ihex\" \"firmware-imagen.bin\""},
      {content::intel_hex,
       L"firmware.HEX",
       {L"firmware.ihex"},
       r::given,
       L"firmware-2.ihex",
       L"objcopy -I ihex -O binary \"firmware-2.ihex\" \"firmware.bin\""},
      {content::srecord,
       L"fw.hex",
       {},
       r::given,
       L"fw.srec",
       L"objcopy -I srec -O binary \"fw.srec\" \"fw.bin\""},
      {content::elf,
       L"fw.hex",
       {},
       r::given,
       L"fw.elf",
       L"objcopy -O binary \"fw.elf\" \"fw.bin\""},
      // What a shell or objcopy would read as more than a name.
      {content::elf, L"-v.elf", {}, r::given, L"", L"objcopy -O binary \"./-v.elf\" \"./-v.bin\""},
      {content::elf,
       L"@lista.elf",
       {},
       r::given,
       L"",
       L"objcopy -O binary \"./@lista.elf\" \"./@lista.bin\""},
      {content::elf,
       L"a$(x).elf",
       {},
       r::given,
       L"",
       L"objcopy -O binary \"NOMBRE.elf\" \"NOMBRE.bin\""},
      {content::elf,
       L"a$(x).elf",
       {L"a$(x).bin"},
       r::given,
       L"",
       L"objcopy -O binary \"NOMBRE.elf\" \"NOMBRE-imagen.bin\""},
      {content::elf, L"a.e%f", {}, r::given, L"", L"objcopy -O binary \"NOMBRE\" \"NOMBRE.bin\""},
      {content::intel_hex,
       L"100%.hex",
       {},
       r::given,
       L"100%.ihex",
       L"objcopy -I ihex -O binary \"NOMBRE.ihex\" \"NOMBRE.bin\""},
      {content::elf, L"x.elf", all_x, r::taken, L"", L""},
      {content::dump, L"x.txt", {}, r::none, L"", L""},
      {content::other, L"x.bin", {}, r::none, L"", L""},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> existing = c.existing;
    existing.push_back(c.name);
    wchar_t rename[64], line[128];
    const advice a =
        advise(c.what, c.name, length(c.name), exists_in, &existing, rename, line, 128);
    EXPECT_EQ(a.said, c.said) << narrow(c.name);
    EXPECT_EQ(std::wstring(rename, a.rename_size), c.rename) << narrow(c.name);
    EXPECT_EQ(std::wstring(line, a.line_size), c.line) << narrow(c.name);
  }
  // Names too long for the room: said so, never cut.
  wchar_t rename[16], line[16];
  const wchar_t* name = L"firmware.elf";
  EXPECT_EQ(advise(content::elf, name, length(name), exists_in, &all_x, rename, line, 16).said,
            r::too_long);
}

// Each field of a file's state, changed alone, is a change.
TEST(DropRules, FileStateFieldByField) {
  file_state was;
  was.file.volume = 7;
  was.file.index[0] = 11;
  was.file.index[1] = 13;
  was.size = 1200;
  was.write_time = 133000000000000000u;
  EXPECT_TRUE(unchanged(was, was));
  const struct {
    const char* field;
    void (*change)(file_state&);
  } cases[] = {
      {"volume", [](file_state& s) { s.file.volume ^= 1; }},
      {"index, low", [](file_state& s) { s.file.index[0] ^= 1; }},
      {"index, high", [](file_state& s) { s.file.index[1] ^= std::uint64_t{1} << 63; }},
      {"size", [](file_state& s) { s.size -= 1; }},
      {"size, high bits", [](file_state& s) { s.size += std::uint64_t{1} << 32; }},
      {"write time", [](file_state& s) { s.write_time += 1; }},
  };
  for (const auto& c : cases) {
    file_state now = was;
    c.change(now);
    EXPECT_FALSE(unchanged(was, now)) << c.field;
    EXPECT_FALSE(unchanged(now, was)) << c.field;
  }
}

// Each drop as files (a letter each, the same letter the same file), their
// folders (a digit each: the same volume, another index) and their
// targets' names; the verdicts, in order, with the files' identity and with
// names alone, as the page has them.
struct planned {
  char file, folder;
  const wchar_t* target;
};

struct drop_of {
  std::vector<planned> names;
  std::vector<file_identity> files, folders;
  explicit drop_of(std::vector<planned> n) : names(std::move(n)) {
    for (const planned& p : names) {
      file_identity file, folder;
      file.volume = folder.volume = 1;
      file.index[0] = static_cast<std::uint64_t>(p.file);
      folder.index[0] = static_cast<std::uint64_t>(p.folder);
      files.push_back(file);
      folders.push_back(folder);
    }
  }
  static bool same_target(std::size_t i, std::size_t j, void* context) {
    const auto& d = *static_cast<drop_of*>(context);
    const wchar_t *a = d.names[i].target, *b = d.names[j].target;
    return same_file(d.folders[i], d.folders[j]) && same_name(a, length(a), b, length(b));
  }
  static bool same_source(std::size_t i, std::size_t j, void* context) {
    const auto& d = *static_cast<drop_of*>(context);
    return same_file(d.files[i], d.files[j]);
  }
};

TEST(DropRules, PlanOfADrop) {
  const auto w = verdict::write, r = verdict::repeated, c = verdict::contested;
  const struct {
    const char* what;
    std::vector<planned> names;
    std::vector<verdict> by_identity, by_name;
  } cases[] = {
      {"two targets", {{'a', '1', L"a.hex"}, {'b', '1', L"b.hex"}}, {w, w}, {w, w}},
      {"two files, one target", {{'e', '1', L"fw.hex"}, {'b', '1', L"fw.hex"}}, {c, c}, {c, c}},
      {"in the other order", {{'b', '1', L"fw.hex"}, {'e', '1', L"fw.hex"}}, {c, c}, {c, c}},
      {"case does not count", {{'a', '1', L"A.hex"}, {'d', '1', L"a.HEX"}}, {c, c}, {c, c}},
      {"one folder by two paths", {{'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}}, {c, c}, {c, c}},
      {"two folders", {{'a', '1', L"a.hex"}, {'d', '2', L"a.hex"}}, {w, w}, {w, w}},
      {"one file twice", {{'b', '1', L"b.hex"}, {'b', '1', L"b.hex"}}, {w, r}, {c, c}},
      {"three, the others go ahead",
       {{'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}, {'b', '1', L"b.hex"}},
       {c, c, w},
       {c, c, w}},
      {"a contender repeated",
       {{'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}, {'a', '1', L"a.hex"}, {'x', '1', L"x.hex"}},
       {c, c, r, w},
       {c, c, c, w}},
      {"a third contender",
       {{'a', '1', L"a.hex"}, {'a', '1', L"a.hex"}, {'d', '1', L"a.hex"}},
       {c, r, c},
       {c, c, c}},
      {"one name in two folders, each twice",
       {{'a', '1', L"a.hex"}, {'d', '2', L"a.hex"}, {'a', '1', L"a.hex"}, {'d', '2', L"a.hex"}},
       {w, w, r, r},
       {c, c, c, c}},
  };
  for (const auto& k : cases) {
    drop_of d(k.names);
    for (const bool identity : {true, false}) {
      const drop_names names{drop_of::same_target, identity ? drop_of::same_source : nullptr, &d};
      std::vector<verdict> verdicts(d.names.size());
      std::vector<std::size_t> first(d.names.size());
      plan_drop(d.names.size(), names, verdicts.data(), first.data());
      EXPECT_EQ(verdicts, identity ? k.by_identity : k.by_name)
          << k.what << (identity ? "" : ", by name");
      for (std::size_t i = 0; i < d.names.size(); ++i) {
        std::size_t earliest = 0;
        while (!drop_of::same_target(earliest, i, &d)) ++earliest;
        EXPECT_EQ(first[i], earliest) << k.what << ", name " << i;
      }
    }
  }
}

// A folder is its volume and its index: two folders of one volume are two.
TEST(DropRules, FileIdentityFieldByField) {
  file_identity a;
  a.volume = 3;
  a.index[0] = 5;
  a.index[1] = 8;
  file_identity other_volume = a, other_low = a, other_high = a;
  other_volume.volume = 4;
  other_low.index[0] = 6;
  other_high.index[1] = 9;
  EXPECT_TRUE(same_file(a, a));
  EXPECT_FALSE(same_file(a, other_volume));
  EXPECT_FALSE(same_file(a, other_low));
  EXPECT_FALSE(same_file(a, other_high));
}

}  // namespace
}  // namespace octovuelco::drop
