# The JPEG decoder for the picture files (libjpeg-turbo's TurboJPEG API), on
# its own so the fuzz build can take it without a platform layer. Included,
# not added as a directory, by each build that needs it.
if(NOT TARGET quarnel_jpeg)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  add_library(quarnel_jpeg STATIC ${CMAKE_CURRENT_LIST_DIR}/jpeg.cpp)
  target_link_libraries(quarnel_jpeg PUBLIC quarnel_os PRIVATE PkgConfig::TURBOJPEG)
  target_include_directories(quarnel_jpeg PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
endif()
