# quibbo.exe's window (SDL's "dummy" video driver, no screen needed) with files
# dropped on it by the test hook --drop-at, under Wine: a file that is no song
# is refused in one line and the session plays on; a 44,100 Hz stereo track
# named with a space and letters beyond ASCII is made into a song by another
# quibbo.exe (CreateProcessW, a quoted command line), kept in the data
# folder's songs folder with nothing else left there, and the launcher powers
# on again with it: the frames start again from 1 and the caller gets the
# second session's end. A power-off while the song is being made ends the
# quibbo.exe making it and leaves nothing in the songs folder.
# Usage: cmake -DRUN="<wine-run;prefix;quibbo.exe>" -DMAKE_TRACK="<wine-run;prefix;make_test_track.exe>"
#              -DOUT=folder -P window_drop.cmake
file(REMOVE_RECURSE ${OUT})
set(music "${OUT}/Müsik ♪")
set(data "${OUT}/data ü")
file(MAKE_DIRECTORY ${music} ${data})
execute_process(COMMAND ${MAKE_TRACK} 120 12 5 ${OUT}/track.wav ${OUT}/track.txt RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_test_track failed: ${status}")
endif()
set(track "${music}/a track ü.ogg")
execute_process(COMMAND oggenc -Q -q 2 -s 5 -o ${track} ${OUT}/track.wav RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "oggenc failed: ${status}")
endif()
file(WRITE "${music}/notes ü.txt" "not music")

function(play frames drop)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
                          ${RUN} --mute --no-focus-pause --hash --frames ${frames} --data-dir ${data}
                          --drop-at "10,${drop}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "exit ${status}:\n${errors}")
  endif()
  # The flip numbers, in order.
  string(REPLACE "\n" ";" lines "${output}")
  set(flips "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9]+) ")
      list(APPEND flips ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(flips "${flips}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

play(30 "${music}/notes ü.txt")
if(NOT errors MATCHES "quibbo: [^\n]*notes ü.txt: not an Ogg stream\n")
  message(FATAL_ERROR "no one-line refusal of the text file:\n${errors}")
endif()
list(LENGTH flips count)
list(GET flips -1 last)
if(NOT count EQUAL 30 OR NOT last EQUAL 30 OR errors MATCHES "powering on again")
  message(FATAL_ERROR "the session did not play on alone to 30: ${flips}\n${errors}")
endif()

# Two flips after the drop: the other quibbo.exe has not made the song yet.
play(12 "${track}")
list(GET flips -1 last)
file(GLOB left RELATIVE "${data}/songs" "${data}/songs/*" "${data}/songs/.*")
if(NOT last EQUAL 12 OR errors MATCHES "powering on again" OR NOT left STREQUAL "")
  message(FATAL_ERROR "a power-off while making left '${left}' (flips ${flips}):\n${errors}")
endif()

play(30 "${track}")
list(SUBLIST flips 1 -1 after)
list(FIND after 1 again)
list(GET flips -1 last)
if(again LESS 10 OR NOT last EQUAL 30)
  message(FATAL_ERROR "no second session from flip 1 after the first one's drop: ${flips}\n${errors}")
endif()
file(GLOB kept RELATIVE "${data}/songs" "${data}/songs/*" "${data}/songs/.*")
list(LENGTH kept count)
if(NOT count EQUAL 1 OR NOT kept MATCHES "^[0-9a-f]+\\.qsong$" OR NOT errors MATCHES "powering on again with [^\n]*${kept}\n")
  message(FATAL_ERROR "expected one song kept and played, found '${kept}':\n${errors}")
endif()
