# The game's sound, for the SDL layer: included from platform/sdl/CMakeLists.txt
# once quarnel_ui_sdl exists. With libpulse the cues go to the sound server
# in one piece each; without it, or without a running server, through SDL.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSE IMPORTED_TARGET libpulse)
pkg_check_modules(PULSE_SIMPLE IMPORTED_TARGET libpulse-simple)

target_sources(quarnel_ui_sdl PRIVATE ${PROJECT_SOURCE_DIR}/platform/sdl/sound_clip.cpp)
if(PULSE_FOUND)
  target_sources(quarnel_ui_sdl PRIVATE ${PROJECT_SOURCE_DIR}/platform/sdl/pulse_sound.cpp)
  # Public: the tests and the measuring tool reach the server output too.
  target_compile_definitions(quarnel_ui_sdl PUBLIC QUARNEL_HAVE_PULSE)
  target_link_libraries(quarnel_ui_sdl PRIVATE PkgConfig::PULSE)
else()
  message(STATUS "libpulse not found: the game's sound goes through SDL only")
endif()

# Listening by analysis, for tuning tools/gen_sounds.cpp.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(cue_report ${PROJECT_SOURCE_DIR}/tools/cue_report.cpp)
  set_target_properties(cue_report PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()

# For scripts/measure-sound.sh: plays the cues at the game's pace and
# records a null sink's monitor.
if(PULSE_FOUND AND PULSE_SIMPLE_FOUND AND NOT CMAKE_CROSSCOMPILING)
  add_executable(sound_drive ${PROJECT_SOURCE_DIR}/tools/sound_drive.cpp)
  target_link_libraries(sound_drive PRIVATE quarnel_ui_sdl PkgConfig::PULSE_SIMPLE)
  set_target_properties(sound_drive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()
