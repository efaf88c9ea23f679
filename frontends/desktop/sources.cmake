# The desktop's launcher without a window: what the other builds compile of
# this front end (its headless launcher under Node in the browser build, and
# the headless replay that the console's compiler builds in tests/device/).
set(_desktop ${CMAKE_CURRENT_LIST_DIR})

set(QUIBBO_LAUNCHER_SOURCES ${_desktop}/launcher.cpp ${_desktop}/stop_signals.cpp ${_desktop}/xdg_dirs.cpp
    ${_desktop}/prompt_wakeups.cpp)
# What stands in for the window and the sound output where there are none.
set(QUIBBO_HEADLESS_SOURCES ${_desktop}/window_none.cpp ${_desktop}/audio_out_none.cpp)
