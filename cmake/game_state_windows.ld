/* The game's own variables (the .data and .bss of every object in
   libquibbo_core.a) gathered in two sections of the program or DLL of their
   own, bracketed by symbols, so a console state can carry them and a reset
   can put them back (game_state.ld on Linux). Added
   to the linker's default script for PE images (INSERT); the names are kept
   to the eight letters of a PE section header. */
SECTIONS
{
  .qgdata BLOCK(__section_alignment__) :
  {
    quibbo_game_data_begin = .;
    *libquibbo_core.a:*(.data .data.* .data$*)
    quibbo_game_data_end = .;
  }
}
INSERT AFTER .data;

SECTIONS
{
  .qgbss BLOCK(__section_alignment__) (NOLOAD) :
  {
    quibbo_game_bss_begin = .;
    *libquibbo_core.a:*(.bss .bss.* .bss$* COMMON)
    quibbo_game_bss_end = .;
  }
}
INSERT AFTER .bss;
