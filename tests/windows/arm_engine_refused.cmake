# quibbo.exe --coproc arm: this build has no arm engine (no CPU emulator is
# built for Windows), which it says in one line before it exits non-zero.
# Usage: cmake -DRUN="<wine-run;prefix;quibbo.exe>" -P arm_engine_refused.cmake
execute_process(COMMAND ${RUN} --headless --coproc arm --frames 3
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "--coproc arm ran (exit 0): ${output}${errors}")
endif()
string(REGEX MATCHALL "\n" line_ends "${errors}")
list(LENGTH line_ends lines)
if(NOT lines EQUAL 1 OR NOT errors MATCHES "no arm engine")
  message(FATAL_ERROR "expected one line naming the missing arm engine, got (exit ${status}):\n${errors}")
endif()
if(NOT output STREQUAL "")
  message(FATAL_ERROR "printed frames anyway:\n${output}")
endif()
