# Installing the Linux game the way Debian's games are laid out, and the
# Debian package made from that tree (scripts/package-deb.sh):
#   <prefix>/lib/games/quarnel/    the program and its four sounds (it finds
#                                  them beside itself)
#   <prefix>/share/games/quarnel/  the three pictures
#   <prefix>/games/quarnel         the launcher: the player's own data
#                                  directory as the working directory
# plus the menu entry, icons, AppStream metadata, manual page and docs.
if(NOT QUARNEL_PLATFORM STREQUAL "sdl")
  return()
endif()

set(QUARNEL_PKG_SOURCE ${CMAKE_SOURCE_DIR}/packaging/linux)
set(QUARNEL_PKG_BUILD ${CMAKE_BINARY_DIR}/packaging)
# The AppStream id: reverse DNS of the project's site.
set(QUARNEL_APPSTREAM_ID org.example.quarnel)

# Directories as Debian has them, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(QUARNEL_PROGRAM_DEST lib/games/quarnel)
set(QUARNEL_PICTURE_DEST share/games/quarnel)

# ImageMagick 6 by its own name first: a plain "convert" may be something else.
find_program(QUARNEL_CONVERT NAMES convert-im6.q16 convert-im6 convert)
find_program(QUARNEL_GZIP NAMES gzip)
if(NOT QUARNEL_CONVERT OR NOT QUARNEL_GZIP)
  message(FATAL_ERROR "Installing Quarnel needs ImageMagick (convert) and gzip: "
                      "apt-get install imagemagick gzip")
endif()

# The 32 x 32 menu icon is the window icon as drawn; the larger ones are
# rendered from the vector drawing (cmake/art.cmake), which is installed too.
# No time chunks, so the same sources give the same files.
set(QUARNEL_ICON_XPM ${CMAKE_SOURCE_DIR}/assets/icon/quarnel.xpm)
set(QUARNEL_ICON_FILES ${QUARNEL_PKG_BUILD}/icons/32x32/quarnel.png)
add_custom_command(OUTPUT ${QUARNEL_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARNEL_PKG_BUILD}/icons/32x32
  COMMAND ${QUARNEL_CONVERT} ${QUARNEL_ICON_XPM} -strip -define png:exclude-chunks=date,time
          PNG32:${QUARNEL_ICON_FILES}
  DEPENDS ${QUARNEL_ICON_XPM}
  COMMENT "Making the 32x32 menu icon"
  VERBATIM)
