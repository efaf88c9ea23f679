# The Windows build's test framework: GoogleTest and GoogleMock built from
# Debian's own sources (the googletest package, /usr/src/googletest), as the
# cross tools have no build of it. Tests run under Wine (the toolchain's
# emulator) in a Wine prefix of the build's own (tests/windows/wine_prefix.cmake).
set(QUIBBO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
if(NOT EXISTS ${QUIBBO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${QUIBBO_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QUIBBO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)
