// The picture files decoded by Windows' own codecs (WIC) into the shared
// 32-bit image.
#pragma once

#include "ui/pictures.h"

struct IWICImagingFactory;

namespace ui::win32 {

// Larger pictures are refused from their header, before any pixel is
// decoded: the game's are 553 x 369 and smaller.
constexpr int kMaxPictureSide = 4096;

class WicPictures final : public PictureSource {
 public:
  WicPictures();
  ~WicPictures() override;
  WicPictures(const WicPictures&) = delete;
  WicPictures& operator=(const WicPictures&) = delete;

  Image32 load(const std::string& file) override;

 private:
  bool com_ = false;  // this object's CoInitializeEx to balance
  IWICImagingFactory* factory_ = nullptr;
};

}  // namespace ui::win32
