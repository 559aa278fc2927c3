#include "ui/pictures.h"

namespace ui {

const std::array<PictureFile, 3> kPictureFiles = {{
    {"neko1.jpg", PictureId::Picture2},  // colour sheet
    {"neko2.jpg", PictureId::Picture3},  // mask sheet
    {"back.jpg", PictureId::Picture4},   // background
}};

void load_pictures(Controls& controls, PictureSource& source) {
  for (const PictureFile& pf : kPictureFiles) {
    controls.put_picture(pf.holder, source.load(pf.file));
  }
}

}  // namespace ui
