#include "platform/win32/wic_pictures.h"

// <windows.h> first: the others build on it.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
// clang-format on

#include <string>

#include "platform/win32/win32_text.h"
#include "text/messages.h"

namespace ui::win32 {
namespace {

template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The pictures come with the game: one missing or spoilt comes back with
// a fresh copy of it.
constexpr const char* kPutBack = MSG_NOOP("Extract the game's zip again, or install it again");

std::string with_put_back(const char* what) {
  return msg::tr("{error}. {hint}", {{"error", msg::tr(what)}, {"hint", msg::tr(kPutBack)}});
}

bool not_found(HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// The file was there but would not open: the system's words say why (the
// access refused, the file in use), as its own fault.
bool not_opened(HRESULT hr) {
  return hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ||
         hr == HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION) || hr == E_OUTOFMEMORY;
}

// Why a file that opened could not be read as a picture. A decoder's
// failure on a cut or spoilt file comes under many names (Wine's is
// E_FAIL): to the player each is a damaged picture.
std::string why(HRESULT hr) {
  if (not_found(hr)) return with_put_back(MSG_NOOP("the file is missing"));
  if (not_opened(hr)) return hresult_text(hr);
  if (hr == WINCODEC_ERR_COMPONENTNOTFOUND || hr == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) {
    return with_put_back(MSG_NOOP("not a picture in a format Windows can decode"));
  }
  return with_put_back(MSG_NOOP("the picture is damaged"));
}

}  // namespace

WicPictures::WicPictures() {
  // The window's thread is a single-threaded apartment; S_FALSE (already
  // initialised) is balanced too.
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_ = SUCCEEDED(hr);
}

WicPictures::~WicPictures() {
  if (factory_) factory_->Release();
  if (com_) ::CoUninitialize();
}

Image32 WicPictures::load(const std::string& file) {
  auto fail = [&](const std::string& reason) -> PictureError {
    return PictureError(
        msg::tr("{path}: cannot load the picture: {why}", {{"path", file}, {"why", reason}}));
  };
  HRESULT hr;
  if (!factory_) {
    hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, reinterpret_cast<void**>(&factory_));
    if (FAILED(hr)) {
      factory_ = nullptr;
      throw fail(msg::tr("the Windows picture decoder (WIC) is not available: {reason}",
                         {{"reason", hresult_text(hr)}}));
    }
  }
  if (::GetFileAttributesW(widen(file).c_str()) == INVALID_FILE_ATTRIBUTES &&
      not_found(HRESULT_FROM_WIN32(::GetLastError()))) {
    throw fail(why(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  }
  Com<IWICBitmapDecoder> decoder;
  hr = factory_->CreateDecoderFromFilename(widen(file).c_str(), nullptr, GENERIC_READ,
                                           WICDecodeMetadataCacheOnDemand, decoder.out());
  if (FAILED(hr)) throw fail(why(hr));
  Com<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.out());
  if (FAILED(hr)) throw fail(why(hr));
  UINT w = 0, h = 0;
  hr = frame->GetSize(&w, &h);
  if (FAILED(hr)) throw fail(why(hr));
  if (w == 0 || h == 0) throw fail(msg::tr("the picture has no pixels"));
  if (w > static_cast<UINT>(kMaxPictureSide) || h > static_cast<UINT>(kMaxPictureSide)) {
    throw fail(msg::tr("it is {width} x {height} pixels, larger than {max} x {max}",
                       {{"width", std::to_string(w)},
                        {"height", std::to_string(h)},
                        {"max", std::to_string(kMaxPictureSide)}}));
  }
  Com<IWICFormatConverter> converter;
  hr = factory_->CreateFormatConverter(converter.out());
  if (SUCCEEDED(hr)) {
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
  }
  if (FAILED(hr)) {
    throw fail(msg::tr("cannot convert it to 32-bit colour: {reason}", {{"reason", why(hr)}}));
  }
  // BGRA bytes are 0xAARRGGBB words on a little-endian machine: Image32's
  // layout.
  Image32 image(static_cast<int>(w), static_cast<int>(h));
  const UINT stride = w * 4;
  hr = converter->CopyPixels(nullptr, stride, stride * h,
                             reinterpret_cast<BYTE*>(image.pixels.data()));
  if (FAILED(hr)) throw fail(why(hr));
  for (Pixel& p : image.pixels) p |= 0xFF000000u;
  return image;
}

}  // namespace ui::win32
