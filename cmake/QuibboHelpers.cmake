# Our own code is built with warnings on (never third-party sources). They
# are errors only on request: scripts/test and CI ask for it, while a user's or
# a distribution's build with another compiler must not stop on a new warning.
option(QUIBBO_WERROR "Turn warnings in quibbo's own code into errors" OFF)
set(QUIBBO_WARNING_FLAGS -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(QUIBBO_WERROR)
  list(APPEND QUIBBO_WARNING_FLAGS -Werror)
endif()

function(quibbo_warnings target)
  target_compile_options(${target} PRIVATE ${QUIBBO_WARNING_FLAGS})
endfunction()

# quibbo_test(NAME sources... LIBS libs... [LABELS labels...] [TIMEOUT seconds] [PREFIX p.]
#             [COST seconds]):
# one GoogleTest executable, registered with CTest (PREFIX tells apart two builds of one source;
# COST, a test's rough length, lets ctest -j start the long ones first even before it has
# timed them, and for names it cannot keep timings of: a parameter's value with spaces).
function(quibbo_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PREFIX;COST" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  quibbo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(timeout "")
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  set(cost "")
  if(T_COST)
    set(cost COST ${T_COST})
  endif()
  set(prefix "")
  if(T_PREFIX)
    set(prefix TEST_PREFIX ${T_PREFIX})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${prefix} PROPERTIES LABELS "${T_LABELS}" ${timeout} ${cost})
endfunction()
