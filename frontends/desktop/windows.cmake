# quibbo.exe, the launcher with its window (included by CMakeLists.txt on
# Windows, with QUIBBO_LAUNCHER_WINDOWS_SOURCES set). A GUI program: Explorer
# opens no console window for it, and windows_console.cpp prints to the
# terminal that started it. SDL2.dll and SDL2_ttf.dll (built by
# scripts/fetch-windows-libs) are loaded at first use, as on Linux, from
# beside quibbo.exe: only their headers are needed here. Windows manages its
# windows, so Xlib's question is not asked.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED sdl2)
pkg_check_modules(SDL2_TTF REQUIRED SDL2_ttf)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
add_library(quibbo_sdl_headers INTERFACE)
target_include_directories(quibbo_sdl_headers SYSTEM INTERFACE ${SDL2_INCLUDE_DIRS} ${SDL2_TTF_INCLUDE_DIRS})
# quibbo.exe keeps its own main: SDL's headers must not rename it SDL_main.
target_compile_definitions(quibbo_sdl_headers INTERFACE SDL_MAIN_HANDLED)

add_library(quibbo_desktop STATIC ${QUIBBO_DESKTOP_SOURCES})
target_include_directories(quibbo_desktop PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quibbo_desktop PUBLIC quibbo_sdl_headers PkgConfig::INIH quibbo_console quibbo_data_file)
target_compile_definitions(quibbo_desktop PRIVATE
  QUIBBO_SDL2_LIBRARY="SDL2.dll" QUIBBO_SDL2_PACKAGE="beside quibbo.exe"
  QUIBBO_SDL2_TTF_LIBRARY="SDL2_ttf.dll" QUIBBO_SDL2_TTF_PACKAGE="beside quibbo.exe")
quibbo_warnings(quibbo_desktop)

# The icon (the title's first letter, as on Linux, at Windows' sizes, drawn
# by tools/make_icon under Wine) and the version, compiled into the program
# by windres.
add_executable(make_icon ${CMAKE_SOURCE_DIR}/tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE quibbo_core ZLIB::ZLIB)
quibbo_warnings(make_icon)
set(ico ${CMAKE_CURRENT_BINARY_DIR}/quibbo.ico)
add_custom_command(OUTPUT ${ico}
  COMMAND make_icon 16 24 32 48 64 256 ${ico}
  DEPENDS make_icon
  COMMENT "Drawing quibbo.ico"
  VERBATIM)
set(QUIBBO_ICO ${ico})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/quibbo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/quibbo.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/quibbo.rc PROPERTIES OBJECT_DEPENDS ${ico})

add_executable(quibbo WIN32
  ${QUIBBO_LAUNCHER_WINDOWS_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/windows_console.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/overlay.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window_sdl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window_mode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window_overlays.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_out_sdl.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/quibbo.rc
)
set_target_properties(quibbo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(quibbo PRIVATE quibbo_songs quibbo_core quibbo_console quibbo_desktop quibbo_version shell32 ole32 winmm)
# The C and C++ runtimes inside: the archive ships only SDL's DLLs.
target_link_options(quibbo PRIVATE -static)
quibbo_warnings(quibbo)

# What quibbo.exe loads lies beside it, in the build folder as in the archive.
set(QUIBBO_WINDOWS_RUNTIME_FILES ${QUIBBO_WINDOWS_PREFIX}/bin/SDL2.dll ${QUIBBO_WINDOWS_PREFIX}/bin/SDL2_ttf.dll
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
    CACHE INTERNAL "The DLLs and the font quibbo.exe loads from its own folder")
add_custom_command(TARGET quibbo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUIBBO_WINDOWS_RUNTIME_FILES} ${CMAKE_BINARY_DIR}
  VERBATIM)
