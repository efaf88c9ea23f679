/* The game's own variables (the .data and .bss of every object in
   libquibbo_core.a) gathered in two output sections of their own, bracketed
   by hidden symbols, so the core can put them back as they were when it was
   loaded before it starts the game again. Added to the default linker script
   (INSERT), which places everything else as usual. */
SECTIONS
{
  .quibbo_game_data :
  {
    PROVIDE_HIDDEN(quibbo_game_data_begin = .);
    *libquibbo_core.a:*(.data .data.*)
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
