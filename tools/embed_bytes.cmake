# Writes a C++ source that carries a file's bytes as an array with its length:
#   cmake -DINPUT=file -DOUTPUT=out.cpp -DARRAY=kName -DLENGTH=kNameLength
#         -DHEADER=dir/header.h -P embed_bytes.cmake
# The header declares the two names (extern), so they get external linkage.
# The bytes become one string literal of \x escapes, 64 bytes a line, which
# compilers read far faster than a list of numbers.
foreach(var INPUT OUTPUT ARRAY LENGTH HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_bytes: ${var} is not set")
  endif()
endforeach()

file(SIZE "${INPUT}" size)
file(READ "${INPUT}" hex HEX)
# 64 bytes a line: a line break after every 128 hex digits, then the escapes.
string(REPEAT "[0-9a-f]" 128 lineOfDigits)
string(REGEX REPLACE "(${lineOfDigits})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REPLACE "\n" "\"\n    \"" escaped "${escaped}")

file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by tools/embed_bytes.cmake; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "alignas(4) const uint8_t ${ARRAY}[] =\n    \"${escaped}\";\n"
  "const uint32_t ${LENGTH} = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
