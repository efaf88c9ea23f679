# Runs the marked program under qemu-user with the frame instruction counter
# and compares its report with the counts worked out in marked_frame.S.
#   cmake -DQEMU=qemu-arm -DPLUGIN=libframe_insns.so -DPROGRAM=FILE -P check_frame_insns.cmake
set(out ${PROGRAM}.txt)
file(REMOVE ${out})
execute_process(COMMAND ${QEMU} -plugin ${PLUGIN},out=${out} ${PROGRAM} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${out})
  message(FATAL_ERROR "${QEMU} with the counter failed (${status}): ${errors}")
endif()
file(READ ${out} report)
set(expected "frame 7 insns=206\nstartup insns=5\nbetween insns=3\ntotal insns=214\n")
if(NOT report STREQUAL expected)
  message(FATAL_ERROR "the counter reports:\n${report}expected:\n${expected}")
endif()
message(STATUS "${report}")
