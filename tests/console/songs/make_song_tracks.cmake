# Test tracks for the song tests (cmake -P with OUT, the output folder, and
# TRACK, tools/make_test_track): a 20 s track at 120 beats a minute encoded
# 44,100 Hz stereo, the same as 22,050 Hz mono, and a 5 s one, too short for
# a song.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${error}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${OUT})
run(${TRACK} 120 20 5 ${OUT}/track.wav ${OUT}/track.txt)
run(oggenc -Q -q 2 -s 5 -o ${OUT}/track.ogg ${OUT}/track.wav)
run(sox -D ${OUT}/track.wav -r 22050 -c 1 ${OUT}/mono.wav)
run(oggenc -Q -q 2 -s 6 -o ${OUT}/mono22k.ogg ${OUT}/mono.wav)
run(${TRACK} 120 10 6 ${OUT}/short.wav ${OUT}/short.txt)
run(sox -D ${OUT}/short.wav ${OUT}/cut.wav trim 0 5)
run(oggenc -Q -q 2 -s 7 -o ${OUT}/short.ogg ${OUT}/cut.wav)
file(REMOVE ${OUT}/track.wav ${OUT}/mono.wav ${OUT}/short.wav ${OUT}/cut.wav)
