# Runs the preset generator and compares its output with the committed table.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_ramp_presets failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${OUTPUT} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${EXPECTED} is not what make_ramp_presets writes now; "
                      "rebuild the target ramp_preset_source if the change is meant")
endif()
