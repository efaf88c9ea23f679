# quibbo_notices(TARGET OUTPUT BUILD_NAME [LIBRARIES files...]): the target
# (part of ALL) writes OUTPUT, the notices of one build: our licence, the font
# strip's licence, the decoder's and libogg's licences from the sources the
# build fetched, the Debian copyright file of each library linked in, and
# TEXTS ("TITLE|FILE" each) more licence texts taken whole.
function(quibbo_notices target output build_name)
  cmake_parse_arguments(N "" "" "LIBRARIES;TEXTS" ${ARGN})
  set(decoder_src ${CMAKE_BINARY_DIR}/decoder-src)
  set(texts
    "quibbo|${CMAKE_SOURCE_DIR}/LICENSE"
    "The font strip, rendered from DejaVu Sans Bold Oblique (Bitstream Vera licence)|${CMAKE_SOURCE_DIR}/tools/dejavu-font-licence.txt"
    "Tremor, the integer Ogg Vorbis decoder in the co-processor program|${decoder_src}/libvorbisidec/COPYING"
    "libogg, the Ogg framing in the co-processor program|${decoder_src}/libogg/COPYING"
    ${N_TEXTS})
  set(files)
  foreach(item IN LISTS texts)
    string(REGEX REPLACE "^[^|]*[|]" "" file "${item}")
    list(APPEND files "${file}")
  endforeach()
  # Lists cross the command line joined by "^^" (a ";" would split them).
  list(JOIN texts "^^" texts_arg)
  list(JOIN N_LIBRARIES "^^" libraries_arg)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DBUILD_NAME=${build_name}" "-DTEXTS=${texts_arg}"
            "-DLIBRARIES=${libraries_arg}" -P ${CMAKE_SOURCE_DIR}/tools/write_notices.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/tools/write_notices.cmake
    COMMENT "Writing the notices of ${build_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
