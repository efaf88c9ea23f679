# Link-time optimisation for the PC launcher. The game polls the timer through
# a chain of one-line calls that crosses libraries (the clock, the register
# seam, the simulated console, its clock), millions of times a round; only an
# optimiser that sees the whole program can inline it.
#
# The launcher's libraries are compiled "fat" with GCC: each object carries
# the compiler's intermediate code for the launcher's link-time optimisation
# and ordinary machine code for everything else. The tests, benchmarks and
# tools link that machine code as usual (-fno-lto: without it, GCC's linker
# plugin would find the intermediate code and optimise the whole program at
# every one of their links), so only the launcher pays for an LTO link.
#
# On by default with GCC in the optimised PC build; Clang (no fat objects
# before Clang 18), the sanitizer and debug builds, the console and the
# browser builds go without. Packagers may turn it off: -DQUIBBO_LTO=OFF.
set(_lto_default OFF)
if(NOT DEFINED CACHE{QUIBBO_LTO}
   AND CMAKE_C_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT QUIBBO_DEVICE AND NOT QUIBBO_WEB AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT _lto_default LANGUAGES C CXX)
endif()
option(QUIBBO_LTO "Link the PC launcher with link-time optimisation (GCC)" ${_lto_default})
if(QUIBBO_LTO AND NOT (CMAKE_C_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  message(FATAL_ERROR "QUIBBO_LTO needs GCC (fat LTO objects); configure with -DQUIBBO_LTO=OFF")
endif()

# quibbo_lto_library(target): a library of the launcher, compiled for both
# kinds of link.
function(quibbo_lto_library target)
  if(NOT QUIBBO_LTO)
    return()
  endif()
  target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
  target_link_options(${target} INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>>:-fno-lto>)
endfunction()

# quibbo_lto_program(target): the program linked with link-time optimisation.
# The link is where GCC sees across files (mismatched declarations, accesses
# out of bounds once a callee is inlined), so it warns with our warnings, and
# stops on them with QUIBBO_WERROR, as the compile does. Less one: libogg's
# page readers, inlined into the decoder's seeking, fill the page only on
# some return codes, which GCC cannot follow ("may be used uninitialized");
# our own code is checked for that file by file when it is compiled.
function(quibbo_lto_program target)
  if(NOT QUIBBO_LTO)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  target_link_options(${target} PRIVATE ${QUIBBO_WARNING_FLAGS} -Wno-maybe-uninitialized)
endfunction()
