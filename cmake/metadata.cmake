# Who makes octovuelco and under which licence, read from the files that say so,
# and the documents and resources that carry the version, filled in from it.

include(${CMAKE_CURRENT_LIST_DIR}/public.cmake)

file(STRINGS LICENSE OCTOVUELCO_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" OCTOVUELCO_COPYRIGHT "${OCTOVUELCO_COPYRIGHT}")

# NEWS.md becomes the packages' changelog, so its newest entry must be this
# one; its date is the release date, which the man pages show.
file(STRINGS NEWS.md newest_release REGEX "^## " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "^## ${PROJECT_VERSION} \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
  message(FATAL_ERROR "NEWS.md must open with '## ${PROJECT_VERSION} (YYYY-MM-DD)', "
                      "not '${newest_release}'")
endif()
set(OCTOVUELCO_RELEASE_DATE "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
set(months January February March April May June July August September October November
           December)
math(EXPR month "${CMAKE_MATCH_2} - 1")
math(EXPR day "${CMAKE_MATCH_3}")
list(GET months ${month} month)
# As mdoc's .Dd writes it.
set(OCTOVUELCO_RELEASE_DATE_MDOC "${month} ${day}, ${CMAKE_MATCH_1}")

# The zip holds the program and its documents side by side. Only the presets
# that make it (windows, windows-release) ask for that; any other install,
# on Windows too (MSYS2's package, a build by hand into a prefix), takes the
# folders it has on Linux. Chosen at configure: cmake --install and CPack run
# the same install rules and cannot be told apart there.
option(OCTOVUELCO_ZIP_LAYOUT "Install side by side, as the Windows zip has it" OFF)

# Where the man pages send the reader for the recipes: the zip's pages beside
# the .exe; elsewhere the installed guides, in a folder that the install
# fills in (cmake/install-rules.cmake).
if(OCTOVUELCO_ZIP_LAYOUT)
  set(OCTOVUELCO_GUIDE_EN "RECIPES.html")
  set(OCTOVUELCO_GUIDE_ES "RECETAS.html")
else()
  set(OCTOVUELCO_GUIDE_EN "@OCTOVUELCO_DOCDIR@/memory-images.md")
  set(OCTOVUELCO_GUIDE_ES "@OCTOVUELCO_DOCDIR@/memory\\-images.es.md")
endif()
# Releases and news in the manuals: the home, once there is one.
if(OCTOVUELCO_HOME_KNOWN)
  set(OCTOVUELCO_MAN_HOME_EN "Releases and news:\n.Lk ${OCTOVUELCO_HOMEPAGE}")
  set(OCTOVUELCO_MAN_HOME_ES ".PP\nVersiones y novedades:\n.I ${OCTOVUELCO_HOMEPAGE}")
else()
  set(OCTOVUELCO_MAN_HOME_EN ".\\\" No home yet (cmake/public.cmake): no address to give.")
  set(OCTOVUELCO_MAN_HOME_ES "${OCTOVUELCO_MAN_HOME_EN}")
endif()
# Debian's copyright file names a contact only where there is a real one.
set(OCTOVUELCO_UPSTREAM_CONTACT "")
if(OCTOVUELCO_HOME_KNOWN)
  set(OCTOVUELCO_UPSTREAM_CONTACT "\nUpstream-Contact: ${OCTOVUELCO_CONTACT}")
endif()
set(OCTOVUELCO_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
configure_file(doc/octovuelco.1.in ${OCTOVUELCO_MAN_DIR}/octovuelco.1 @ONLY)
configure_file(doc/octovuelco.es.1.in ${OCTOVUELCO_MAN_DIR}/octovuelco.es.1 @ONLY)

if(WIN32)
  # The manifest and the resources that carry it. Names are taken and opened
  # in UTF-16, so they open with or without the UTF-8 code page, which Windows
  # before 10 version 1903 ignores: the tests build a copy without it to show so.
  # Makes name.rc, for the program called program (InternalName, OriginalFilename).
  # The descriptions in English and in Spanish, in ASCII (the resource
  # compiler's code page is not the file's).
  function(octovuelco_windows_resources name program description description_es code_page)
    set(OCTOVUELCO_CODE_PAGE_SETTING "${code_page}")
    set(OCTOVUELCO_RC_PROGRAM "${program}")
    set(OCTOVUELCO_RC_DESCRIPTION "${description}")
    set(OCTOVUELCO_RC_DESCRIPTION_ES "${description_es}")
    set(OCTOVUELCO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/src/windows/octovuelco.manifest.in ${OCTOVUELCO_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/src/windows/octovuelco.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
  endfunction()
  set(utf8_code_page
      "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\n")
  set(description_es "Escribe el contenido de un fichero como texto hexadecimal")
  octovuelco_windows_resources(octovuelco octovuelco "${PROJECT_DESCRIPTION}" "${description_es}"
                               "${utf8_code_page}")
  octovuelco_windows_resources(octovuelco-no-utf8 octovuelco "${PROJECT_DESCRIPTION}"
                               "${description_es}" "")
  octovuelco_windows_resources(
    octovuelco-hex octovuelco-hex "Writes each file it is given as hexadecimal text in NAME.hex beside it"
    "Escribe cada fichero que recibe en hexadecimal, en NOMBRE.hex a su lado" "${utf8_code_page}")
endif()
