# The SDL layer without a window: sound under the disk audio driver, fonts.
add_executable(platform_tests test_sound.cpp test_fonts.cpp)
target_link_libraries(platform_tests PRIVATE quarnel_ui_sdl GTest::gtest_main)
target_compile_definitions(platform_tests PRIVATE QUARNEL_RUN_DIR="${QUARNEL_RUN_DIR}")
add_dependencies(platform_tests quarnel_assets)
set(platform_env "")
if(QUARNEL_SANITIZE)
  set(platform_env "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
endif()
gtest_discover_tests(platform_tests PROPERTIES LABELS platform ENVIRONMENT "${platform_env}"
                     DISCOVERY_TIMEOUT 30)

# End to end: the real program in a real X server.
if(NOT QUARNEL_SANITIZE)
  find_program(XVFB Xvfb REQUIRED)
  find_program(XDOTOOL xdotool REQUIRED)
  find_program(XWININFO xwininfo REQUIRED)
  find_program(XWD xwd REQUIRED)
  find_program(XPROP xprop REQUIRED)
  add_executable(e2e_tests test_e2e.cpp)
  target_link_libraries(e2e_tests PRIVATE quarnel_ui_sdl GTest::gtest_main)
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
endif()
