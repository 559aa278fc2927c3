# The icon above the window icon's 32 x 32, rendered from its vector drawing
# at build time: 64, 128 and 256 for the menu and AppStream, 192 and 512 for
# a web app manifest. They land in <build>/icons/<n>x<n>/apps/quarnel.png,
# laid out as an icon theme (target quarnel_icons). The window icon itself
# stays the hand-drawn XPM.
set(QUARNEL_ICON_SVG ${PROJECT_SOURCE_DIR}/assets/icon/scalable/apps/quarnel.svg)
set(QUARNEL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(QUARNEL_ICON_SIZES 64 128 192 256 512)
if(QUARNEL_ASSETS)
  find_program(QUARNEL_RSVG_CONVERT rsvg-convert)
  if(NOT QUARNEL_RSVG_CONVERT)
    message(FATAL_ERROR "The icons need rsvg-convert: apt-get install librsvg2-bin")
  endif()
  set(pngs)
  set(folders)
  foreach(size ${QUARNEL_ICON_SIZES})
    set(png ${QUARNEL_ICON_DIR}/${size}x${size}/apps/quarnel.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARNEL_ICON_DIR}/${size}x${size}/apps
      COMMAND ${QUARNEL_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
              ${QUARNEL_ICON_SVG}
      DEPENDS ${QUARNEL_ICON_SVG}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND pngs ${png})
    list(APPEND folders ${size}x${size})
  endforeach()
  add_custom_target(quarnel_icons ALL DEPENDS ${pngs})

  if(QUARNEL_TESTS)
    set(check ${PROJECT_SOURCE_DIR}/assets/icon/check_icons.sh)
    add_test(NAME icons_rendered COMMAND bash ${check} ${QUARNEL_ICON_DIR} ${folders})
    set_tests_properties(icons_rendered PROPERTIES LABELS unit TIMEOUT 60)
    # What the package installs, from a real install into a private prefix.
    if(QUARNEL_PLATFORM STREQUAL "sdl")
      set(prefix ${CMAKE_BINARY_DIR}/icons-install-check)
      add_test(NAME icons_install COMMAND bash -c "rm -rf -- \"$1\" && \"$2\" --install \"$3\" --prefix \"$1\""
        icons_install ${prefix} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
      add_test(NAME icons_installed COMMAND bash ${check} ${prefix}/share/icons/hicolor
        32x32 64x64 128x128 256x256 scalable)
      set_tests_properties(icons_install PROPERTIES LABELS unit TIMEOUT 120
        FIXTURES_SETUP icons_tree)
      set_tests_properties(icons_installed PROPERTIES LABELS unit TIMEOUT 60
        FIXTURES_REQUIRED icons_tree)
    endif()
  endif()
endif()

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
  set_tests_properties(art_contrast PROPERTIES LABELS unit TIMEOUT 120)
endif()
