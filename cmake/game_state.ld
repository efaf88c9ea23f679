/* The game's own variables (the .data and .bss of every object in
   libquibbo_core.a) gathered in two output sections of their own, bracketed
   by hidden symbols, so a console state can carry them and a reset can put
   them back (console/session/game_memory.h). Added to the default linker
   script (INSERT), which places everything else as usual.
   Read-only data made writable only for its relocations (.data.rel.ro and
   .data.rel.ro.*: const tables holding addresses) stays where the default
   script puts it, read-only after start-up: the patterns below take every
   .data.* name but those. Writable data that holds addresses from the start
   (.data.rel, .data.rel.local) stays out as well: the game has none, and a
   state must carry no address; the sanitizers keep their records of the
   globals there, which a state loaded from another process would wreck.
   The tables only the game's start-up writes (platform/startup_made.h) go
   in a third section, whole pages of 64 KiB, which the console
   write-protects once the start-up is done. */
SECTIONS
{
  .quibbo_game_data :
  {
    PROVIDE_HIDDEN(quibbo_game_data_begin = .);
    *libquibbo_core.a:*(.data .data.[!r]* .data.r[!e]* .data.re[!l]*)
    PROVIDE_HIDDEN(quibbo_game_data_end = .);
  }
}
INSERT AFTER .data;

SECTIONS
{
  .quibbo_game_bss :
  {
    PROVIDE_HIDDEN(quibbo_game_bss_begin = .);
    *libquibbo_core.a:*(.bss .bss.[!.]* COMMON)
    PROVIDE_HIDDEN(quibbo_game_bss_end = .);
  }
}
INSERT AFTER .bss;

SECTIONS
{
  .quibbo_startup_made (NOLOAD) : ALIGN(0x10000)
  {
    PROVIDE_HIDDEN(quibbo_startup_made_begin = .);
    *libquibbo_core.a:*(.bss..quibbo_startup_made)
    . = ALIGN(0x10000);
    PROVIDE_HIDDEN(quibbo_startup_made_end = .);
  }
}
INSERT AFTER .bss;
