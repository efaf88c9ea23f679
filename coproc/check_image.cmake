# Checks the co-processor image after linking (cmake -P, with ELF, BIN,
# OBJDUMP and NM set): every instruction must be one the ARM940T (ARMv4T, ARM
# state) has, and the image, its variables and the stack room must stay below
# 0x100000, where the stack starts.

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${ELF}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${ELF}")
endif()

set(cond "(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?")
set(allowed
  "^(b|bl|bx)${cond}$"
  "^(and|eor|sub|rsb|add|adc|sbc|rsc|orr|mov|bic|mvn|lsl|lsr|asr|ror|rrx|mul|mla|umull|umlal|smull|smlal)s?${cond}$"
  "^(tst|teq|cmp|cmn)${cond}$"
  "^(ldr|str)(b|h|sb|sh|t|bt)?${cond}$"
  "^(ldm|stm)(ia|ib|da|db|fd|fa|ed|ea)?${cond}$"
  "^(push|pop|swp|swpb|mrs|msr|mcr|mrc|cdp|ldc|stc|ldcl|stcl|svc|swi)${cond}$"
  "^nop$"
  "^\\.(word|short|byte)$")

string(REPLACE "\n" ";" lines "${listing}")
set(bad "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *[0-9a-f]+:\t([^ \t]+)")
    continue()
  endif()
  set(mnemonic "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(mnemonic MATCHES "${pattern}")
      set(ok TRUE)
      break()
    endif()
  endforeach()
  if(NOT ok)
    string(STRIP "${line}" line)
    list(APPEND bad "${line}")
  endif()
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "${ELF}: only ${count} instructions found; is the listing as expected?")
endif()
if(bad)
  list(LENGTH bad n)
  list(SUBLIST bad 0 10 shown)
  string(REPLACE ";" "\n  " shown "${shown}")
  message(FATAL_ERROR "${ELF}: ${n} instructions the ARM940T does not have, e.g.\n  ${shown}")
endif()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(name __image_end __variables_end STACK_ROOM STACK_TOP)
  if(NOT symbols MATCHES "([0-9a-f]+) [A-Za-z] ${name}\n")
    message(FATAL_ERROR "${ELF}: symbol ${name} missing")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
file(SIZE ${BIN} image_bytes)
if(NOT image_bytes EQUAL __image_end)
  message(FATAL_ERROR "${BIN}: ${image_bytes} bytes, but the image ends at ${__image_end}")
endif()
math(EXPR reach "${__variables_end} + ${STACK_ROOM}")
if(reach GREATER STACK_TOP)
  message(FATAL_ERROR "image, variables and stack reach ${reach}, past ${STACK_TOP}")
endif()
math(EXPR variables "${__variables_end} - ${__image_end}")
message(STATUS "coproc image: ${image_bytes} bytes, ${variables} bytes of variables, ${count} instructions, all ARMv4T")
