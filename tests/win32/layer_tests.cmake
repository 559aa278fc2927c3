# The Windows layer's own tests, run under Wine (or on Windows): the GDI
# stage against our own BitBlt, the picture decoder, the canvas, the icon,
# the window's message pump and scale, the sound thread, the program file's
# resources, and saving the best score. Included from
# tests/CMakeLists.txt in the Windows build.
set(here ${PROJECT_SOURCE_DIR}/tests/win32)
add_executable(win32_layer_tests
  ${here}/test_gdi_stage.cpp ${here}/test_wic_pictures.cpp ${here}/test_gdi_canvas.cpp
  ${here}/test_icon.cpp ${here}/test_window.cpp ${here}/test_os_win32.cpp
  ${here}/test_win32_sound.cpp ${here}/test_xinput_pad.cpp
  # The program's resources, for the carried label font.
  $<TARGET_OBJECTS:quarnel_resources>)
target_link_libraries(win32_layer_tests PRIVATE quarnel_ui_win32 GTest::gtest_main gdi32 user32
  version)
target_include_directories(win32_layer_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(win32_layer_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The icon file beside the tests; the program (with its icon resource) one
# directory over.
add_custom_command(TARGET win32_layer_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/platform/win32/quarnel.ico
          ${CMAKE_BINARY_DIR}/tests/quarnel.ico
  VERBATIM)
add_dependencies(win32_layer_tests quarnel)
file(RELATIVE_PATH program ${CMAKE_BINARY_DIR}/tests ${QUARNEL_RUN_DIR}/quarnel.exe)
target_compile_definitions(win32_layer_tests PRIVATE QUARNEL_PROGRAM_FROM_TESTS="${program}"
  QUARNEL_VERSION="${PROJECT_VERSION}")
add_test(NAME win32_layer_tests COMMAND win32_layer_tests)
set_tests_properties(win32_layer_tests PROPERTIES LABELS platform TIMEOUT 300)

# What Wine takes the screen to be, for the end-to-end run: it holds Wine's
# desktop for the run and tells a failed placement what Wine saw.
add_executable(wine_display ${here}/wine_display.cpp)
target_link_libraries(wine_display PRIVATE user32)
set_target_properties(wine_display PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# Holds a file as a running program holds its own: the uninstaller's test
# of a file still busy when it is to go.
add_executable(hold_file ${here}/hold_file.cpp)
set_target_properties(hold_file PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
