#include "ui/pictures.h"

#include "os/os.h"

namespace ui {

const std::array<PictureFile, 3> kPictureFiles = {{
    {"neko1.jpg", PictureId::Picture2},  // colour sheet
    {"neko2.jpg", PictureId::Picture3},  // mask sheet
    {"back.jpg", PictureId::Picture4},   // background
}};

void load_pictures(Controls& controls, PictureSource& source) {
  for (const PictureFile& pf : kPictureFiles) {
    try {
      controls.put_picture(pf.holder, source.load(pf.file));
    } catch (const PictureError& e) {
      // Every decoder names the file as it was opened; the player needs to
      // know which folder it was looked for in.
      const std::string what = e.what();
      const std::string name = pf.file;
      if (what.rfind(name, 0) != 0) throw;
      throw PictureError(os::full_path(name) + what.substr(name.size()));
    }
  }
}

}  // namespace ui
