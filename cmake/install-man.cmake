# Run at install time for each gzipped page (install-rules.cmake): the page
# names the folder the guides were installed in, which only the install
# knows, in place of @OCTOVUELCO_DOCDIR@. A tree that may be unpacked under
# several prefixes (the release's tarballs: ~/.local or /usr/local) names the
# guide under each, given as OCTOVUELCO_DOC_PREFIXES in the environment.
#   SOURCE, STAGED, DOCDIR (relative to the prefix, or absolute)
file(READ "${SOURCE}" text)
if(NOT "$ENV{OCTOVUELCO_DOC_PREFIXES}" STREQUAL "")
  separate_arguments(prefixes UNIX_COMMAND "$ENV{OCTOVUELCO_DOC_PREFIXES}")
  # mdoc's .Pa and man's .IR, each path in the path's font: "A or B", "A o B".
  foreach(form IN ITEMS "Pa;No or Pa" "IR;\" o \"")
    list(GET form 0 macro)
    list(GET form 1 between)
    list(TRANSFORM prefixes APPEND "/${DOCDIR}\\1" OUTPUT_VARIABLE paths)
    list(JOIN paths " ${between} " alternatives)
    string(REGEX REPLACE "\n\\.${macro} @OCTOVUELCO_DOCDIR@(/[^ \n]*)" "\n.${macro} ${alternatives}"
                         text "${text}")
  endforeach()
endif()
if(IS_ABSOLUTE "${DOCDIR}")
  set(docdir "${DOCDIR}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${DOCDIR}")
endif()
string(REPLACE "@OCTOVUELCO_DOCDIR@" "${docdir}" text "${text}")
file(WRITE "${STAGED}" "${text}")
execute_process(COMMAND gzip -9 -n -f "${STAGED}" COMMAND_ERROR_IS_FATAL ANY)
