// The picture files and their decoding into the hidden holders.
#pragma once

#include <array>
#include <stdexcept>
#include <string>

#include "ui/controls.h"
#include "ui/image.h"

namespace ui {

// The picture files, in the order the load step reads them.
struct PictureFile {
  const char* file;
  PictureId holder;
};
extern const std::array<PictureFile, 3> kPictureFiles;

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a picture file; throws PictureError naming the file when it cannot.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual Image32 load(const std::string& file) = 0;
};

// Fills the three hidden holders from the working directory.
void load_pictures(Controls& controls, PictureSource& source);

}  // namespace ui
