# Fails when a folder includes what its layer must not see:
#   the game (game, platform, imagery, sprites, sound, coproc) includes neither
#     the simulated console nor a front end;
#   the simulated console (console/) includes no front end, nothing of SDL or
#     X11 (the window) and nothing of emscripten (the browser);
#   a front end (frontends/NAME/) includes no other front end.
# Usage: cmake -DROOT=<source tree> -P check_includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_includes.cmake")
endif()

set(offences "")
# check(FOLDER FORBIDDEN_REGEX WHY [OWN]): every #include line under
# ROOT/FOLDER; the regex's first group, when it equals OWN, is allowed (a front
# end's own headers).
function(check folder forbidden why)
  set(own "${ARGN}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.inc)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "${forbidden}")
        continue()
      endif()
      if(NOT own OR NOT CMAKE_MATCH_1 STREQUAL own)
        file(RELATIVE_PATH name ${ROOT} ${file})
        string(STRIP "${line}" line)
        list(APPEND offences "${name}: ${line} (${why})")
      endif()
    endforeach()
  endforeach()
  set(offences "${offences}" PARENT_SCOPE)
endfunction()

foreach(module game platform imagery sprites sound coproc)
  check(${module} "[<\"](console|frontends)/" "the game includes no console or front end")
endforeach()
check(console "[<\"]frontends/" "the console includes no front end")
check(console "[<\"](SDL|SDL2|X11|emscripten)[/_.]" "the console includes nothing of a window or a browser")
file(GLOB front_ends LIST_DIRECTORIES true RELATIVE ${ROOT}/frontends ${ROOT}/frontends/*)
foreach(name IN LISTS front_ends)
  if(IS_DIRECTORY ${ROOT}/frontends/${name})
    check(frontends/${name} "[<\"]frontends/([^/]+)/" "a front end includes no other front end" ${name})
  endif()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
