# Fails when a file includes what lies above it or beside it:
# - a platform's header outside its own layer: SDL only in platform/sdl,
#   the Windows headers only in platform/win32 and os/win32.cpp, emscripten
#   only in platform/web; the core must build and test without any of them;
# - the rooms below reaching up: text/ uses nothing of the game's, os/ only
#   text/, game/ only text/, os/ and the ui/ core it draws through, ui/ no
#   platform layer.
file(GLOB_RECURSE sources ${ROOT}/game/*.h ${ROOT}/game/*.cpp ${ROOT}/ui/*.h ${ROOT}/ui/*.cpp
     ${ROOT}/os/*.h ${ROOT}/os/*.cpp ${ROOT}/text/*.h ${ROOT}/text/*.cpp
     ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/main.cpp)
set(bad "")
# Every offending file is named, not only the last one found. With `inside`
# TRUE the files under `where` are checked (a room reaching up), with FALSE
# every file but those (a platform's header outside its layer).
function(scan where inside pattern)
  set(found "${bad}")
  foreach(f IN LISTS sources)
    if(f MATCHES "${where}")
      set(under TRUE)
    else()
      set(under FALSE)
    endif()
    if(NOT under STREQUAL inside)
      continue()
    endif()
    file(STRINGS ${f} hits REGEX "#[ \t]*include[ \t]*[<\"](${pattern})")
    if(hits)
      string(APPEND found "${f}: ${hits}\n")
    endif()
  endforeach()
  set(bad "${found}" PARENT_SCOPE)
endfunction()
scan("/platform/sdl/" FALSE "SDL|SDL2/|fontconfig/")
scan("/platform/win32/|/os/win32[a-z_]*\\.cpp$" FALSE "windows\\.h|mmsystem\\.h|wincodec\\.h|olectl\\.h|objbase\\.h|wingdi\\.h|winuser\\.h")
scan("/platform/web/" FALSE "emscripten")
scan("${ROOT}/text/" TRUE "ui/|game/|os/|platform/")
scan("${ROOT}/os/" TRUE "ui/|game/|platform/")
scan("${ROOT}/game/" TRUE "platform/")
scan("${ROOT}/ui/" TRUE "game/|platform/")
if(bad)
  message(FATAL_ERROR "include outside its layer:\n${bad}")
endif()
