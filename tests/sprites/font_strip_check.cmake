# Runs the font strip generator and compares its output with the committed
# sprites/font_strip.cpp. Arguments: GENERATOR, FONT, OUTPUT, COMMITTED.
execute_process(COMMAND ${GENERATOR} ${FONT} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_font_strip failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what make_font_strip makes from ${FONT}; "
                      "rebuild it on purpose with the target font_strip_source")
endif()
