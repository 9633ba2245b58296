# Builds the browser page, octovuelco.html, as every release file carries it:
# the web preset without its tests, in a build tree of its own.
#   cmake -DSOURCE_DIR=DIR -DBINARY_DIR=DIR -P browser-page.cmake
# The page is then BINARY_DIR/web/octovuelco.html. scripts/release.sh builds
# it so, and so does the Windows zip's own build where no page is given to it.
# Built again, it rebuilds only what changed.

# The toolchain first, so that a machine without it is told what to install
# rather than shown a compiler's error: clang for wasm32, its linker (lld's
# wasm-ld) and the C and C++ headers (wasi-libc, libc++-dev-wasm32).
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  file(MAKE_DIRECTORY ${BINARY_DIR})
  set(probe ${BINARY_DIR}/toolchain-probe)
  file(WRITE ${probe}.cpp "#include <cstring>\n#include <span>\n#include <string_view>\n"
                          "extern \"C\" int probe() { return 0; }\n")
  execute_process(
    COMMAND clang++ --target=wasm32-wasi -std=c++20 -fno-exceptions -fno-rtti -nostdlib
            -Wl,--no-entry ${probe}.cpp -o ${probe}.wasm
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  file(REMOVE ${probe}.cpp ${probe}.wasm)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${BINARY_DIR})
    string(STRIP "${errors}" errors)
    if(NOT errors)
      set(errors "clang++: ${status}")
    endif()
    message(FATAL_ERROR
      "The browser page (octovuelco.html) is built to WebAssembly by clang, with lld, "
      "wasi-libc and libc++-dev-wasm32, and this machine cannot (${errors}). "
      "Install them with: scripts/setup.sh release")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --preset web -B ${BINARY_DIR} --no-warn-unused-cli
                          -DOCTOVUELCO_DEVELOPER_MODE=OFF
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    # Half a configuration would be taken for a whole one next time.
    file(REMOVE_RECURSE ${BINARY_DIR})
    message(FATAL_ERROR "The browser page's build could not be configured (above)")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The browser page's build failed (above)")
endif()
