// octovuelco: writes the contents of one file as hexadecimal text.
#include <cstdio>

#include "compiler.hpp"
#include "stream/dump.hpp"
#include "stream/messages.hpp"

namespace {

// The command takes no option to print it, so the binary names its version
// where strings(1) finds it: "octovuelco VERSION".
OCTOVUELCO_KEEP constexpr char version_tag[] = "octovuelco " OCTOVUELCO_VERSION;

// Dumps the file named path; name is the same name as UTF-8, for messages.
int dump_command(int argc, const octovuelco::path_char* path, const char* name) {
  using octovuelco::dump_status;

  if (argc != 2) {
    octovuelco::print_usage_error();
    return 1;
  }

  dump_status status = octovuelco::dump_file(path, stdout);
  // Text can still be lost when the output is closed.
  if (status == dump_status::ok && !octovuelco::finish_output(stdout))
    status = dump_status::write_failed;
  octovuelco::print_dump_failure(status, name);
  return status == dump_status::ok ? 0 : 1;
}

}  // namespace

#if defined(_WIN32)
// The arguments as typed, in UTF-16: Windows before 10 version 1903 ignores
// the manifest's UTF-8 code page, and its ANSI arguments lose every character
// outside the code page.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return dump_command(argc, L"", "");
  const octovuelco::utf8_name name(argv[1]);
  return dump_command(argc, argv[1], name.c_str());
}
#else
int main(int argc, char** argv) {
  const char* name = argc == 2 ? argv[1] : "";
  return dump_command(argc, name, name);
}
#endif
