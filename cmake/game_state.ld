/* The game's own variables (the .data and .bss of every object in
   libquibbo_core.a) gathered in two output sections of their own, bracketed
   by hidden symbols, so a console state can carry them and a reset can put
   them back (console/session/game_memory.h). Added to the default linker
   script (INSERT), which places everything else as usual.
   Read-only data made writable only for its relocations (.data.rel.ro and
   .data.rel.ro.*: const tables holding addresses) stays where the default
   script puts it, read-only after start-up: the patterns below take every
   .data.* name but those. */
SECTIONS
{
  .quibbo_game_data :
  {
    PROVIDE_HIDDEN(quibbo_game_data_begin = .);
    *libquibbo_core.a:*(.data .data.[!r]* .data.r[!e]* .data.re[!l]* .data.rel .data.rel.[!r]* .data.rel.r[!o]*)
    PROVIDE_HIDDEN(quibbo_game_data_end = .);
  }
}
INSERT AFTER .data;

SECTIONS
{
  .quibbo_game_bss :
  {
    PROVIDE_HIDDEN(quibbo_game_bss_begin = .);
    *libquibbo_core.a:*(.bss .bss.* COMMON)
    PROVIDE_HIDDEN(quibbo_game_bss_end = .);
  }
}
INSERT AFTER .bss;
