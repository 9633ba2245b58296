include(GNUInstallDirs)

if(WIN32)
  # The zip holds the program and its documents side by side, as Windows
  # text: a Windows preamble, then the man page, in Spanish and in English.
  install(TARGETS octovuelco RUNTIME DESTINATION .)
  find_program(MANDOC mandoc REQUIRED)
  set(texts)
  foreach(text LEEME.txt:octovuelco.es.1 README.txt:octovuelco.1 LICENSE.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 name)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/zip/${name})
    if(name STREQUAL "LICENSE.txt")
      set(sources ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
    else()
      list(GET text 1 page)
      configure_file(packaging/windows/${name}.in ${CMAKE_CURRENT_BINARY_DIR}/preamble/${name} @ONLY)
      set(sources ${CMAKE_CURRENT_BINARY_DIR}/preamble/${name} ${OCTOVUELCO_MAN_DIR}/${page})
    endif()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/zip
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/windows-text.sh ${out} ${sources}
      DEPENDS ${sources} scripts/windows-text.sh
      VERBATIM)
    list(APPEND texts ${out})
  endforeach()
  add_custom_target(windows_texts ALL DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)
  return()
endif()

install(TARGETS octovuelco RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -n: no name or time in the header, so the same page gives the same bytes.
function(install_gzipped source destination name)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/gz/${destination}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gz/${destination}
    COMMAND sh -c "gzip -9 -n -c '${source}' > '${gz}'"
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${gz} DESTINATION ${destination})
  set_property(GLOBAL APPEND PROPERTY octovuelco_gzipped ${gz})
endfunction()

# Man pages as Debian ships them; English is found in every locale, Spanish
# under es.
install_gzipped(${OCTOVUELCO_MAN_DIR}/octovuelco.1 ${CMAKE_INSTALL_MANDIR}/man1 octovuelco.1)
install_gzipped(${OCTOVUELCO_MAN_DIR}/octovuelco.es.1 ${CMAKE_INSTALL_MANDIR}/es/man1
                octovuelco.1)

# The documents where Debian policy wants them: the licence as a
# machine-readable copyright file, NEWS.md as the changelog.
file(READ LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(OCTOVUELCO_LICENSE_TEXT " ${licence}")
configure_file(packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/news-to-changelog.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md "${OCTOVUELCO_CONTACT}" > ${changelog}
  DEPENDS NEWS.md scripts/news-to-changelog.sh
  VERBATIM)
install_gzipped(${changelog} ${CMAKE_INSTALL_DOCDIR} changelog)
install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

get_property(gzipped GLOBAL PROPERTY octovuelco_gzipped)
add_custom_target(compressed_docs ALL DEPENDS ${gzipped})
