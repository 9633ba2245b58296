// octovuelco: writes the contents of one file as hexadecimal text.
#include <cstdio>

#include "dump.hpp"

// The command takes no option to print it, so the binary names its version
// where strings(1) finds it: "octovuelco 1.1.0".
[[gnu::used]] static constexpr char version_tag[] = "octovuelco " OCTOVUELCO_VERSION;

int main(int argc, char** argv) {
  using octovuelco::dump_status;

  if (argc != 2) {
    std::fputs("ERROR: Numero de parametros incorrecto.\n", stderr);
    std::fputs("USO: octovuelco nombre_fichero\n", stderr);
    return 1;
  }
  const char* name = argv[1];

  dump_status status = octovuelco::dump_file(name, stdout);
  // Text can still be lost when the output is flushed and closed.
  if (status == dump_status::ok && !octovuelco::finish_output(stdout))
    status = dump_status::write_failed;

  switch (status) {
    case dump_status::ok:
      return 0;
    case dump_status::open_failed:
      std::fprintf(stderr, "ERROR: No se ha podido abrir el fichero '%s'\n", name);
      return 1;
    case dump_status::input_is_output:
      std::fprintf(stderr, "ERROR: El fichero '%s' es tambien la salida estandar\n", name);
      return 1;
    case dump_status::read_failed:
      std::fprintf(stderr, "ERROR: No se ha podido leer el fichero '%s'\n", name);
      return 1;
    case dump_status::write_failed:
      std::fputs("ERROR: No se ha podido escribir en la salida estandar\n", stderr);
      return 1;
  }
  return 1;
}
