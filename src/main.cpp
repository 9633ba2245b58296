// octovuelco: writes the contents of one file as hexadecimal text.
#include <cstdio>

#include "dump.hpp"
#include "messages.hpp"

// The command takes no option to print it, so the binary names its version
// where strings(1) finds it: "octovuelco 1.1.0".
[[gnu::used]] static constexpr char version_tag[] = "octovuelco " OCTOVUELCO_VERSION;

int main(int argc, char** argv) {
  using octovuelco::dump_status;
  using octovuelco::print_message;

  if (argc != 2) {
    print_message(
        {"ERROR: Numero de parametros incorrecto.\n", "USO: octovuelco nombre_fichero\n"});
    return 1;
  }
  const char* name = argv[1];

  dump_status status = octovuelco::dump_file(name, stdout);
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
