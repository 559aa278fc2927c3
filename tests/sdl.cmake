# The SDL layer without a window: sound under the disk audio driver, fonts.
add_executable(platform_tests test_sound.cpp test_fonts.cpp)
target_link_libraries(platform_tests PRIVATE quarnel_ui_sdl GTest::gtest_main)
target_compile_definitions(platform_tests PRIVATE QUARNEL_RUN_DIR="${QUARNEL_RUN_DIR}")
add_dependencies(platform_tests quarnel_assets)
set(platform_env "")
if(QUARNEL_SANITIZE)
  # The statistics of the suppressions would stand on the program's stderr,
  # which the close tests expect empty.
  set(platform_env
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0")
endif()
gtest_discover_tests(platform_tests PROPERTIES LABELS platform TIMEOUT 120 ENVIRONMENT "${platform_env}"
                     DISCOVERY_TIMEOUT 30)

# The game's sound against real servers it starts itself: PulseAudio and
# PipeWire's Pulse server.
get_target_property(sdl_definitions quarnel_ui_sdl INTERFACE_COMPILE_DEFINITIONS)
if("QUARNEL_HAVE_PULSE" IN_LIST sdl_definitions)
  add_executable(sound_server_tests test_sound_server.cpp)
  target_link_libraries(sound_server_tests PRIVATE quarnel_ui_sdl GTest::gtest_main)
  target_compile_definitions(sound_server_tests PRIVATE QUARNEL_RUN_DIR="${QUARNEL_RUN_DIR}"
                             QUARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(sound_server_tests quarnel_assets)
  gtest_discover_tests(sound_server_tests PROPERTIES LABELS platform TIMEOUT 120
                       ENVIRONMENT "${platform_env}" DISCOVERY_TIMEOUT 30)
endif()

# The picture decoder: golden pixels, and damaged, cut and oversized files.
# While SDL_image is on the system the game's own pictures are also held
# against its decode.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PICTURE_TESTS REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SDL_IMAGE_COMPARE IMPORTED_TARGET sdl2 SDL2_image)
add_executable(picture_tests test_pictures.cpp)
target_link_libraries(picture_tests PRIVATE quarnel_ui_sdl quarnel_jpeg PkgConfig::PICTURE_TESTS
                      GTest::gtest_main)
target_include_directories(picture_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(picture_tests PRIVATE QUARNEL_RUN_DIR="${QUARNEL_RUN_DIR}"
  QUARNEL_PICTURE_SEEDS="${PROJECT_SOURCE_DIR}/fuzz/corpus/picture")
if(SDL_IMAGE_COMPARE_FOUND)
  target_link_libraries(picture_tests PRIVATE PkgConfig::SDL_IMAGE_COMPARE)
  target_compile_definitions(picture_tests PRIVATE QUARNEL_COMPARE_SDL_IMAGE)
endif()
add_dependencies(picture_tests quarnel_assets)
gtest_discover_tests(picture_tests PROPERTIES LABELS platform TIMEOUT 120 ENVIRONMENT "${platform_env}"
                     DISCOVERY_TIMEOUT 30)

# The high-score file under real faults (fork, limits, another user, kill -9):
# POSIX only, so not in the unit tests that also run under Wine.
add_executable(fault_tests test_faults.cpp)
target_link_libraries(fault_tests PRIVATE quarnel_game GTest::gtest_main)
target_include_directories(fault_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
gtest_discover_tests(fault_tests PROPERTIES LABELS unit TIMEOUT 120 DISCOVERY_TIMEOUT 30)

# Under the sanitizers, the real program's start-up errors and its normal
# close: LeakSanitizer runs at its exit, with the suppressions above.
if(QUARNEL_SANITIZE)
  find_program(XVFB Xvfb REQUIRED)
  find_program(XDOTOOL xdotool REQUIRED)
  find_program(XWININFO xwininfo REQUIRED)
  find_program(XWD xwd REQUIRED)
  find_program(XPROP xprop REQUIRED)
  pkg_check_modules(E2E_X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(e2e_sanitized_tests test_e2e.cpp)
  pkg_check_modules(E2E_IMAGE REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
  target_link_libraries(e2e_sanitized_tests PRIVATE quarnel_ui_sdl PkgConfig::E2E_X11
                        PkgConfig::E2E_IMAGE GTest::gtest_main)
  target_include_directories(e2e_sanitized_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(e2e_sanitized_tests PRIVATE
    QUARNEL_RUN_DIR="${QUARNEL_RUN_DIR}"
    XVFB="${XVFB}" XDOTOOL="${XDOTOOL}" XWININFO="${XWININFO}" XWD="${XWD}" XPROP="${XPROP}")
  add_dependencies(e2e_sanitized_tests quarnel quarnel_assets)
  gtest_discover_tests(e2e_sanitized_tests
    TEST_FILTER "Closing.*:*/NoDisplay.*:Pictures/BadPicture.*:Files/MissingFile.*"
    PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 180 ENVIRONMENT "${platform_env}"
    DISCOVERY_TIMEOUT 30)
endif()

# End to end: the real program in a real X server.
if(NOT QUARNEL_SANITIZE)
  find_program(XVFB Xvfb REQUIRED)
  find_program(XDOTOOL xdotool REQUIRED)
  find_program(XWININFO xwininfo REQUIRED)
  find_program(XWD xwd REQUIRED)
  find_program(XPROP xprop REQUIRED)
  add_executable(e2e_tests test_e2e.cpp)
  # The expected frames come from SDL_image's decode, not the game's.
  pkg_check_modules(E2E_IMAGE REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
  target_link_libraries(e2e_tests PRIVATE quarnel_ui_sdl PkgConfig::E2E_IMAGE GTest::gtest_main)
  target_include_directories(e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(e2e_tests PRIVATE
    QUARNEL_RUN_DIR="${QUARNEL_RUN_DIR}"
    XVFB="${XVFB}" XDOTOOL="${XDOTOOL}" XWININFO="${XWININFO}" XWD="${XWD}" XPROP="${XPROP}")
  add_dependencies(e2e_tests quarnel quarnel_assets)
  gtest_discover_tests(e2e_tests PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 180
                       DISCOVERY_TIMEOUT 30)

  # Under a real window manager, with its own X server.
  find_program(OPENBOX openbox REQUIRED)
  add_test(NAME desktop_openbox
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/openbox.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR})
  set_tests_properties(desktop_openbox PROPERTIES LABELS e2e TIMEOUT 60)
  # F11 under openbox: the whole screen at the largest whole scale, and back.
  add_test(NAME desktop_fullscreen
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/fullscreen.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR})
  set_tests_properties(desktop_fullscreen PROPERTIES LABELS e2e TIMEOUT 90)
  # The table of player situations, played by real keys on the real window;
  # the pictures decoded as the desktop decodes them, for its looks.
  find_program(NODE node REQUIRED)
  add_executable(decode_pictures ${CMAKE_CURRENT_SOURCE_DIR}/web/decode_pictures.cpp)
  target_link_libraries(decode_pictures PRIVATE quarnel_jpeg quarnel_os)
  add_test(NAME desktop_situations
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/situations.sh $<TARGET_FILE:quarnel>
            ${QUARNEL_RUN_DIR} $<TARGET_FILE:decode_pictures>)
  set_tests_properties(desktop_situations PROPERTIES LABELS e2e TIMEOUT 300)
  # A small screen: the frame counted in the place, a --scale lowered and said.
  add_test(NAME desktop_frame
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/frame.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR})
  set_tests_properties(desktop_frame PROPERTIES LABELS e2e TIMEOUT 90)

  # High-density desktops: the scale chosen, lowered to fit, and a 2x screen
  # that is the 1x one enlarged. Each case has an X server of its own.
  find_program(IMPORT import REQUIRED)
  add_test(NAME desktop_scale
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/scale.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR})
  set_tests_properties(desktop_scale PROPERTIES LABELS e2e TIMEOUT 150)
endif()

# The end-to-end tests close the window as its close box does, with a
# WM_DELETE_WINDOW message sent through Xlib.
if(TARGET e2e_tests)
  pkg_check_modules(E2E_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(e2e_tests PRIVATE PkgConfig::E2E_X11)
endif()

# Gamepads through the SDL layer's real event pump, with SDL's own virtual
# pad, in a private X server.
if(NOT QUARNEL_SANITIZE)
  pkg_check_modules(GAMEPAD_SDL REQUIRED IMPORTED_TARGET sdl2)
  add_executable(sdl_gamepad_tests test_sdl_gamepad.cpp)
  target_link_libraries(sdl_gamepad_tests PRIVATE quarnel_ui_sdl PkgConfig::GAMEPAD_SDL
                        GTest::gtest_main)
  add_test(NAME sdl_gamepad
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/gamepad.sh $<TARGET_FILE:sdl_gamepad_tests>)
  set_tests_properties(sdl_gamepad PROPERTIES LABELS e2e TIMEOUT 60)
endif()

# The best score and the messages, from outside the real program: two copies
# on one saitoku.dat; the command line; file errors; the error box and
# signals.
if(NOT QUARNEL_SANITIZE)
  add_test(NAME desktop_two_copies
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/two_copies.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR})
  set_tests_properties(desktop_two_copies PROPERTIES LABELS e2e TIMEOUT 150)
  add_test(NAME desktop_messages
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/messages.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR}
            ${PROJECT_VERSION})
  set_tests_properties(desktop_messages PROPERTIES LABELS e2e TIMEOUT 150)
  # The same faults in a Japanese and an English locale: the game and the
  # quarnel command as the build makes it.
  add_test(NAME desktop_languages
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/languages.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR}
            ${CMAKE_BINARY_DIR}/packaging/quarnel.sh.in)
  set_tests_properties(desktop_languages PROPERTIES LABELS e2e TIMEOUT 150)
  # The game's sound through a private PulseAudio and a private PipeWire.
  if("QUARNEL_HAVE_PULSE" IN_LIST sdl_definitions)
    foreach(server pulseaudio pipewire)
      add_test(NAME desktop_sound_${server}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/sound.sh $<TARGET_FILE:quarnel>
                ${QUARNEL_RUN_DIR} ${server})
      set_tests_properties(desktop_sound_${server} PROPERTIES LABELS e2e TIMEOUT 150)
    endforeach()
  endif()
endif()

# The manual page in a C locale: no troff warning.
find_program(MAN man REQUIRED)
add_test(NAME manual_page_c_locale
  COMMAND bash -c "out=$(LC_ALL=C MANWIDTH=80 \"$0\" --warnings -l \"$1\" 2>&1 >/dev/null); [ -z \"$out\" ] || { printf '%s\\n' \"$out\"; exit 1; }"
          ${MAN} ${PROJECT_SOURCE_DIR}/packaging/linux/quarnel.6)
set_tests_properties(manual_page_c_locale PROPERTIES LABELS unit TIMEOUT 60)
add_test(NAME manual_page_japanese
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/manual_ja.sh ${MAN}
          ${PROJECT_SOURCE_DIR}/packaging/linux/quarnel.ja.6)
set_tests_properties(manual_page_japanese PROPERTIES LABELS unit TIMEOUT 60)

# Wayland: the game in private headless sway compositors, its screen held
# against the X11 one; a driver that cannot draw (a stand-in loaded into the
# real program) and a display lost mid-round.
if(NOT QUARNEL_SANITIZE)
  find_program(SWAY sway REQUIRED)
  add_library(quarnel_cannot_draw MODULE desktop/cannot_draw.cpp)
  target_link_libraries(quarnel_cannot_draw PRIVATE PkgConfig::GAMEPAD_SDL ${CMAKE_DL_LIBS})
  add_test(NAME desktop_wayland
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/wayland.sh $<TARGET_FILE:quarnel> ${QUARNEL_RUN_DIR}
            $<TARGET_FILE:quarnel_cannot_draw>)
  set_tests_properties(desktop_wayland PROPERTIES LABELS e2e TIMEOUT 150)
endif()
