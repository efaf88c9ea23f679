# Writes the notices of one build: what the program contains and under which
# terms. Run with cmake -P:
#   -DOUTPUT=FILE            the notices file
#   -DBUILD_NAME=TEXT        which build this is ("the PC build", ...)
#   -DTEXTS=TITLE|FILE^^...  licence texts taken whole (our licence, the font,
#                            the decoder's sources as fetched)
#   -DLIBRARIES=FILE^^...    libraries linked in: each one's Debian copyright
#                            file (/usr/share/doc/PACKAGE/copyright), found
#                            through the package that owns the library
# The file is rewritten only when its text changes.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "^^" ";" TEXTS "${TEXTS}")
string(REPLACE "^^" ";" LIBRARIES "${LIBRARIES}")

set(text "Notices for quibbo, ${BUILD_NAME}\n\n")
string(APPEND text "This build of quibbo contains the parts listed below. Each part is\n"
                   "followed by its copyright and licence as its authors distribute it.\n")

function(add_section title body)
  string(REPEAT "=" 78 rule)
  set(text "${text}\n${rule}\n${title}\n${rule}\n\n${body}" PARENT_SCOPE)
endfunction()

foreach(item IN LISTS TEXTS)
  string(FIND "${item}" "|" bar)
  string(SUBSTRING "${item}" 0 ${bar} title)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${item}" ${from} -1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "write_notices: ${file} (${title}) is missing")
  endif()
  file(READ "${file}" body)
  add_section("${title}" "${body}")
endforeach()

# The Debian package that owns a library file (merged /usr: dpkg may know the
# file under /lib rather than /usr/lib).
function(owning_package library out)
  set(${out} "" PARENT_SCOPE)
  find_program(DPKG_QUERY dpkg-query)
  if(NOT DPKG_QUERY)
    return()
  endif()
  file(REAL_PATH "${library}" real)
  set(candidates "${real}")
  if(real MATCHES "^/usr(/.*)$")
    list(APPEND candidates "${CMAKE_MATCH_1}")
  endif()
  foreach(path IN LISTS candidates)
    execute_process(COMMAND ${DPKG_QUERY} -S "${path}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND owner MATCHES "^([^:,]+)")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

foreach(library IN LISTS LIBRARIES)
  get_filename_component(name "${library}" NAME)
  owning_package("${library}" package)
  set(copyright "/usr/share/doc/${package}/copyright")
  if(package AND EXISTS "${copyright}")
    file(READ "${copyright}" body)
    add_section("${name} (Debian package ${package})" "${body}")
  else()
    add_section("${name}" "See the copyright notice of the package that provides ${library}.\n")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake")
write_if_changed("${OUTPUT}" "${text}")
