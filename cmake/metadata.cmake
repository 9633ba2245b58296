# Who makes octovuelco and under which licence, read from the files that say so,
# and the documents and resources that carry the version, filled in from it.

set(OCTOVUELCO_VENDOR "The octovuelco developers")
set(OCTOVUELCO_CONTACT "${OCTOVUELCO_VENDOR} <octovuelco@users.noreply.invalid>")

file(STRINGS LICENSE OCTOVUELCO_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" OCTOVUELCO_COPYRIGHT "${OCTOVUELCO_COPYRIGHT}")

# NEWS.md becomes the packages' changelog, so its newest entry must be this one.
file(STRINGS NEWS.md newest_release REGEX "^## " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "^## ${PROJECT_VERSION} \\([0-9]+-[0-9]+-[0-9]+\\)$")
  message(FATAL_ERROR "NEWS.md must open with '## ${PROJECT_VERSION} (YYYY-MM-DD)', "
                      "not '${newest_release}'")
endif()

set(OCTOVUELCO_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
configure_file(doc/octovuelco.1.in ${OCTOVUELCO_MAN_DIR}/octovuelco.1 @ONLY)
configure_file(doc/octovuelco.es.1.in ${OCTOVUELCO_MAN_DIR}/octovuelco.es.1 @ONLY)

if(WIN32)
  set(OCTOVUELCO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/octovuelco.manifest)
  set(OCTOVUELCO_RC ${CMAKE_CURRENT_BINARY_DIR}/octovuelco.rc)
  configure_file(src/windows/octovuelco.manifest.in ${OCTOVUELCO_MANIFEST} @ONLY)
  configure_file(src/windows/octovuelco.rc.in ${OCTOVUELCO_RC} @ONLY)
endif()
