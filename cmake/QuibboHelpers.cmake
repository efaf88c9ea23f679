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

# Listing a test program's tests: under Wine (the Windows build) the first
# run also makes the Wine prefix, on a busy machine a minute or more.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUIBBO_DISCOVERY_TIMEOUT 300)
else()
  set(QUIBBO_DISCOVERY_TIMEOUT 60)
endif()

# quibbo_test(NAME sources... LIBS libs... [LABELS labels...] [TIMEOUT seconds] [PREFIX p.]):
# one GoogleTest executable, registered with CTest (PREFIX tells apart two builds of one source).
function(quibbo_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PREFIX" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  quibbo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(timeout "")
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  set(prefix "")
  if(T_PREFIX)
    set(prefix TEST_PREFIX ${T_PREFIX})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${QUIBBO_DISCOVERY_TIMEOUT} ${prefix}
                       PROPERTIES LABELS "${T_LABELS}" ${timeout})
endfunction()
