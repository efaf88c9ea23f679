# The desktop front end's source lists. The launcher without a window is what
# the other builds compile of this front end (its headless launcher under Node
# in the browser build, and the headless replay that the console's compiler
# builds in tests/device/).
set(_desktop ${CMAKE_CURRENT_LIST_DIR})

set(QUIBBO_LAUNCHER_SOURCES ${_desktop}/launcher.cpp ${_desktop}/stop_signals.cpp ${_desktop}/xdg_dirs.cpp
    ${_desktop}/prompt_wakeups.cpp ${_desktop}/quick_states.cpp
    ${_desktop}/rewind_ring.cpp)
# What stands in for the window and the sound output where there are none.
set(QUIBBO_HEADLESS_SOURCES ${_desktop}/window_none.cpp ${_desktop}/audio_out_none.cpp ${_desktop}/song_drops_none.cpp)
# The window's comforts, on every desktop: the player's settings, the key map,
# the remembered window placement, the picture's place in the
# window, and the tables of the libraries loaded at first use.
set(QUIBBO_DESKTOP_SOURCES ${_desktop}/key_map.cpp ${_desktop}/picture_fit.cpp
    ${_desktop}/player_setup.cpp ${_desktop}/save_watch.cpp ${_desktop}/sdl_library.cpp
    ${_desktop}/sdl_ttf_library.cpp ${_desktop}/settings.cpp ${_desktop}/window_state.cpp)
