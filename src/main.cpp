// octovuelco: writes the contents of one file as hexadecimal text.
#include <cstdio>
#include <cstdlib>

#include "compiler.hpp"
#include "dump.hpp"
#include "messages.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The command takes no option to print it, so the binary names its version
// where strings(1) finds it: "octovuelco VERSION".
OCTOVUELCO_KEEP constexpr char version_tag[] = "octovuelco " OCTOVUELCO_VERSION;

// Dumps the file named path; name is the same name as UTF-8, for messages.
int dump_command(int argc, const octovuelco::path_char* path, const char* name) {
  using octovuelco::dump_status;
  using octovuelco::print_message;

  if (argc != 2) {
    print_message(
        {"ERROR: Numero de parametros incorrecto.\n", "USO: octovuelco nombre_fichero\n"});
    return 1;
  }

  dump_status status = octovuelco::dump_file(path, stdout);
  // Text can still be lost when the output is closed.
  if (status == dump_status::ok && !octovuelco::finish_output(stdout))
    status = dump_status::write_failed;

  // The name is only ever data in a message, never its format.
  switch (status) {
    case dump_status::ok:
      return 0;
    case dump_status::open_failed:
      print_message({"ERROR: No se ha podido abrir el fichero '", name, "'\n"});
      return 1;
    case dump_status::input_is_output:
      print_message({"ERROR: El fichero '", name, "' es tambien la salida estandar\n"});
      return 1;
    case dump_status::read_failed:
      print_message({"ERROR: No se ha podido leer el fichero '", name, "'\n"});
      return 1;
    case dump_status::write_failed:
      print_message({"ERROR: No se ha podido escribir en la salida estandar\n"});
      return 1;
  }
  return 1;
}

}  // namespace

#if defined(_WIN32)
// The arguments as typed, in UTF-16: Windows before 10 version 1903 ignores
// the manifest's UTF-8 code page, and its ANSI arguments lose every character
// outside the code page.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return dump_command(argc, L"", "");
  const int n = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
  char* name = n > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(n))) : nullptr;
  const bool shown = name != nullptr &&
                     WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, name, n, nullptr, nullptr) == n;
  const int status = dump_command(argc, argv[1], shown ? name : "?");
  std::free(name);
  return status;
}
#else
int main(int argc, char** argv) {
  const char* name = argc == 2 ? argv[1] : "";
  return dump_command(argc, name, name);
}
#endif
