include(GoogleTest)

# Under Wine, a persistent wineserver started once (with wineboot's helpers
# kept off the tests' pipes) makes a test take 0.1 s instead of 2.5 s.
if(OCTOVUELCO_WINE_ENV)
  add_test(NAME wine_start
           COMMAND ${OCTOVUELCO_WINE_ENV} sh -c "mkdir -p '${OCTOVUELCO_WINE_PREFIX}' && wineserver -p </dev/null >/dev/null 2>&1 && wineboot -i </dev/null >/dev/null 2>&1")
  # wineserver keeps its socket in a /tmp/wine-XXXXXX folder that the prefix
  # names and that outlives it; once the server has ended the folder goes
  # (the next server makes it again).
  add_test(NAME wine_stop
           COMMAND ${OCTOVUELCO_WINE_ENV} sh -c "wineserver -k || exit; wineserver -w; d=$(cat '${OCTOVUELCO_WINE_PREFIX}/wineserver' 2>/dev/null); case $d in wine-??????) rm -rf /tmp/$d ;; esac")
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# Registers a test program. Natively each GoogleTest case is a test of its own;
# under an emulator, or given arguments (a replay), the program is one test.
function(octovuelco_add_test target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND NOT ARGN)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
    return()
  endif()
  add_test(NAME ${target} COMMAND ${target} ${ARGN})
  if(OCTOVUELCO_WINE_ENV)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
