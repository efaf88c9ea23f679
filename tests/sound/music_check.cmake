# Renders the music again and compares the fingerprint of its samples with
# the committed one. Arguments: GENERATOR, WAV, CRC, COMMITTED.
execute_process(COMMAND ${GENERATOR} ${WAV} ${CRC} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_music failed (${status})")
endif()
file(REMOVE ${WAV})
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CRC} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "make_music no longer renders the samples sound/music.ogg was encoded from; "
                      "re-encode it on purpose with the target music_asset")
endif()
