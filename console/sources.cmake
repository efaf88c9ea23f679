# The simulated console's sources, named once for every build that carries it:
# the PC build (console/CMakeLists.txt), the browser build (the same file with
# QUIBBO_WEB) and the headless replay that the console's compiler builds
# (tests/device/).
set(_console ${CMAKE_CURRENT_LIST_DIR})

# Everywhere: the machine (memory, registers, devices, clock, sound device,
# frame checksum), the native co-processor engine, and what every front end
# shares around a session (replays, input scripts, output files, options).
set(QUIBBO_CONSOLE_SOURCES
  ${_console}/machine/clock.cpp
  ${_console}/machine/console.cpp
  ${_console}/machine/devices.cpp
  ${_console}/machine/dsp.cpp
  ${_console}/machine/frame_crc.cpp
  ${_console}/machine/mmio.cpp
  ${_console}/coproc/engine.cpp
  ${_console}/coproc/engine_native.cpp
  ${_console}/session/device_game_state.cpp
  ${_console}/session/host_files.cpp
  ${_console}/session/host_file_read.cpp
  ${_console}/session/input_script.cpp
  ${_console}/session/flip_report.cpp
  ${_console}/session/launcher_options.cpp
  ${_console}/session/output_file.cpp
  ${_console}/session/power_on.cpp
  ${_console}/session/replay_file.cpp
  ${_console}/session/replay_session.cpp
  ${_console}/session/text_parse.cpp
  ${_console}/session/console_state.cpp
  ${_console}/session/state_file.cpp
)
# Players' songs: making a song file from a track, its chart from the track's
# beats, choosing one for the game (a library of its own, quibbo_songs, above
# the game it hands the song to). The Vorbis encoder that converts tracks at
# other rates or channel counts is there on the PC only.
set(QUIBBO_SONG_SOURCES
  ${_console}/songs/chart_maker.cpp
  ${_console}/songs/song_maker.cpp
  ${_console}/songs/track_pcm.cpp
  ${_console}/songs/track_resample.cpp
)
set(QUIBBO_SONG_PC_SOURCES ${_console}/songs/track_convert.cpp)
set(QUIBBO_SONG_BARE_SOURCES ${_console}/songs/track_convert_none.cpp)
# On the PC: PNG frames (zlib), the ARM940T image in the CPU emulator
# (Unicorn, loaded when first used), the hand-over of frames and sound to
# a front end's thread.
set(QUIBBO_CONSOLE_PC_SOURCES
  ${_console}/coproc/arm940t_cache.cpp
  ${_console}/coproc/arm940t_cost.cpp
  ${_console}/coproc/arm9tdmi_timing.cpp
  ${_console}/coproc/engine_arm.cpp
  ${_console}/coproc/unicorn_library.cpp
  ${_console}/cpu/arm920t_cost.cpp
  ${_console}/cpu/device_calls.cpp
  ${_console}/cpu/device_data_reads.cpp
  ${_console}/cpu/device_engine.cpp
  ${_console}/cpu/device_process.cpp
  ${_console}/cpu/elf_image.cpp
  ${_console}/session/audio_ring.cpp
  ${_console}/session/frame_mailbox.cpp
  ${_console}/session/frame_output.cpp
  ${_console}/session/loaded_library.cpp
  ${_console}/session/replay_pack_zlib.cpp
  ${_console}/session/state_pack_zlib.cpp
  ${_console}/session/game_memory.cpp
)
# On Windows: the PC's without the CPU emulator (none is built for Windows).
set(QUIBBO_CONSOLE_WINDOWS_SOURCES
  ${_console}/coproc/engine_arm_none.cpp
  ${_console}/cpu/device_engine_none.cpp
  ${_console}/session/audio_ring.cpp
  ${_console}/session/frame_mailbox.cpp
  ${_console}/session/frame_output.cpp
  ${_console}/session/host_files_windows.cpp
  ${_console}/session/host_folders_windows.cpp
  ${_console}/session/loaded_library_windows.cpp
  ${_console}/session/replay_pack_zlib.cpp
  ${_console}/session/state_pack_zlib.cpp
  ${_console}/session/game_memory.cpp
)
# Where there is neither: frame checksums only, the native engine only.
# Replays are written unpacked there (the page packs them itself).
# States go stored, and the game's variables are gathered only where the
# link does so (the handhelds' core: game_memory.cpp in place of _none).
set(QUIBBO_CONSOLE_BARE_SOURCES ${_console}/session/frame_output_nozlib.cpp
  ${_console}/coproc/engine_arm_none.cpp ${_console}/cpu/device_engine_none.cpp
  ${_console}/session/replay_pack_none.cpp ${_console}/session/state_pack_none.cpp
  ${_console}/session/game_memory_none.cpp)
# The link script that gathers the game's variables (see session/game_memory.h).
set(QUIBBO_GAME_STATE_LD ${_console}/../cmake/game_state.ld)
set(QUIBBO_GAME_STATE_WINDOWS_LD ${_console}/../cmake/game_state_windows.ld)
# The replays kept in a data directory, and the private directory of a
# playback: on the PC, the page and the console's bare C library (its folders
# listed by the kernel's getdents64).
set(QUIBBO_REPLAY_LIBRARY_SOURCES ${_console}/session/replay_library.cpp ${_console}/session/host_folders.cpp
  ${_console}/session/host_folder_tree.cpp)
set(QUIBBO_REPLAY_LIBRARY_BARE_SOURCES ${_console}/session/replay_library.cpp
  ${_console}/session/host_folders_none.cpp ${_console}/session/host_folder_tree.cpp)
