# Signs one Windows executable in place with Authenticode, through osslsigncode.
#   cmake -DEXE=octovuelco.exe -P cmake/sign.cmake
# What signs it comes from the environment, so that nothing secret reaches a
# command line, a log or CMake's cache:
#   OCTOVUELCO_SIGN_CERT            the code-signing certificate (PEM), with its chain
#   OCTOVUELCO_SIGN_KEY             its private key: a PEM file, or the key's
#                                   PKCS#11 URI (pkcs11:token=...;object=...) in a token
#   OCTOVUELCO_SIGN_PKCS11_MODULE   with a PKCS#11 URI: the token's PKCS#11 module
#   OCTOVUELCO_SIGN_PASS_FILE       a file holding the token's PIN, or the PEM
#                                   key's passphrase (the only way to give it:
#                                   nothing here writes it anywhere)
#   OCTOVUELCO_SIGN_TIMESTAMP_URL   an RFC 3161 timestamp server: the signature
#                                   then stays valid after the certificate expires
# Without a timestamp the signing time is SOURCE_DATE_EPOCH's, where it is set
# (scripts/sign-release.sh takes the release's own), else the time of signing.
# osslsigncode runs with no core dump allowed: one would hold the PIN.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/public.cmake)

# A secret in the environment would have to be written to a file for
# osslsigncode, where an interrupted signing could leave it.
if(DEFINED ENV{OCTOVUELCO_SIGN_PASS})
  message(FATAL_ERROR "OCTOVUELCO_SIGN_PASS is not read: put the PIN or passphrase in a file "
                      "that only you can read, name it in OCTOVUELCO_SIGN_PASS_FILE, and unset "
                      "OCTOVUELCO_SIGN_PASS")
endif()
foreach(name IN ITEMS CERT KEY)
  if("$ENV{OCTOVUELCO_SIGN_${name}}" STREQUAL "")
    message(FATAL_ERROR "To sign, OCTOVUELCO_SIGN_CERT and OCTOVUELCO_SIGN_KEY must both be set")
  endif()
endforeach()
if(NOT EXISTS "$ENV{OCTOVUELCO_SIGN_CERT}")
  message(FATAL_ERROR "OCTOVUELCO_SIGN_CERT names no file: $ENV{OCTOVUELCO_SIGN_CERT}")
endif()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode (scripts/setup.sh release)")
endif()

set(key "$ENV{OCTOVUELCO_SIGN_KEY}")
if(key MATCHES "^pkcs11:")
  if(NOT EXISTS "$ENV{OCTOVUELCO_SIGN_PKCS11_MODULE}")
    message(FATAL_ERROR "A key in a token needs OCTOVUELCO_SIGN_PKCS11_MODULE, the token's "
                        "PKCS#11 module (SoftHSM2's: /usr/lib/softhsm/libsofthsm2.so)")
  endif()
  set(module_options -pkcs11module "$ENV{OCTOVUELCO_SIGN_PKCS11_MODULE}")
elseif(EXISTS "${key}")
  set(module_options "")
  # osslsigncode would ask for the passphrase on the terminal.
  file(STRINGS "${key}" encrypted REGEX "ENCRYPTED" LIMIT_COUNT 1)
  if(encrypted AND "$ENV{OCTOVUELCO_SIGN_PASS_FILE}" STREQUAL "")
    message(FATAL_ERROR "The key is encrypted: give its passphrase in a file that only you can "
                        "read, named by OCTOVUELCO_SIGN_PASS_FILE")
  endif()
else()
  message(FATAL_ERROR "OCTOVUELCO_SIGN_KEY is neither a file nor a pkcs11: URI")
endif()

# The PIN or passphrase reaches osslsigncode only as a file's name.
set(pass_options "")
if(NOT "$ENV{OCTOVUELCO_SIGN_PASS_FILE}" STREQUAL "")
  if(NOT EXISTS "$ENV{OCTOVUELCO_SIGN_PASS_FILE}")
    message(FATAL_ERROR "OCTOVUELCO_SIGN_PASS_FILE names no file: $ENV{OCTOVUELCO_SIGN_PASS_FILE}")
  endif()
  set(pass_options -readpass "$ENV{OCTOVUELCO_SIGN_PASS_FILE}")
endif()

set(time_options "")
if(NOT "$ENV{OCTOVUELCO_SIGN_TIMESTAMP_URL}" STREQUAL "")
  set(time_options -ts "$ENV{OCTOVUELCO_SIGN_TIMESTAMP_URL}")
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(time_options -time "$ENV{SOURCE_DATE_EPOCH}")
endif()

# The signature's "more information" address: the home, once there is one.
set(url_options "")
if(OCTOVUELCO_HOME_KNOWN)
  set(url_options -i "${OCTOVUELCO_HOMEPAGE}")
endif()

execute_process(
  # The key quoted: a PKCS#11 URI's ";" would split a list.
  COMMAND sh -c "ulimit -c 0 && exec \"$0\" \"$@\"" "${OSSLSIGNCODE}" sign -certs "$ENV{OCTOVUELCO_SIGN_CERT}" ${module_options} -key "${key}" ${pass_options}
          -h sha256 -n octovuelco ${url_options} ${time_options} -in "${EXE}" -out "${EXE}.signed"
  INPUT_FILE /dev/null
  RESULT_VARIABLE failed
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
if(failed)
  file(REMOVE "${EXE}.signed")
  message(FATAL_ERROR "osslsigncode could not sign ${EXE}:\n${said}")
endif()
file(RENAME "${EXE}.signed" "${EXE}")
message(STATUS "Signed ${EXE}")
