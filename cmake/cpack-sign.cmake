# Run by cpack once the Windows zip's files are staged, stripped, and before
# they are packed: signs octovuelco.exe with Authenticode when
# OCTOVUELCO_SIGN_CERT and OCTOVUELCO_SIGN_KEY name a certificate and its key
# (PEM files), and leaves it unsigned otherwise. The signing time is
# SOURCE_DATE_EPOCH's, so the same key signs the same bytes the same way.
if(NOT DEFINED ENV{OCTOVUELCO_SIGN_CERT} AND NOT DEFINED ENV{OCTOVUELCO_SIGN_KEY})
  return()
endif()
if(NOT EXISTS "$ENV{OCTOVUELCO_SIGN_CERT}" OR NOT EXISTS "$ENV{OCTOVUELCO_SIGN_KEY}")
  message(FATAL_ERROR "To sign, OCTOVUELCO_SIGN_CERT and OCTOVUELCO_SIGN_KEY must both name "
                      "files: a certificate and its private key, in PEM")
endif()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode (scripts/setup.sh release)")
endif()
set(signing_time "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(signing_time -time "$ENV{SOURCE_DATE_EPOCH}")
endif()

file(GLOB_RECURSE executables "${CPACK_TEMPORARY_DIRECTORY}/*octovuelco.exe")
if(NOT executables)
  message(FATAL_ERROR "No octovuelco.exe staged in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(exe IN LISTS executables)
  execute_process(
    COMMAND "${OSSLSIGNCODE}" sign -certs "$ENV{OCTOVUELCO_SIGN_CERT}" -key "$ENV{OCTOVUELCO_SIGN_KEY}"
            -h sha256 -n octovuelco -i "${CPACK_PACKAGE_HOMEPAGE_URL}" ${signing_time}
            -in "${exe}" -out "${exe}.signed"
    RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "osslsigncode could not sign ${exe}")
  endif()
  file(RENAME "${exe}.signed" "${exe}")
  file(CHMOD "${exe}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  message(STATUS "Signed ${exe}")
endforeach()
