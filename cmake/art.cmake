# The pictures' legibility check: composes the four frames from the built
# pictures exactly as the game does and measures the label texts against
# them (tools/contrast.cpp). Needs the SDL layer's picture decoder.
if(NOT TARGET quarnel_ui_sdl)
  return()
endif()

add_executable(contrast ${PROJECT_SOURCE_DIR}/tools/contrast.cpp)
target_link_libraries(contrast PRIVATE quarnel_ui_sdl quarnel_ui_core)

if(QUARNEL_TESTS AND TARGET quarnel_assets)
  add_dependencies(contrast quarnel_assets)
  add_test(NAME art_contrast COMMAND contrast ${QUARNEL_RUN_DIR})
  set_tests_properties(art_contrast PROPERTIES LABELS unit)
endif()
