include(GoogleTest)

# Under Wine, a persistent wineserver started once (with wineboot's helpers
# kept off the tests' pipes) makes a test take 0.1 s instead of 2.5 s.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  string(REPLACE ";wine" "" wine_env "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_test(NAME wine_start
           COMMAND ${wine_env} sh -c "mkdir -p ${CMAKE_BINARY_DIR}/wineprefix && wineserver -p </dev/null >/dev/null 2>&1 && wineboot -i </dev/null >/dev/null 2>&1")
  add_test(NAME wine_stop COMMAND ${wine_env} wineserver -k)
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# Registers a test program. Natively each GoogleTest case is a test of its own;
# under an emulator the program is one test, run once.
function(octovuelco_add_test target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${target} COMMAND ${target} ${ARGN})
    if(WIN32)
      set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
  elseif(ARGN)
    add_test(NAME ${target} COMMAND ${target} ${ARGN})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
