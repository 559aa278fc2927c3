# Fails when a platform's header is included outside its own layer: SDL only
# in ui/sdl, the Windows headers only in ui/win32 and os/win32.cpp, emscripten
# only in ui/web. The core must build and test without any of them.
file(GLOB_RECURSE sources ${ROOT}/game/*.h ${ROOT}/game/*.cpp ${ROOT}/ui/*.h ${ROOT}/ui/*.cpp
     ${ROOT}/os/*.h ${ROOT}/os/*.cpp ${ROOT}/main.cpp)
set(bad "")
# Every offending file is named, not only the last one found.
function(check home pattern)
  set(found "${bad}")
  foreach(f IN LISTS sources)
    if(f MATCHES "${home}")
      continue()
    endif()
    file(STRINGS ${f} hits REGEX "#[ \t]*include[ \t]*[<\"](${pattern})")
    if(hits)
      string(APPEND found "${f}: ${hits}\n")
    endif()
  endforeach()
  set(bad "${found}" PARENT_SCOPE)
endfunction()
check("/ui/sdl/" "SDL|SDL2/|fontconfig/")
check("/ui/win32/|/os/win32[a-z_]*\\.cpp$" "windows\\.h|mmsystem\\.h|wincodec\\.h|olectl\\.h|objbase\\.h|wingdi\\.h|winuser\\.h")
check("/ui/web/" "emscripten")
if(bad)
  message(FATAL_ERROR "platform header outside its layer:\n${bad}")
endif()
