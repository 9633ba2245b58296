// octovuelco-hex as Explorer starts it: the files dropped on it, or sent to it,
// each given by its full path and quoted only when it holds a space.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "process.hpp"

namespace octovuelco {
namespace {

namespace fs = std::filesystem;
using test::printf_dump;
using test::run_result;

const std::string wait_line = "Pulse una tecla para cerrar esta ventana.\n";
const std::string usage =
    "octovuelco-hex escribe cada archivo que recibe en hexadecimal, en un archivo .hex a su "
    "lado: firmware.bin en firmware.hex.\n"
    "USO: arrastre archivos sobre octovuelco-hex.exe en el Explorador de archivos, o envíelos "
    "con su entrada del menú «Enviar a».\n";

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return {s.begin(), s.end()};
}
fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string written(const fs::path& hex) { return "Escrito '" + utf8(hex) + "'\n"; }
std::string open_error(const fs::path& p) {
  return "ERROR: No se ha podido abrir el fichero '" + utf8(p) + "'\n";
}
std::string already_hex(const fs::path& p) {
  return "ERROR: El archivo '" + utf8(p) + "' ya es un .hex y no se convierte de nuevo\n";
}
std::string not_a_dump(const fs::path& hex) {
  return "ERROR: '" + utf8(hex) +
         "' ya existe y no es un volcado de octovuelco, así que no se sustituye. Si quiere uno "
         "nuevo, cámbiele el nombre o muévalo a otra carpeta\n";
}
std::string contested(const fs::path& hex, const std::vector<fs::path>& sources) {
  std::string said =
      "ERROR: No se escribe '" + utf8(hex) + "': sería el .hex de varios archivos a la vez:\n";
  for (const fs::path& source : sources) said += "  '" + utf8(source) + "'\n";
  return said + "Arrastre solo el que quiera convertir, o cambie el nombre de los demás\n";
}
std::string trimmed(const fs::path& p) {
  return "ERROR: '" + utf8(p) +
         "' termina en punto o en espacio, o una de sus carpetas, y Windows abriría otro archivo "
         "con ese nombre: cámbielo\n";
}
std::string cannot_write(const fs::path& hex, const std::string& why) {
  return "ERROR: No se ha podido escribir el archivo '" + utf8(hex) + "': " + why + "\n";
}

// What is plainly not a memory image is named, with the line that makes
// the image.
std::string named_elf(const fs::path& p, const std::string& line) {
  return "ERROR: '" + utf8(p) +
         "' es un programa ELF, no la imagen de una memoria, y no se convierte. Saque la imagen "
         "con el objcopy de su compilador (arm-none-eabi-objcopy, riscv64-unknown-elf-objcopy...), "
         "en la carpeta del archivo, y arrastre el .bin:\n  " +
         line + "\n";
}
std::string named_text(const fs::path& p, const std::string& what, const std::string& line) {
  return "ERROR: '" + utf8(p) + "' es un archivo " + what +
         ", no la imagen de una memoria, y no se convierte. Saque la imagen con objcopy, en la "
         "carpeta del archivo, y arrastre el .bin:\n  " +
         line + "\n";
}
// Another tool's .hex: named, with the name to give it before the line.
std::string named_hex(const fs::path& p, const std::string& what, const std::string& rename,
                      const std::string& line) {
  return "ERROR: '" + utf8(p) + "' es un archivo " + what +
         ", no un volcado de octovuelco ni la imagen de una memoria, y no se convierte. Cámbiele "
         "el nombre a '" +
         rename +
         "', saque la imagen con objcopy, en la carpeta del archivo, y arrastre el .bin:\n  " +
         line + "\n";
}
std::string named_dump(const fs::path& p) {
  return "ERROR: '" + utf8(p) + "' ya es un volcado de octovuelco y no se convierte de nuevo\n";
}

const std::size_t header_size = printf_dump("").size();

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Explorer's command line: the program quoted, then each file's full path,
// quoted only when it holds a space.
std::wstring explorer_line(const std::wstring& program, const std::vector<fs::path>& files) {
  std::wstring line = program;
  for (const fs::path& f : files) {
    const std::wstring name = f.wstring();
    line += name.find(L' ') == std::wstring::npos ? L" " + name : L" \"" + name + L"\"";
  }
  return line;
}

const std::wstring drop_target = test::windows_path(OCTOVUELCO_HEX_EXE);

class DropTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::absolute(fs::path(::testing::TempDir()) /
                        (std::string("octovuelco-hex-") + info->name()));
    dir_.make_preferred();
    remove_tree(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { remove_tree(dir_); }

  // Every name under dir, folders after what they hold, through Windows' own
  // calls in the \\?\ form: mingw's filesystem cannot walk names past 260
  // characters.
  static void walk(const std::wstring& dir,
                   const std::function<void(const std::wstring&, bool)>& f) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (folder) walk(dir + L"\\" + name, f);
      f(dir + L"\\" + name, folder);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  static void remove_tree(const fs::path& dir) {
    const std::wstring verbatim = L"\\\\?\\" + dir.wstring();
    walk(verbatim, [](const std::wstring& p, bool folder) {
      folder ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
    });
    RemoveDirectoryW(verbatim.c_str());
  }

  // dir_/name, name in UTF-8 with / between folders, as Windows writes it.
  fs::path at(const std::string& name) const { return (dir_ / from_utf8(name)).make_preferred(); }

  // Creates dir_/name (folders made as needed) holding bytes.
  fs::path make(const std::string& name, const std::string& bytes) {
    const fs::path p = at(name);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // Drops files on the drop target.
  run_result drop(const std::vector<fs::path>& files) {
    return start(drop_target, explorer_line(L"\"" + drop_target + L"\"", files), {});
  }

  // Starts line and prints what a reader of the log would have seen: the
  // command line, the window, the status, the folder after.
  run_result start(const std::wstring& application, const std::wstring& line,
                   const std::string& cwd, const std::function<void()>& meanwhile = {}) {
    const run_result r = test::run_command_line(application, line, cwd, meanwhile);
    std::string shown = utf8(fs::path(line));
    if (shown.size() > 4000)
      shown = shown.substr(0, 4000) + "... (" + std::to_string(line.size()) + " characters)";
    std::cout << "> " << shown << "\n  the window shows:\n";
    std::size_t lines = 0;
    for (std::size_t at = 0, end; at < r.err.size(); at = end + 1, ++lines) {
      end = r.err.find('\n', at);
      if (lines < 30) std::cout << "    " << r.err.substr(at, end - at) << "\n";
    }
    if (lines > 30) std::cout << "    ... " << lines << " lines in all\n";
    std::cout << "  status " << r.status << "\n  " << utf8(dir_) << " after:";
    const std::vector<std::string> names = listing();
    for (std::size_t i = 0; i < names.size() && i < 40; ++i)
      std::cout << (i % 4 == 0 ? "\n    " : "  ") << names[i];
    if (names.size() > 40) std::cout << "\n    ... " << names.size() << " names in all";
    std::cout << "\n\n";
    return r;
  }

  // Every name under dir_, relative to it, to show that a run left nothing else.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    const std::wstring verbatim = L"\\\\?\\" + dir_.wstring();
    walk(verbatim, [&](const std::wstring& p, bool) {
      names.push_back(utf8(fs::path(p.substr(verbatim.size() + 1))));
    });
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// The command's own dump, to hold each .hex against.
std::string octovuelco_dump(const fs::path& file) {
  const test::run_result r = test::run_command(OCTOVUELCO_EXE, {utf8(file)});
  EXPECT_EQ(r.status, 0) << utf8(file);
  return r.out;
}

TEST_F(DropTarget, EveryNameExplorerCanPassIsWrittenBeside) {
  struct named {
    std::string source, target;
  };
  std::vector<named> cases = {
      {"firmware.bin", "firmware.hex"},
      {"sin extension", "sin extension.hex"},
      {"fw.v2.bin", "fw.v2.hex"},
      {"v1.2/rom", "v1.2/rom.hex"},
      {"x%PATH%y.bin", "x%PATH%y.hex"},
      {"año.bin", "año.hex"},
      {"canción é á ñ.dat", "canción é á ñ.hex"},
  };
  // cmd would split, expand or drop each of these, bare or inside quotes.
  for (const char c : std::string("&%^!();,=")) {
    cases.push_back({std::string("a") + c + "b.bin", std::string("a") + c + "b.hex"});
    cases.push_back({std::string("a ") + c + " b.bin", std::string("a ") + c + " b.hex"});
  }
  std::vector<fs::path> files;
  std::string said;
  for (const named& c : cases) {
    files.push_back(make(c.source, c.source + std::string("\0\xff", 2)));
    said += written(at(c.target));
  }
  const run_result r = drop(files);
  EXPECT_EQ(r.err, said);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path target = at(cases[i].target);
    EXPECT_EQ(contents(target), octovuelco_dump(files[i])) << cases[i].source;
  }
  for (const std::string& name : listing()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(DropTarget, LongNameIsWritten) {
  // Past the 260 characters Windows once allowed a whole name.
  std::vector<fs::path> dirs = {dir_};
  for (char c = 'a'; c < 'f'; ++c) dirs.push_back(dirs.back() / std::string(60, c));
  fs::create_directories(dirs.back());
  const fs::path source = dirs.back() / "con espacio.bin";
  const fs::path target = dirs.back() / "con espacio.hex";
  std::ofstream(source, std::ios::binary) << "long";
  ASSERT_GT(source.wstring().size(), 300u);
  const run_result r = drop({source});
  EXPECT_EQ(r.err, written(target));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(contents(target), printf_dump("long"));
}

// Explorer may pass a name in its 8.3 form: the .hex still takes the long name.
TEST_F(DropTarget, ShortNameGivesTheLongName) {
  const fs::path source = make("firmware de la placa.binario", "corto");
  std::wstring short_name(MAX_PATH, L'\0');
  short_name.resize(GetShortPathNameW(source.c_str(), short_name.data(), MAX_PATH));
  if (short_name.empty() || short_name == source.wstring())
    GTEST_SKIP() << "no 8.3 names on this file system";
  const run_result r = drop({fs::path(short_name)});
  EXPECT_EQ(r.err, written(at("firmware de la placa.hex"))) << utf8(fs::path(short_name));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(contents(at("firmware de la placa.hex")), printf_dump("corto"));
}

TEST_F(DropTarget, AsManyFilesAsOneCommandLineHolds) {
  // Explorer's limit is CreateProcess's: 32767 characters with the terminator.
  std::vector<fs::path> files;
  std::size_t length = drop_target.size() + 2;  // the quoted program
  for (int i = 0;; ++i) {
    const std::string name = "fichero " + std::to_string(i) + ".bin";
    length += at(name).wstring().size() + 3;  // a space and two quotes
    if (length > 32766) break;
    files.push_back(make(name, std::to_string(i)));
  }
  ASSERT_GT(files.size(), 300u);
  const run_result r = drop(files);
  EXPECT_EQ(r.status, 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    fs::path target = files[i];
    target.replace_extension(".hex");
    ASSERT_EQ(contents(target), printf_dump(std::to_string(i))) << utf8(target);
  }
}

// Each failure: its message, status 1, the window held for a key (in a
// console of its own the program says so, and Wine's has no keys to wait
// for: tests/drop_target_console.sh presses them), and the folder as it was.
TEST_F(DropTarget, FailuresLeaveEverythingAsItWas) {
  make("datos.hex", "older");
  make("DATOS2.HEX", "older");
  fs::create_directories(dir_ / "carpeta.bin");
  make("destino.bin", "x");
  fs::create_directories(dir_ / "destino.hex");
  make("bloqueado.bin", "x");
  make("bloqueado.hex", printf_dump("older"));
  // Another program holds it open, sharing nothing: it cannot be opened.
  HANDLE held = CreateFileW((dir_ / "bloqueado.bin").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const fs::path d = dir_;
  const struct {
    fs::path file;
    std::string message;
  } cases[] = {
      {d / "datos.hex", already_hex(d / "datos.hex")},
      {d / "DATOS2.HEX", already_hex(d / "DATOS2.HEX")},
      {d / "carpeta.bin",
       "ERROR: '" + utf8(d / "carpeta.bin") + "' es una carpeta, no un archivo\n"},
      {d / "no existe.bin", open_error(d / "no existe.bin")},
      {d / "destino.bin", cannot_write(d / "destino.hex", "ya hay una carpeta con ese nombre")},
      {d / "bloqueado.bin", open_error(d / "bloqueado.bin")},
  };
  const std::vector<std::string> before = listing();
  for (const auto& c : cases) {
    const run_result r = drop({c.file});
    EXPECT_EQ(r.err, c.message + wait_line) << utf8(c.file);
    EXPECT_EQ(r.status, 1) << utf8(c.file);
    EXPECT_EQ(listing(), before) << utf8(c.file);
  }
  CloseHandle(held);
  EXPECT_EQ(contents(d / "datos.hex"), "older");
  EXPECT_EQ(contents(d / "DATOS2.HEX"), "older");
  EXPECT_EQ(contents(d / "bloqueado.hex"), printf_dump("older"));
  EXPECT_TRUE(fs::is_directory(d / "destino.hex"));
}

TEST_F(DropTarget, OneFailureAmongFilesStillWritesTheOthers) {
  const fs::path good = make("bueno.bin", "ok");
  const run_result r = drop({dir_ / "falta.bin", good});
  EXPECT_EQ(r.err, open_error(dir_ / "falta.bin") + written(dir_ / "bueno.hex") + wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(contents(dir_ / "bueno.hex"), printf_dump("ok"));
}

TEST_F(DropTarget, WithoutFilesSaysHowAndWaits) {
  const run_result r = drop({});
  EXPECT_EQ(r.err, usage + wait_line);
  EXPECT_EQ(r.status, 1);
}

// "Send to" starts the program from anywhere: here found on PATH, alone in
// its folder, and started in a folder other than the files'.
TEST_F(DropTarget, SendToEntryWorksFromAnotherFolder) {
  const fs::path bin = dir_ / "programas";
  fs::create_directories(bin);
  fs::copy_file(fs::path(drop_target), bin / "octovuelco-hex.exe");
  fs::create_directories(dir_ / "otra carpeta");
  const fs::path one = make("datos de prueba/uno.bin", "1");
  const fs::path two = make("datos de prueba/dos y tres.bin", "23");

  std::wstring path(32767, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  SetEnvironmentVariableW(L"PATH", (bin.wstring() + L";" + path).c_str());
  const run_result r =
      start(L"", explorer_line(L"octovuelco-hex.exe", {one, two}), utf8(dir_ / "otra carpeta"));
  SetEnvironmentVariableW(L"PATH", path.c_str());

  EXPECT_EQ(r.err, written(dir_ / "datos de prueba" / "uno.hex") +
                       written(dir_ / "datos de prueba" / "dos y tres.hex"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(contents(dir_ / "datos de prueba" / "uno.hex"), printf_dump("1"));
  EXPECT_EQ(contents(dir_ / "datos de prueba" / "dos y tres.hex"), printf_dump("23"));
  EXPECT_TRUE(fs::is_empty(dir_ / "otra carpeta"));
}

// Another program's file held open, sharing nothing, until the end of a scope.
class held_open {
 public:
  explicit held_open(const fs::path& p)
      : h_(CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(h_, INVALID_HANDLE_VALUE) << utf8(p);
  }
  ~held_open() { CloseHandle(h_); }
  held_open(const held_open&) = delete;
  held_open& operator=(const held_open&) = delete;

 private:
  HANDLE h_;
};

// The folder where a microcontroller's compiler left its Intel HEX beside the
// binary and the ELF, all three sent at once: nothing of it may be lost.
TEST_F(DropTarget, AnotherToolsHexIsKept) {
  const std::string intel = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
  const fs::path hex = make("firmware.hex", intel);
  const fs::path bin = make("firmware.bin", "BIN"), elf = make("firmware.elf",
                                                               "\x7f"
                                                               "ELF");
  const std::vector<std::string> before = listing();
  const run_result r = drop({bin, elf, hex});
  EXPECT_EQ(r.err, contested(hex, {bin, elf}) +
                       named_hex(hex, "Intel HEX", "firmware.ihex",
                                 "objcopy -I ihex -O binary \"firmware.ihex\" "
                                 "\"firmware-imagen.bin\"") +
                       wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(contents(hex), intel);
  EXPECT_EQ(listing(), before);
}

// Two files of one drop with one target: none is written, whatever their
// order, and the other files go ahead. The same file twice is written once.
TEST_F(DropTarget, AContestedTargetIsWrittenByNone) {
  const fs::path elf = make("firmware.elf",
                            "\x7f"
                            "ELF"),
                 bin = make("firmware.bin", "BIN");
  for (const auto& order : {std::vector{elf, bin}, std::vector{bin, elf}}) {
    const std::vector<std::string> before = listing();
    const run_result r = drop(order);
    EXPECT_EQ(r.err, contested(at("firmware.hex"), order) + wait_line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listing(), before);
  }
  const fs::path a_bin = make("a.bin", "from a.bin"), a_dat = make("a.dat", "from a.dat");
  const fs::path b = make("b.bin", "b");
  make("a.hex", printf_dump("older"));
  const run_result r = drop({a_bin, a_dat, b, b, a_bin});
  EXPECT_EQ(r.err, contested(at("a.hex"), {a_bin, a_dat}) + written(at("b.hex")) + wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(contents(at("a.hex")), printf_dump("older"));
  EXPECT_EQ(contents(at("b.hex")), printf_dump("b"));
}

// One name in two folders is two targets: both are written.
TEST_F(DropTarget, OneNameInTwoFoldersIsWrittenInBoth) {
  const fs::path a = make("placaA/firmware.bin", "A"), b = make("placaB/firmware.bin", "B");
  const run_result r = drop({a, b});
  EXPECT_EQ(r.err, written(at("placaA/firmware.hex")) + written(at("placaB/firmware.hex")));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(contents(at("placaA/firmware.hex")), printf_dump("A"));
  EXPECT_EQ(contents(at("placaB/firmware.hex")), printf_dump("B"));
}

std::string unix_path(const fs::path& p);

// Runs a command of the machine under Wine (ln, for a link Wine cannot make
// itself), and waits until it has ended, 30 s at most. Wine does not pass on
// its status, nor wait for it on its handle: it says it has ended by making
// a file, and the caller looks at what it did.
void unix_command(const std::string& script) {
  static int runs = 0;
  const fs::path done = fs::absolute(fs::path(::testing::TempDir()) /
                                     ("octovuelco-hex-ended-" + std::to_string(++runs)));
  DeleteFileW(done.c_str());
  const std::string line = script + "; touch '" + unix_path(done) + "'";
  std::wstring command = L"Z:\\bin\\sh -c \"" + fs::path(from_utf8(line)).wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::cout << "could not start " << script << ": error " << GetLastError() << "\n";
    return;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  for (int i = 0; i < 6000 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(5);
  DeleteFileW(done.c_str());
}

// The path under Wine of a Windows name, or empty off Wine.
std::string unix_path(const fs::path& p) {
  using to_unix = char*(CDECL*)(const wchar_t*);
  const auto f = reinterpret_cast<to_unix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  char* name = f != nullptr ? f(p.c_str()) : nullptr;
  if (name == nullptr) return {};
  std::string path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

// One folder reached by two paths, a link and a drive letter of its own (as
// subst and a mapped drive give), is one folder: a.bin there and a.dat
// through the other path have one target.
TEST_F(DropTarget, OneFolderByTwoPathsIsOneFolder) {
  const fs::path bin = make("placa/a.bin", "from a.bin");
  make("placa/a.dat", "from a.dat");
  const std::string real = unix_path(at("placa"));
  const char* prefix = std::getenv("WINEPREFIX");
  if (real.empty() || prefix == nullptr) GTEST_SKIP() << "links are made here under Wine only";
  unix_command("ln -s '" + real + "' '" + unix_path(dir_) + "/enlace'");
  // The first drive letter free from Q.
  const DWORD drives = GetLogicalDrives();
  char letter = 'Q';
  while (letter <= 'Y' && (drives & (1u << (letter - 'A'))) != 0) ++letter;
  const std::string device =
      std::string(prefix) + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
  unix_command("ln -s '" + real + "' '" + device + "'");
  struct forget_drive {
    std::string device;
    ~forget_drive() { unix_command("rm -f '" + device + "'"); }
  } forget{device};
  const std::vector<fs::path> others = {
      at("enlace/a.dat"), fs::path(std::wstring(1, static_cast<wchar_t>(letter)) + L":\\a.dat")};
  for (const fs::path& other : others) {
    ASSERT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES) << utf8(other);
    const std::vector<std::string> before = listing();
    const run_result r = drop({bin, other});
    EXPECT_EQ(r.err, contested(at("placa/a.hex"), {bin, other}) + wait_line) << utf8(other);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listing(), before);
  }
}

// A folder whose name ends in a dot is another folder to Windows: x.\a.bin
// would be read, and written, as x\a.bin.
TEST_F(DropTarget, AFolderNameThatWindowsTrims) {
  make("x/a.bin", "PLAIN");
  const std::wstring dotted = L"\\\\?\\" + at("x.").wstring();
  ASSERT_TRUE(CreateDirectoryW(dotted.c_str(), nullptr)) << GetLastError();
  HANDLE h =
      CreateFileW((dotted + L"\\a.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(h, "DOT", 3, &put, nullptr);
  CloseHandle(h);
  const fs::path given = dir_ / L"x." / L"a.bin";
  const std::vector<std::string> before = listing();
  const run_result r = drop({given});
  EXPECT_EQ(r.err, trimmed(given) + wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(listing(), before);
  // On a share too: refused by its name, before any server is asked.
  const fs::path unc = L"\\\\servidor\\compartida\\x.\\a.bin";
  const run_result on_share = drop({unc});
  EXPECT_EQ(on_share.err, trimmed(unc) + wait_line);
  EXPECT_EQ(on_share.status, 1);
}

// What is plainly not a memory image is named, with the line that makes
// the image, and not dumped; the other files go ahead.
TEST_F(DropTarget, KnownFormatsAreNamedNotDumped) {
  const std::string elf_bytes =
      "\x7f"
      "ELF\x02\x01\x01\0\0\0";
  const fs::path elf = make("firmware.elf", elf_bytes),
                 ihex = make("placa.ihex", ":0400000001020304F2\r\n:00000001FF\r\n"),
                 srec = make("programa.s19", "S00F000068656C6C6F202020202000003C\nS9030000FC\n"),
                 renamed = make("imagen.bin", elf_bytes), odd = make("a$(x).elf", elf_bytes),
                 option = make("-v.elf", elf_bytes), beside = make("placa2.elf", elf_bytes),
                 dump = make("volcado.txt", printf_dump("AB")),
                 plain = make("datos.bin", ":no es Intel HEX\n"),
                 // Its checksum holds, its count does not: no S-record.
      count = make("cuenta.s19", "S1050000FA\n");
  // The user's own image, which the line must not name as its output.
  make("placa2.bin", "the user's own image");
  const std::vector<std::string> before = listing();
  const run_result r = drop({elf, ihex, srec, renamed, odd, option, beside, dump, plain, count});
  EXPECT_EQ(
      r.err,
      named_elf(elf, "objcopy -O binary \"firmware.elf\" \"firmware.bin\"") +
          named_text(ihex, "Intel HEX", "objcopy -I ihex -O binary \"placa.ihex\" \"placa.bin\"") +
          named_text(srec, "S-record de Motorola",
                     "objcopy -I srec -O binary \"programa.s19\" \"programa.bin\"") +
          named_elf(renamed, "objcopy -O binary \"imagen.bin\" \"imagen-imagen.bin\"") +
          named_elf(odd, "objcopy -O binary \"NOMBRE.elf\" \"NOMBRE.bin\"") +
          named_elf(option, "objcopy -O binary \"./-v.elf\" \"./-v.bin\"") +
          named_elf(beside, "objcopy -O binary \"placa2.elf\" \"placa2-imagen.bin\"") +
          named_dump(dump) + written(at("datos.hex")) + written(at("cuenta.hex")) + wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(contents(at("cuenta.hex")), printf_dump("S1050000FA\n"));
  std::vector<std::string> after = before;
  after.push_back("datos.hex");
  after.push_back("cuenta.hex");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(listing(), after);
}

// A .hex is never dumped again; what it holds says what it is, so that
// a compiler's Intel HEX is not taken for a finished dump.
TEST_F(DropTarget, AHexIsNamedByWhatItHolds) {
  const std::string intel = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
  const std::string srecord = "S00F000068656C6C6F202020202000003C\r\nS9030000FC\r\n";
  make("firmware.bin", "BIN");
  make("otro.ihex", "taken");
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"firmware.hex", intel,
       named_hex(at("firmware.hex"), "Intel HEX", "firmware.ihex",
                 "objcopy -I ihex -O binary \"firmware.ihex\" \"firmware-imagen.bin\"")},
      {"otro.HEX", intel,
       named_hex(at("otro.HEX"), "Intel HEX", "otro-2.ihex",
                 "objcopy -I ihex -O binary \"otro-2.ihex\" \"otro.bin\"")},
      {"placa.hex", srecord,
       named_hex(at("placa.hex"), "S-record de Motorola", "placa.srec",
                 "objcopy -I srec -O binary \"placa.srec\" \"placa.bin\"")},
      {"volcado.hex", printf_dump("AB"), named_dump(at("volcado.hex"))},
      {"a mano.hex", "@00000000\n41 42\n", already_hex(at("a mano.hex"))},
  };
  for (const auto& c : cases) make(c.name, c.bytes);
  const std::vector<std::string> before = listing();
  for (const auto& c : cases) {
    const run_result r = drop({at(c.name)});
    EXPECT_EQ(r.err, c.message + wait_line) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(listing(), before) << c.name;
    EXPECT_EQ(contents(at(c.name)), c.bytes) << c.name;
  }
}

// A dump it wrote before is its own to replace, long or short.
TEST_F(DropTarget, ItsOwnDumpIsReplacedByANewOne) {
  const std::string large = test::pattern_bytes(10000);
  const fs::path small = make("pequeno.bin", "old"), big = make("grande.bin", large);
  ASSERT_EQ(drop({small, big}).status, 0);
  make("pequeno.bin", "new");
  make("grande.bin", large.substr(1));
  const run_result r = drop({small, big});
  EXPECT_EQ(r.err, written(at("pequeno.hex")) + written(at("grande.hex")));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(contents(at("pequeno.hex")), printf_dump("new"));
  EXPECT_EQ(contents(at("grande.hex")), printf_dump(large.substr(1)));
}

// Whatever stands where the .hex goes and is not a dump this program wrote,
// or cannot be replaced now, stays as it was, and the window says why.
TEST_F(DropTarget, AnythingButItsOwnDumpIsKept) {
  const std::string dump = printf_dump("dump");
  std::string torn_end = printf_dump(test::pattern_bytes(5000));
  torn_end.replace(torn_end.size() - 3, 3, "41\n");
  // Edited by hand far from either end, keeping the size a dump can have.
  const std::string large = printf_dump(test::pattern_bytes(65536));
  const std::size_t middle = header_size + 3 * 0x2000;
  std::string lower_case = large, commented = large;
  lower_case.replace(middle, 12, "de ad be ef ");
  commented.replace(middle, 12, "// cambio\n  ");
  // Past the first MiB, which is checked before anything is written: the
  // rest is checked while the new dump is written, and found before it is
  // kept.
  std::string far_edit = printf_dump(test::pattern_bytes(1 << 20));
  far_edit.replace(header_size + 3 * 700000, 3, "4g ");
  const struct {
    std::string name, existing, message;
  } cases[] = {
      {"intel", ":00000001FF\r\n", not_a_dump(at("intel.hex"))},
      {"a mano", "@00000000\n41 42\n", not_a_dump(at("a mano.hex"))},
      {"minusculas", "@00000000 0a ff ", not_a_dump(at("minusculas.hex"))},
      {"cortado", "@00000000 41 4", not_a_dump(at("cortado.hex"))},
      {"vacio", "", not_a_dump(at("vacio.hex"))},
      {"final roto", torn_end, not_a_dump(at("final roto.hex"))},
      {"editado", lower_case, not_a_dump(at("editado.hex"))},
      {"comentado", commented, not_a_dump(at("comentado.hex"))},
      {"editado lejos", far_edit, not_a_dump(at("editado lejos.hex"))},
      {"solo lectura", dump,
       "ERROR: '" + utf8(at("solo lectura.hex")) +
           "' es de solo lectura y no se sustituye. Si quiere uno nuevo, quítele el atributo "
           "Solo lectura en sus Propiedades\n"},
      {"abierto", dump,
       cannot_write(at("abierto.hex"),
                    "está abierto en otro programa; ciérrelo y vuelva a intentarlo")},
      {"enlace", "datos",
       "ERROR: '" + utf8(at("enlace.bin")) + "' es el mismo archivo que '" +
           utf8(at("enlace.hex")) + "' (un enlace): no se sustituye\n"},
  };
  for (const auto& c : cases) make(c.name + ".hex", c.existing);
  for (const auto& c : cases)
    if (c.name != "enlace") make(c.name + ".bin", "new");
  ASSERT_TRUE(CreateHardLinkW(at("enlace.bin").c_str(), at("enlace.hex").c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesW(at("solo lectura.hex").c_str(), FILE_ATTRIBUTE_READONLY));
  const held_open busy(at("abierto.hex"));
  const std::vector<std::string> before = listing();
  for (const auto& c : cases) {
    const run_result r = drop({at(c.name + ".bin")});
    EXPECT_EQ(r.err, c.message + wait_line) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(listing(), before) << c.name;
  }
  SetFileAttributesW(at("solo lectura.hex").c_str(), FILE_ATTRIBUTE_NORMAL);
  for (const auto& c : cases) {
    if (c.name == "abierto") continue;  // held open: it cannot be read here either
    EXPECT_EQ(contents(at(c.name + ".hex")), c.existing) << c.name;
  }
}

// Names that Windows opens as something else: a device, or another file once
// a trailing dot or space is dropped. Each is refused by the name given.
TEST_F(DropTarget, NamesWindowsWouldOpenAsAnother) {
  const auto make_as_is = [this](const std::string& name) {
    const std::wstring verbatim = L"\\\\?\\" + at(name).wstring();
    HANDLE h = CreateFileW(verbatim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << name << ": error " << GetLastError();
    DWORD put = 0;
    WriteFile(h, name.data(), static_cast<DWORD>(name.size()), &put, nullptr);
    CloseHandle(h);
    return at(name);
  };
  make("e.bin", "the other file");
  const std::string device =
      "' tiene un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, COM1 a "
      "COM9, LPT1 a LPT9): cámbiele el nombre\n";
  std::vector<fs::path> files;
  std::string said;
  for (const std::string name : {"con.bin", "Nul.txt", "COM1.dat", "lpt9", "aux .log"}) {
    files.push_back(make_as_is(name));
    said += "ERROR: '" + utf8(files.back()) + device;
  }
  for (const std::string name : {"e.bin.", "f.bin "}) {
    files.push_back(make_as_is(name));
    said += trimmed(files.back());
  }
  const std::vector<std::string> before = listing();
  const run_result r = drop(files);
  EXPECT_EQ(r.err, said + wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(listing(), before);
}

// A viewer that has the old dump open, sharing reading and writing but not
// its deletion: the dump is written, the move onto it fails, and the
// temporary file goes with the failure.
TEST_F(DropTarget, AFailedReplaceLeavesNothingBehind) {
  const fs::path bin = make("visto.bin", "new");
  const fs::path hex = make("visto.hex", printf_dump("old"));
  HANDLE viewer = CreateFileW(hex.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  const std::vector<std::string> before = listing();
  const run_result r = drop({bin});
  CloseHandle(viewer);
  EXPECT_EQ(r.err, cannot_write(hex, "está en uso o no hay permiso para sustituirlo") + wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(contents(hex), printf_dump("old"));
}

// Another program (a build beside the user) writes the .hex while a large
// dump is being written: the target is judged again when it is replaced.
class WhileDumping : public DropTarget {
 protected:
  // Drops name.bin, large, and runs act once its temporary file is there
  // (with text in it: once the source is being read, when reading); expects
  // that the dump was still being written when act ended.
  run_result drop_and(const fs::path& bin, const std::function<void()>& act, bool reading = false) {
    bool in_time = false;
    const run_result r =
        start(drop_target, explorer_line(L"\"" + drop_target + L"\"", {bin}), {}, [&] {
          const DWORD until = GetTickCount() + 60000;
          while (!temporary_there(reading) && GetTickCount() < until) Sleep(1);
          act();
          in_time = temporary_there();
        });
    EXPECT_TRUE(in_time) << "the dump ended before the other program was done: a larger file";
    return r;
  }
  bool temporary_there(bool written_to = false) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((dir_.wstring() + L"\\octovuelco-*.tmp").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return !written_to || entry.nFileSizeLow > 0 || entry.nFileSizeHigh > 0;
  }
  fs::path large_bin() {
    const fs::path bin = at("firmware.bin");
    HANDLE h = CreateFileW(bin.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = LONGLONG{20} << 20;  // its text within the tests' limit on a file, 64 MiB
    EXPECT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);
    return bin;
  }
  const std::string intel = ":0400000001020304F2\r\n:00000001FF\r\n";
};

TEST_F(WhileDumping, AHexThatAppearsIsKept) {
  const fs::path bin = large_bin();
  const run_result r = drop_and(bin, [&] { make("firmware.hex", intel); });
  EXPECT_EQ(r.err, "ERROR: '" + utf8(at("firmware.hex")) +
                       "' no existía al empezar y otro programa lo ha creado mientras se "
                       "escribía el volcado, así que no se sustituye\n" +
                       wait_line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(contents(at("firmware.hex")), intel);
  EXPECT_EQ(listing(), (std::vector<std::string>{"firmware.bin", "firmware.hex"}));
}

// The old dump is held from its judgement to its replacement: the other
// program is refused (it says so itself), and the new dump replaces the one
// that was judged.
TEST_F(WhileDumping, AnOldDumpIsHeldUntilReplaced) {
  const fs::path bin = large_bin(), hex = make("firmware.hex", printf_dump("old"));
  const fs::path other = make("otro.hex", intel);
  DWORD create = 0, replace = 0, remove = 0;
  const run_result r = drop_and(bin, [&] {
    HANDLE h = CreateFileW(hex.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    create = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    replace =
        MoveFileExW(other.c_str(), hex.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
    remove = DeleteFileW(hex.c_str()) ? 0 : GetLastError();
  });
  EXPECT_NE(create, 0u);
  EXPECT_NE(replace, 0u);
  EXPECT_NE(remove, 0u);
  EXPECT_EQ(r.err, written(hex));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(contents(other), intel);
  EXPECT_EQ(listing(), (std::vector<std::string>{"firmware.bin", "firmware.hex", "otro.hex"}));
  LARGE_INTEGER size{};
  HANDLE h =
      CreateFileW(hex.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileSizeEx(h, &size);
  CloseHandle(h);
  EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), header_size + std::uint64_t{3} * (20 << 20));
}

// A source that another program cuts or writes while it is dumped would give
// a dump of neither its old bytes nor its new: refused, with nothing left.
TEST_F(WhileDumping, ASourceChangedWhileDumpedIsRefused) {
  const struct {
    const char* how;
    void (*change)(HANDLE);
  } cases[] = {
      {"cut to 1,000,000 bytes",
       [](HANDLE h) {
         LARGE_INTEGER at{};
         at.QuadPart = 1000000;
         EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h));
       }},
      {"written in place, its size kept",
       [](HANDLE h) {
         DWORD put = 0;
         EXPECT_TRUE(WriteFile(h, "XXXX", 4, &put, nullptr));
       }},
  };
  for (const auto& c : cases) {
    const fs::path bin = large_bin();
    const run_result r = drop_and(
        bin,
        [&] {
          // As the dump reads it, sharing everything.
          HANDLE h = CreateFileW(bin.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
          EXPECT_NE(h, INVALID_HANDLE_VALUE) << c.how;
          c.change(h);
          CloseHandle(h);
        },
        true);
    EXPECT_EQ(r.err, "ERROR: '" + utf8(bin) +
                         "' ha cambiado mientras se volcaba (otro programa lo estaba escribiendo), "
                         "así que no se escribe su .hex. Vuelva a arrastrarlo cuando ese programa "
                         "haya terminado\n" +
                         wait_line)
        << c.how;
    EXPECT_EQ(r.status, 1) << c.how;
    EXPECT_EQ(listing(), std::vector<std::string>{"firmware.bin"}) << c.how;
    DeleteFileW(bin.c_str());
    DeleteFileW(at("firmware.hex").c_str());
  }
}

// A Linux program, which Windows' sharing does not hold back under Wine,
// started ahead (that takes longer than a small dump) and let act when the
// test says: it waits for a file, runs its script, and makes another.
class linux_act {
 public:
  linux_act(const fs::path& signals, const std::string& script)
      : go_(signals / "go"), done_(signals / "done") {
    const std::string line = "while [ ! -e '" + unix_path(go_) + "' ]; do sleep 0.005; done; " +
                             script + "; touch '" + unix_path(done_) + "'";
    std::wstring command = L"Z:\\bin\\sh -c \"" + from_utf8(line).wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi_);
    EXPECT_TRUE(started_) << line;
  }
  ~linux_act() {
    go();
    if (!started_) return;
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  linux_act(const linux_act&) = delete;
  linux_act& operator=(const linux_act&) = delete;

  // Lets it act and waits until it has, for 10 s at most.
  bool go() {
    if (GetFileAttributesW(go_.c_str()) == INVALID_FILE_ATTRIBUTES) std::ofstream(go_) << "go";
    for (int i = 0; i < 2000 && started_; ++i) {
      if (GetFileAttributesW(done_.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
      Sleep(5);
    }
    return false;
  }

 private:
  fs::path go_, done_;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// The old dump held from its judgement to its replacement cannot be changed
// by a Windows program; a Linux one changes it all the same, in place or by
// a move over it, and the re-check before the move sees it: what it made is
// kept.
TEST_F(WhileDumping, AHeldDumpThatChangesAllTheSameIsKept) {
  if (unix_path(dir_).empty()) GTEST_SKIP() << "a Linux program runs here under Wine only";
  const fs::path signals = fs::path(dir_.wstring() + L"-senales");
  const std::string old_dump = printf_dump("old"), other = printf_dump("other");
  std::string in_place = old_dump;
  in_place.replace(10, 2, "ZZ");
  const struct {
    const char* how;
    std::string script, after;
  } cases[] = {
      {"written in place",
       "printf ZZ | dd of='" + unix_path(at("firmware.hex")) +
           "' bs=1 seek=10 conv=notrunc 2> /dev/null",
       in_place},
      {"moved over it",
       "mv '" + unix_path(signals) + "/otro.hex' '" + unix_path(at("firmware.hex")) + "'", other},
  };
  for (const auto& c : cases) {
    fs::remove_all(signals);
    fs::create_directories(signals);
    std::ofstream(signals / "otro.hex", std::ios::binary) << other;
    const fs::path bin = large_bin(), hex = make("firmware.hex", old_dump);
    bool acted = false;
    run_result r;
    {
      linux_act linux(signals, c.script);
      r = drop_and(bin, [&] { acted = linux.go(); });
    }
    EXPECT_TRUE(acted) << c.how;
    EXPECT_EQ(r.err, "ERROR: '" + utf8(hex) +
                         "' ha cambiado mientras se escribía el volcado, así que no se "
                         "sustituye\n" +
                         wait_line)
        << c.how;
    EXPECT_EQ(r.status, 1) << c.how;
    EXPECT_EQ(contents(hex), c.after) << c.how;
    EXPECT_EQ(listing(), (std::vector<std::string>{"firmware.bin", "firmware.hex"})) << c.how;
    DeleteFileW(bin.c_str());
    DeleteFileW(hex.c_str());
  }
  fs::remove_all(signals);
}

// The dump is on disk before it replaces anything, so that a crash leaves
// no empty .hex: the temporary file is flushed while it still has its name,
// as strace sees it in the program's own process under Wine.
TEST_F(DropTarget, TheDumpIsFlushedBeforeItIsMoved) {
  if (unix_path(dir_).empty()) GTEST_SKIP() << "traced here under Wine only";
  if (GetFileAttributesW(L"Z:\\usr\\bin\\strace") == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no strace (scripts/setup.sh test installs it)";
  const fs::path bin = make("firmware.bin", "flushed");
  const fs::path trace = fs::path(dir_.wstring() + L"-traza");
  struct forget {
    fs::path p;
    ~forget() { DeleteFileW(p.c_str()); }
  } forget_trace{trace};
  // -y names each descriptor's file as it is at the call.
  unix_command("strace -f -y -e trace=fsync,fdatasync -o '" + unix_path(trace) + "' wine '" +
               unix_path(fs::path(drop_target)) + "' '" + utf8(bin) + "' > /dev/null 2>&1");
  EXPECT_EQ(contents(at("firmware.hex")), printf_dump("flushed"));
  std::vector<std::string> calls, of_temporary;
  std::ifstream in(trace);
  for (std::string call; std::getline(in, call);) {
    if (call.find("fsync(") == std::string::npos && call.find("fdatasync(") == std::string::npos)
      continue;
    calls.push_back(call);
    if (call.find(".tmp>") != std::string::npos && call.find("octovuelco-") != std::string::npos &&
        call.find(" = 0") != std::string::npos)
      of_temporary.push_back(call);
  }
  ASSERT_FALSE(calls.empty() && contents(trace).empty()) << "strace wrote nothing: can it trace?";
  EXPECT_EQ(of_temporary.size(), 1u) << "the calls traced:\n" << contents(trace);
}

// Started from cmd, a script or PowerShell, the console is theirs: a failure
// returns at once with its status, and the script goes on.
TEST_F(DropTarget, FromCmdAFailureDoesNotWait) {
  const fs::path missing = at("falta.bin");
  const run_result r =
      start(L"", L"cmd /c " + drop_target + L" " + missing.wstring() + L" & echo siguiente", {});
  EXPECT_EQ(r.err, open_error(missing));
  EXPECT_EQ(r.out, "siguiente\r\n");
}

}  // namespace
}  // namespace octovuelco
