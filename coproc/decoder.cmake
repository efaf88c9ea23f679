# The Ogg Vorbis integer decoder and libogg, from the Debian source tarballs
# that scripts/fetch-decoder keeps in QUIBBO_DECODER_CACHE. They are unpacked
# into the build directory and given our one addition there (the cache stays
# as fetched): after each codebook is prepared for decoding, the decoder calls
# decoderHook(), so that mixing goes on during the long stream set-up.
#
# Included by the PC build and by the image's cross build; sets
#   QUIBBO_DECODER_SOURCES    the C files to compile
#   QUIBBO_DECODER_INCLUDES   their include directories
#   QUIBBO_DECODER_DEFINES    their compile definitions
#   QUIBBO_DECODER_GLUE       the header forced into every decoder file

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/QuibboCacheDir.cmake")
quibbo_cache_dir(QUIBBO_DECODER_CACHE QUIBBO_DECODER_CACHE decoder
                 "Folder with the decoder's source tarballs (filled by scripts/fetch-decoder)")

function(_quibbo_unpack prefix out_dir)
  file(GLOB tarball "${QUIBBO_DECODER_CACHE}/${prefix}_*.orig.tar.*")
  if(NOT tarball)
    message(FATAL_ERROR "No ${prefix} source tarball in ${QUIBBO_DECODER_CACHE}: run scripts/fetch-decoder "
                        "(or set QUIBBO_DECODER_CACHE)")
  endif()
  list(GET tarball 0 tarball)
  set(stamp "${CMAKE_BINARY_DIR}/decoder-src/${prefix}.unpacked")
  set(dest "${CMAKE_BINARY_DIR}/decoder-src/${prefix}")
  if(NOT EXISTS "${stamp}" OR "${tarball}" IS_NEWER_THAN "${stamp}")
    file(REMOVE_RECURSE "${dest}")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${dest}.tmp")
    file(GLOB top LIST_DIRECTORIES true "${dest}.tmp/*")
    file(RENAME "${top}" "${dest}")
    file(REMOVE_RECURSE "${dest}.tmp")
    file(WRITE "${stamp}" "${tarball}\n")
  endif()
  set(${out_dir} "${dest}" PARENT_SCOPE)
endfunction()

_quibbo_unpack(libvorbisidec _tremor)
_quibbo_unpack(libogg _ogg)

# The hook, added to the copy in the build directory.
set(_block "${_tremor}/block.c")
file(READ "${_block}" _text)
if(NOT _text MATCHES "decoderHook")
  set(_anchor "      ci->book_param[i]=NULL;\n")
  string(FIND "${_text}" "${_anchor}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "block.c: the codebook loop was not found; the hook cannot be added")
  endif()
  string(REPLACE "${_anchor}" "${_anchor}      decoderHook();\n" _text "${_text}")
  file(WRITE "${_block}" "${_text}")
endif()

# libogg's integer types (its configure step would write this): the 32-bit
# type must be int, never long, or the decoder's casts between the two break
# strict aliasing on targets where int32_t is long.
set(_generated "${CMAKE_BINARY_DIR}/decoder-src/include")
file(MAKE_DIRECTORY "${_generated}/ogg")
file(CONFIGURE OUTPUT "${_generated}/ogg/config_types.h" CONTENT [[
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
typedef short ogg_int16_t;
typedef unsigned short ogg_uint16_t;
typedef int ogg_int32_t;
typedef unsigned int ogg_uint32_t;
typedef long long ogg_int64_t;
typedef unsigned long long ogg_uint64_t;
#endif
]])

set(QUIBBO_DECODER_SOURCES
  ${_ogg}/src/bitwise.c ${_ogg}/src/framing.c
  ${_tremor}/mdct.c ${_tremor}/block.c ${_tremor}/window.c ${_tremor}/synthesis.c
  ${_tremor}/info.c ${_tremor}/floor1.c ${_tremor}/floor0.c ${_tremor}/vorbisfile.c
  ${_tremor}/res012.c ${_tremor}/mapping0.c ${_tremor}/registry.c ${_tremor}/codebook.c
  ${_tremor}/sharedbook.c)
set(QUIBBO_DECODER_INCLUDES ${_generated} ${_ogg}/include ${_tremor})
set(QUIBBO_DECODER_DEFINES _LOW_ACCURACY_)
set(QUIBBO_DECODER_GLUE "${CMAKE_CURRENT_LIST_DIR}/decoder_glue.h")
set(QUIBBO_DECODER_TREMOR_DIR "${_tremor}")
