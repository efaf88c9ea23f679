# Test streams for the co-processor tests (cmake -P with OUT, the output
# folder, and MUSIC, the game's music): Ogg Vorbis encoded with oggenc from
# generated signals, and for each the reference decode by Debian's float
# decoder (oggdec), 16-bit little-endian interleaved.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${error}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${OUT})
# 6 s: a sweep on the left, pink noise on the right.
run(sox -R -n -r 44100 -b 16 -c 2 ${OUT}/test_music.wav synth 6 sine 300-3000 pinknoise vol 0.6)
run(oggenc -Q -q 3 -s 1234 -o ${OUT}/test_music.ogg ${OUT}/test_music.wav)
# 0.5 s: a short effect.
run(sox -R -n -r 44100 -b 16 -c 2 ${OUT}/test_effect.wav synth 0.5 square 880 vol 0.5 fade 0 0.5 0.2)
run(oggenc -Q -q 2 -s 99 -o ${OUT}/test_effect.ogg ${OUT}/test_effect.wav)
# Seeds for the decoder fuzzer: the effect, a very short stream (headers and
# one page of audio) and a mono stream at another rate and quality.
run(sox -R -n -r 44100 -b 16 -c 2 ${OUT}/short.wav synth 0.05 sine 440 pinknoise vol 0.5)
run(sox -R -n -r 22050 -b 16 -c 1 ${OUT}/mono.wav synth 0.3 sine 200-2000 vol 0.5)
file(MAKE_DIRECTORY ${OUT}/seeds)
run(oggenc -Q -q 6 -s 7 -o ${OUT}/seeds/short.ogg ${OUT}/short.wav)
run(oggenc -Q -q -1 -s 8 -o ${OUT}/seeds/mono.ogg ${OUT}/mono.wav)
file(COPY_FILE ${OUT}/test_effect.ogg ${OUT}/seeds/effect.ogg)
file(REMOVE ${OUT}/test_music.wav ${OUT}/test_effect.wav ${OUT}/short.wav ${OUT}/mono.wav)

foreach(name test_music test_effect)
  run(oggdec -Q -R -b 16 -e 0 -s 1 -o ${OUT}/${name}.raw ${OUT}/${name}.ogg)
endforeach()

# The game's music, while it is there.
file(SIZE ${MUSIC} music_bytes)
if(music_bytes GREATER 0)
  file(COPY_FILE ${MUSIC} ${OUT}/game_music.ogg)
  run(oggdec -Q -R -b 16 -e 0 -s 1 -o ${OUT}/game_music.raw ${OUT}/game_music.ogg)
else()
  file(WRITE ${OUT}/game_music.ogg "")
  file(WRITE ${OUT}/game_music.raw "")
endif()
