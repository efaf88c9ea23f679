# quibbo_loaded_library(PREFIX NAME): a library the launcher loads with
# dlopen when it first needs it instead of linking it. PREFIX is a module
# found by pkg_check_modules, NAME the library's link name in it (SDL2 for
# libSDL2.so). Sets, in the caller's scope:
#   PREFIX_SONAME   the SONAME of the library found, the name to dlopen
#   PREFIX_PACKAGE  the Debian package holding it (empty off Debian), named
#                   to the player when the library is missing
function(quibbo_loaded_library prefix name)
  set(path "")
  foreach(library IN LISTS ${prefix}_LINK_LIBRARIES)
    get_filename_component(file "${library}" NAME)
    if(file STREQUAL "lib${name}.so")
      set(path "${library}")
    endif()
  endforeach()
  if(NOT path)
    message(FATAL_ERROR "lib${name}.so is not among ${prefix}'s libraries: ${${prefix}_LINK_LIBRARIES}")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${path}" OUTPUT_VARIABLE headers RESULT_VARIABLE status
                  ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "\n +SONAME +([^ \n]+)")
    message(FATAL_ERROR "no SONAME in ${path} (${CMAKE_OBJDUMP} -p)")
  endif()
  set(soname "${CMAKE_MATCH_1}")
  set(${prefix}_SONAME "${soname}" PARENT_SCOPE)

  # dpkg-query answers "libsdl2-2.0-0:amd64: /usr/lib/.../libSDL2-2.0.so.0".
  get_filename_component(real "${path}" REALPATH)
  get_filename_component(directory "${real}" DIRECTORY)
  set(package "")
  find_program(QUIBBO_DPKG_QUERY dpkg-query)
  if(QUIBBO_DPKG_QUERY)
    execute_process(COMMAND ${QUIBBO_DPKG_QUERY} -S "${directory}/${soname}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      set(package "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${prefix}_PACKAGE "${package}" PARENT_SCOPE)
endfunction()
