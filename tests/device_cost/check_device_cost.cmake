# Runs each case program under qemu-arm with the cost counter and compares its
# "total" line with the counts worked out by hand (prices: the plugin's
# defaults, a line fill 30 cycles, a castout 16, a taken branch 2 more, a
# multiply 3 more, a load-use interlock 1).
#   cmake -DQEMU=qemu-arm -DPLUGIN=libdevice_cost.so -DPROGRAMS=DIR -P check_device_cost.cmake
set(cases
  # loop: 3 + 3 x 1000 + 1 instructions; 3004 + 3000 + 1 + 2 x 999 + 30 + 30 cycles
  "loop|insns=3004 cycles=8063 muls=1000 loaduse=1 branches=999 imiss=1 dmiss=1 writebacks=0 stores=0"
  # lines: 5 + 3 x 512 + 1 + 3 x 512 + 1 + 3 x 512 + 2 instructions;
  # 4617 + 2 x 1533 + 30 x (3 + 1024) + 16 x 512 cycles
  "lines|insns=4617 cycles=46685 muls=0 loaduse=0 branches=1533 imiss=3 dmiss=1024 writebacks=512 stores=0"
)
set(failed 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  set(out ${PROGRAMS}/cost_${name}.txt)
  file(REMOVE ${out})
  execute_process(COMMAND ${QEMU} -plugin ${PLUGIN},out=${out} ${PROGRAMS}/cost_${name}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS ${out})
    message(SEND_ERROR "${name}: qemu-arm with the counter failed (${status}): ${errors}")
    set(failed 1)
    continue()
  endif()
  file(READ ${out} report)
  string(REPLACE " " ";" fields "${expected}")
  foreach(field IN LISTS fields)
    string(REGEX MATCH "(^| )${field}( |\n|$)" found "${report}")
    if(NOT found)
      message(SEND_ERROR "${name}: expected ${field} in: ${report}")
      set(failed 1)
    endif()
  endforeach()
  message(STATUS "${name}: ${report}")
endforeach()
if(failed)
  message(FATAL_ERROR "the cost counter's counts are off")
endif()