install(FILES ${QUARNEL_ICON_FILES} DESTINATION share/icons/hicolor/32x32/apps)
foreach(size 64 128 256)
  install(FILES ${QUARNEL_ICON_DIR}/${size}x${size}/apps/quarnel.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${QUARNEL_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)

# The manual page and the changelog, compressed as Debian wants them: best
# compression, no name or time stamp inside.
function(quarnel_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  set(plain ${QUARNEL_PKG_BUILD}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${QUARNEL_GZIP} -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
quarnel_gzip(${QUARNEL_PKG_SOURCE}/quarnel.6 ${QUARNEL_PKG_BUILD}/quarnel.6.gz)
# The Japanese manual page, under the same name in its own directory.
file(MAKE_DIRECTORY ${QUARNEL_PKG_BUILD}/ja)
set(QUARNEL_PKG_BUILD_JA ${QUARNEL_PKG_BUILD}/ja)
add_custom_command(OUTPUT ${QUARNEL_PKG_BUILD_JA}/quarnel.6.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${QUARNEL_PKG_SOURCE}/quarnel.ja.6 ${QUARNEL_PKG_BUILD_JA}/quarnel.6
  COMMAND ${QUARNEL_GZIP} -9nf ${QUARNEL_PKG_BUILD_JA}/quarnel.6
  DEPENDS ${QUARNEL_PKG_SOURCE}/quarnel.ja.6
  COMMENT "Compressing the Japanese quarnel.6"
  VERBATIM)
# The launcher with the translations of its texts, from po/*.po.
add_custom_command(OUTPUT ${QUARNEL_PKG_BUILD}/quarnel.sh.in
  COMMAND Python3::Interpreter ${QUARNEL_CATALOGUE_TOOL} launcher ${QUARNEL_PKG_SOURCE}/quarnel.sh.in
          ${QUARNEL_PKG_BUILD}/quarnel.sh.in ${QUARNEL_PO_FILES}
  DEPENDS ${QUARNEL_CATALOGUE_TOOL} ${QUARNEL_PKG_SOURCE}/quarnel.sh.in ${QUARNEL_PO_FILES}
  COMMENT "Putting the translations into the quarnel command"
  VERBATIM)
quarnel_gzip(${QUARNEL_PKG_SOURCE}/changelog ${QUARNEL_PKG_BUILD}/changelog.gz)

add_custom_target(quarnel_install_files ALL DEPENDS
  ${QUARNEL_ICON_FILES} ${QUARNEL_PKG_BUILD}/quarnel.6.gz ${QUARNEL_PKG_BUILD}/changelog.gz
  ${QUARNEL_PKG_BUILD_JA}/quarnel.6.gz ${QUARNEL_PKG_BUILD}/quarnel.sh.in)
if(TARGET quarnel_icons)
  add_dependencies(quarnel_install_files quarnel_icons)
endif()

install(TARGETS quarnel RUNTIME DESTINATION ${QUARNEL_PROGRAM_DEST})
# A stripped install drops the compilers' notes too, as Debian's own do.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUARNEL_PROGRAM_DEST}/quarnel\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endif()
install(FILES ${QUARNEL_RUN_DIR}/pi.wav ${QUARNEL_RUN_DIR}/petan.wav ${QUARNEL_RUN_DIR}/kone.wav
              ${QUARNEL_RUN_DIR}/shippai.wav
        DESTINATION ${QUARNEL_PROGRAM_DEST})
install(FILES ${QUARNEL_RUN_DIR}/neko1.jpg ${QUARNEL_RUN_DIR}/neko2.jpg ${QUARNEL_RUN_DIR}/back.jpg
        DESTINATION ${QUARNEL_PICTURE_DEST})

# The launcher names the installed directories, so it is written when the
# prefix is known: at install time (`cmake --install --prefix` may change it).
# The paths go into the script single-quoted.
install(CODE "
  function(quarnel_sh_quote text out)
    string(REPLACE \"'\" \"'\\\\''\" text \"\${text}\")
    set(\${out} \"'\${text}'\" PARENT_SCOPE)
  endfunction()
  quarnel_sh_quote(\"\${CMAKE_INSTALL_PREFIX}/${QUARNEL_PROGRAM_DEST}/quarnel\" QUARNEL_SH_PROGRAM)
  quarnel_sh_quote(\"\${CMAKE_INSTALL_PREFIX}/${QUARNEL_PICTURE_DEST}\" QUARNEL_SH_PICTURES)
  configure_file(\"${QUARNEL_PKG_BUILD}/quarnel.sh.in\" \"${QUARNEL_PKG_BUILD}/quarnel.sh\" @ONLY)
")
install(PROGRAMS ${QUARNEL_PKG_BUILD}/quarnel.sh DESTINATION games RENAME quarnel)

install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/desktop_entry.cmake\")
  quarnel_desktop_entry(\"${QUARNEL_PKG_SOURCE}/quarnel.desktop.in\"
    \"${QUARNEL_PKG_BUILD}/quarnel.desktop\" \"\${CMAKE_INSTALL_PREFIX}/games/quarnel\")
")
install(FILES ${QUARNEL_PKG_BUILD}/quarnel.desktop DESTINATION share/applications)
install(FILES ${QUARNEL_PKG_SOURCE}/${QUARNEL_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QUARNEL_PKG_BUILD}/quarnel.6.gz DESTINATION share/man/man6)
install(FILES ${QUARNEL_PKG_BUILD_JA}/quarnel.6.gz DESTINATION share/man/ja/man6)
install(FILES ${QUARNEL_PKG_SOURCE}/copyright ${QUARNEL_PKG_BUILD}/changelog.gz
        DESTINATION share/doc/quarnel)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quarnel authors")
set(CPACK_PACKAGE_CONTACT "The Quarnel authors <quarnel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reaction game: two cats pound rice cake")
file(READ ${QUARNEL_PKG_SOURCE}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages from the linked libraries, and the font the labels
# are drawn with, which the program looks up at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-mincho")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Installed through DESTDIR with the real prefix, so the launcher names
# /usr/... and not CPack's staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
