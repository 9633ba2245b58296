include(GNUInstallDirs)

# The browser page that the web preset builds, shipped beside the command
# where it is given (scripts/release.sh gives it to every release build).
set(OCTOVUELCO_BROWSER_PAGE "" CACHE FILEPATH "The browser page (octovuelco.html) to install")
if(OCTOVUELCO_BROWSER_PAGE AND NOT EXISTS "${OCTOVUELCO_BROWSER_PAGE}")
  message(FATAL_ERROR "OCTOVUELCO_BROWSER_PAGE: no page at ${OCTOVUELCO_BROWSER_PAGE} "
                      "(cmake --workflow --preset web builds it)")
endif()

# OCTOVUELCO_ZIP_LAYOUT (cmake/metadata.cmake): the zip's files side by side,
# or the folders Linux has.
if(OCTOVUELCO_ZIP_LAYOUT)
  # The zip's texts are Windows text: a Windows preamble, then the man page,
  # in Spanish and in English; the licence. The recipe guides are pages.
  install(TARGETS octovuelco octovuelco-hex RUNTIME DESTINATION .)
  # Every zip carries the browser page: the one given, or else one built
  # here, in a tree of its own, as scripts/release.sh builds it. Without the
  # WebAssembly toolchain the build stops and names what to install.
  set(zip_page ${OCTOVUELCO_BROWSER_PAGE})
  if(NOT zip_page)
    set(web_dir ${CMAKE_CURRENT_BINARY_DIR}/web)
    set(zip_page ${web_dir}/web/octovuelco.html)
    add_custom_target(
      browser_page ALL
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DBINARY_DIR=${web_dir} -P
              ${CMAKE_CURRENT_SOURCE_DIR}/cmake/browser-page.cmake
      BYPRODUCTS ${zip_page}
      COMMENT "The browser page, for the zip"
      VERBATIM)
  endif()
  install(FILES ${zip_page} DESTINATION .)
  # mandoc and sh render the texts, and Python-Markdown the guides' pages;
  # they are needed for the zip alone: without them the command still builds,
  # tests and installs, and cpack says why not. Debian's own python3 has the
  # markdown module where another one found first may not.
  find_program(MANDOC mandoc)
  find_program(SH sh)
  find_package(Python3 QUIET COMPONENTS Interpreter)
  set(OCTOVUELCO_MARKDOWN_PYTHON "")
  foreach(python IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
    if(NOT OCTOVUELCO_MARKDOWN_PYTHON AND EXISTS "${python}")
      execute_process(COMMAND ${python} -c "import markdown" RESULT_VARIABLE no_markdown
                      OUTPUT_QUIET ERROR_QUIET)
      if(no_markdown EQUAL 0)
        set(OCTOVUELCO_MARKDOWN_PYTHON ${python})
      endif()
    endif()
  endforeach()
  if(NOT MANDOC OR NOT SH OR NOT OCTOVUELCO_MARKDOWN_PYTHON)
    message(STATUS "mandoc, sh or Python-Markdown (python3-markdown) not found: no texts for "
                   "the Windows zip")
    set(CPACK_OCTOVUELCO_NO_TEXTS ON)
    return()
  endif()
  set(zip_dir ${CMAKE_CURRENT_BINARY_DIR}/zip)
  # A file of the zip, made by COMMAND (which writes the path it is given
  # after the tool) from DEPENDS.
  function(install_zip_file name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMMAND;DEPENDS")
    add_custom_command(
      OUTPUT ${zip_dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
      COMMAND ${arg_COMMAND}
      DEPENDS ${arg_DEPENDS}
      VERBATIM)
    install(FILES ${zip_dir}/${name} DESTINATION .)
    set_property(GLOBAL APPEND PROPERTY octovuelco_windows_texts ${zip_dir}/${name})
  endfunction()
  function(install_windows_text name)
    install_zip_file(
      ${name}
      COMMAND ${SH} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/windows-text.sh ${MANDOC}
              ${zip_dir}/${name} ${ARGN}
      DEPENDS ${ARGN} packaging/windows/windows-text.sh)
  endfunction()
  # Each preamble's title, underlined to its length.
  foreach(preamble "LEEME.txt;para" "README.txt;for")
    list(GET preamble 0 name)
    list(GET preamble 1 word)
    set(title "octovuelco ${PROJECT_VERSION} ${word} Windows")
    string(LENGTH "${title}" length)
    string(REPEAT "=" ${length} rule)
    set(OCTOVUELCO_TITLE "${title}\n${rule}")
    configure_file(packaging/windows/${name}.in ${CMAKE_CURRENT_BINARY_DIR}/preamble/${name} @ONLY)
  endforeach()
  install_windows_text(LEEME.txt ${CMAKE_CURRENT_BINARY_DIR}/preamble/LEEME.txt
                       ${OCTOVUELCO_MAN_DIR}/octovuelco.es.1)
  install_windows_text(README.txt ${CMAKE_CURRENT_BINARY_DIR}/preamble/README.txt
                       ${OCTOVUELCO_MAN_DIR}/octovuelco.1)
  install_windows_text(LICENSE.txt ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
  # The recipe guides, as pages that a browser opens with a double click.
  foreach(page "RECETAS.html;memory-images.es.md;es" "RECIPES.html;memory-images.md;en")
    list(GET page 0 name)
    list(GET page 1 guide)
    list(GET page 2 lang)
    install_zip_file(
      ${name}
      COMMAND ${OCTOVUELCO_MARKDOWN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/guide-page.py
              ${CMAKE_CURRENT_SOURCE_DIR}/doc/${guide} ${zip_dir}/${name} ${lang}
              memory-images.es.md=RECETAS.html memory-images.md=RECIPES.html
      DEPENDS doc/${guide} packaging/windows/guide-page.py)
  endforeach()
  get_property(texts GLOBAL PROPERTY octovuelco_windows_texts)
  add_custom_target(windows_texts ALL DEPENDS ${texts})
  return()
endif()

install(TARGETS octovuelco RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  install(TARGETS octovuelco-hex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Installs source gzipped as destination/name.gz, at install time: a man page
# names the folder the guides were installed in, which only the install knows
# (cmake/install-man.cmake). gzip -n: no name or time in the header, so the
# same text gives the same bytes.
function(install_gzipped source destination name)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/gz/${destination}/${name})
  install(CODE "
    set(SOURCE [[${source}]])
    set(STAGED [[${staged}]])
    set(DOCDIR [[${CMAKE_INSTALL_DOCDIR}]])
    include([[${CMAKE_CURRENT_SOURCE_DIR}/cmake/install-man.cmake]])")
  install(FILES ${staged}.gz DESTINATION ${destination})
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
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/news-to-changelog.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md "${OCTOVUELCO_CONTACT}" > ${changelog}
  DEPENDS NEWS.md packaging/news-to-changelog.sh
  VERBATIM)
add_custom_target(octovuelco_changelog ALL DEPENDS ${changelog})
install_gzipped(${changelog} ${CMAKE_INSTALL_DOCDIR} changelog)
install(FILES README.md README.es.md doc/memory-images.md doc/memory-images.es.md
              ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(OCTOVUELCO_BROWSER_PAGE)
  install(FILES ${OCTOVUELCO_BROWSER_PAGE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
