# Reads the listing of `arm-none-eabi-objdump -d --no-show-raw-insn PROGRAM`
# and reports every instruction an ARM920T running Linux programs cannot run:
# anything beyond ARMv4T in ARM state (blx, clz, ldrd/strd, pld, the v5E DSP
# and v6 forms, Thumb), coprocessor and floating-point instructions (the
# console has no FPU), and system calls of any kind but the old ABI's
# (swi 0x900000 + n). Data in code shows as .word and passes.
#
# The unwinder of the C++ runtime has helpers that save and restore VFP and
# iWMMXt registers; they run only when an unwind table names such registers,
# which soft-float ARMv4T code never does. They are counted apart, not passed
# silently.
#
# Prints the offending lines and a summary; exits 1 if any was found, or if the
# listing holds fewer than `minimum` instructions (-v minimum=N, default 100).
BEGIN {
  cond = "(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"
  allowed = "^((b|bl|bx)" cond \
    "|(and|eor|sub|rsb|add|adc|sbc|rsc|orr|mov|bic|mvn|lsl|lsr|asr|ror|rrx)s?" cond \
    "|(mul|mla|umull|umlal|smull|smlal)s?" cond \
    "|(tst|teq|cmp|cmn)" cond \
    "|(ldr|str)(b|h|sb|sh|t|bt)?" cond \
    "|(ldm|stm)(ia|ib|da|db|fd|fa|ed|ea)?" cond \
    "|(push|pop|swp|swpb|mrs|msr)" cond \
    "|nop|udf|\\.word|\\.short|\\.byte)$"
  unreachable = "^<__gnu_Unwind_(Save|Restore)_(VFP|VFP_D|VFP_D_16_to_31|WMMXD|WMMXC)>:$"
  instructions = 0; bad = 0; skipped = 0
  if (minimum == "") minimum = 100
}
/^[0-9a-f]+ <.*>:$/ { inUnreachable = ($2 ~ unreachable); function_name = $2; next }
/^ *[0-9a-f]+:\t/ {
  split($0, field, "\t")
  mnemonic = field[2]; sub(/ .*/, "", mnemonic)
  operands = field[3]
  instructions++
  if (mnemonic ~ ("^(svc|swi)" cond "$")) {
    # Old-ABI calls carry their number in the immediate: 0x900000 .. 0x9fffff.
    if (operands !~ /^0x009[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$/) report(mnemonic " " operands)
    next
  }
  if (mnemonic ~ allowed) next
  if (inUnreachable) { skipped++; next }
  report($0)
}
function report(line) {
  bad++
  if (bad <= 20) printf "  %s %s\n", function_name, line
}
END {
  if (instructions < minimum) { printf "armv4t scan: only %d instructions in the listing\n", instructions; exit 1 }
  if (bad) { printf "armv4t scan: %d of %d instructions are not for the console\n", bad, instructions; exit 1 }
  printf "armv4t scan: %d instructions, all ARMv4T", instructions
  if (skipped) printf " (besides %d in the unwinder's VFP/iWMMXt register helpers, never reached)", skipped
  printf "\n"
}
