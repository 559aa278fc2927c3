#include "ui/win32/win32_sound.h"

// <windows.h> first: the others build on it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include "os/os.h"
#include "ui/win32/win32_text.h"

namespace ui::win32 {

void WinSound::play(Cue cue) {
  const std::string path = ansi(cue_path(os::program_dir(), cue));
  ::sndPlaySoundA(path.c_str(), SND_ASYNC);
}

}  // namespace ui::win32
