# The simulated console's sources, named once for every build that carries it:
# the PC build (pc/), the browser build (web/) and the headless replay that
# the console's compiler builds (tests/device/).
set(_pc ${CMAKE_CURRENT_LIST_DIR})

# The console itself: memory, registers, devices, clock, co-processor engines.
set(QUIBBO_CONSOLE_SOURCES
  ${_pc}/input_script.cpp
  ${_pc}/output_file.cpp
  ${_pc}/text_parse.cpp
  ${_pc}/replay_file.cpp
  ${_pc}/replay_session.cpp
  ${_pc}/sim_clock.cpp
  ${_pc}/sim_console.cpp
  ${_pc}/sim_devices.cpp
  ${_pc}/sim_dsp.cpp
  ${_pc}/sim_mmio.cpp
  ${_pc}/coproc_engine.cpp
  ${_pc}/coproc_engine_native.cpp
  ${_pc}/frame_crc.cpp
)
# On the PC: PNG frames (zlib), the ARM940T image in the CPU emulator
# (Unicorn), and the hand-over of frames and sound to the window's thread.
set(QUIBBO_CONSOLE_PC_SOURCES ${_pc}/frame_output.cpp ${_pc}/coproc_engine_arm.cpp ${_pc}/unicorn_library.cpp
  ${_pc}/arm940t_cache.cpp ${_pc}/arm940t_cost.cpp
  ${_pc}/audio_ring.cpp ${_pc}/frame_mailbox.cpp ${_pc}/replay_pack_zlib.cpp)
# Where there is neither: frame checksums only, the native engine only.
# Replays are written unpacked there (the page packs them itself).
set(QUIBBO_CONSOLE_BARE_SOURCES ${_pc}/frame_output_nozlib.cpp ${_pc}/coproc_engine_arm_none.cpp
  ${_pc}/replay_pack_none.cpp)
# The replays kept in a data directory, and the private directory of a
# playback: on the PC and the page; the console's bare C library has no
# directories to list or make, so its replay build records but neither keeps
# rounds nor plays back.
set(QUIBBO_REPLAY_LIBRARY_SOURCES ${_pc}/replay_library.cpp)
set(QUIBBO_REPLAY_LIBRARY_BARE_SOURCES ${_pc}/replay_library_none.cpp)

# The launcher's options (the page reads them too), the launcher, and what
# stands in for the window and the sound output where there are none.
set(QUIBBO_OPTIONS_SOURCES ${_pc}/launcher_options.cpp)
set(QUIBBO_LAUNCHER_SOURCES ${_pc}/launcher.cpp ${_pc}/stop_signals.cpp ${_pc}/xdg_dirs.cpp)
set(QUIBBO_HEADLESS_SOURCES ${_pc}/window_none.cpp ${_pc}/audio_out_none.cpp)
