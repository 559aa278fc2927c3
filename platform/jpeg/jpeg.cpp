/*
 * Turns JPEG bytes into an opaque 32-bit image, or throws a PictureError that names the source.
 * load_file reads the file with a size cap, rewords read errors and hands the bytes to decode.
 * decode reads the header first, checks the dimensions against the limits, and only then allocates
 * and decompresses. Each failure ends in refuse, which puts the name in front of the reason.
 */
#include "platform/jpeg/jpeg.h"

#include <turbojpeg.h>

#include <new>

#include "os/os.h"
#include "text/messages.h"

namespace ui::jpeg {
namespace {

[[noreturn]] void refuse(const std::string& what, const std::string& why) {
  throw PictureError(
      msg::tr("{path}: cannot load the picture: {why}", {{"path", what}, {"why", why}}));
}

// Owns the decoder handle, so it is released when refuse throws out of decode. The handle may be
// null when creation fails, which decode checks before any other use.
class Decompressor {
 public:
  Decompressor() : handle_(tjInitDecompress()) {}
  ~Decompressor() {
    if (handle_) tjDestroy(handle_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  tjhandle get() const { return handle_; }
  std::string error() const { return tjGetErrorStr2(handle_); }

 private:
  tjhandle handle_;
};

// Straight into 0xAARRGGBB words: the byte order of such a word in memory.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
// The pixel 0xFF112233 lies in memory as 33 22 11 FF on a little-endian machine, which is BGRA,
// and as FF 11 22 33 on a big-endian one, which is ARGB.
constexpr int kPixelFormat = kLittleEndian ? TJPF_BGRA : TJPF_ARGB;

}  // namespace

Image32 decode(const unsigned char* data, std::size_t size, const std::string& what,
               Limits limits) {
  if (size == 0) refuse(what, msg::tr("the file is empty"));
  Decompressor tj;
  if (!tj.get()) refuse(what, msg::tr("cannot start the JPEG decoder"));
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), data, static_cast<unsigned long>(size), &width, &height,
                          &subsampling, &colourspace) != 0) {
    refuse(what, msg::tr("cannot read the JPEG header") + msg::library_detail(tj.error()));
  }
  // A stream of tables alone passes the header check with no size.
  if (width <= 0 || height <= 0) refuse(what, msg::tr("the file holds no picture"));
  // Tested before the allocation, so a tiny file that claims a huge size costs no memory. At the
  // default limits a picture takes at most 4096 x 4096 x 4 bytes, 64 MB.
  if (width > limits.max_width || height > limits.max_height) {
    refuse(what, msg::tr("{width} x {height} pixels is larger than the {max_width} x {max_height} "
                         "a picture may have",
                         {{"width", std::to_string(width)},
                          {"height", std::to_string(height)},
                          {"max_width", std::to_string(limits.max_width)},
                          {"max_height", std::to_string(limits.max_height)}}));
  }
  Image32 image;
  try {
    image = Image32(width, height);
  } catch (const std::bad_alloc&) {
    refuse(what, msg::tr("not enough memory for {width} x {height} pixels",
                         {{"width", std::to_string(width)}, {"height", std::to_string(height)}}));
  }
  // The default (accurate) inverse DCT and smooth upsampling: the same
  // pixels as libjpeg's defaults. Any warning stops the decode: a damaged
  // or truncated file is refused rather than shown half grey.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (tjDecompress2(tj.get(), data, static_cast<unsigned long>(size),
                    reinterpret_cast<unsigned char*>(image.pixels.data()), width,
                    width * static_cast<int>(sizeof(Pixel)), height, kPixelFormat, flags) != 0) {
    // With TJFLAG_STOPONWARNING a recoverable fault also fails the call; the error code tells
    // damaged data from a decode that could not go on.
    const bool warning = tjGetErrorCode(tj.get()) == TJERR_WARNING;
    refuse(what, (warning ? msg::tr("damaged JPEG data") : msg::tr("cannot decode")) +
                     msg::library_detail(tj.error()));
  }
  // Sets the alpha byte and leaves the colour alone: 0x00112233 becomes 0xFF112233.
  for (Pixel& p : image.pixels) p |= 0xFF000000u;
  return image;
}

Image32 load_file(const std::string& path, Limits limits) {
  std::string bytes;
  try {
    // The extra byte tells a file at the limit from a longer one: 33554432 bytes pass, while
    // 33554433 read means too large, however long the file is.
    bytes = os::read_prefix(path, kMaxFileBytes + 1);
  } catch (const os::Error& e) {
    // os::Error already names the path.
    const std::string why = e.what();
    const std::string named = path + ": ";
    // refuse adds the path itself, so a leading one is cut off: "a.jpg: cannot open: Access is
    // denied" is passed on as "cannot open: Access is denied".
    refuse(path, why.rfind(named, 0) == 0 ? why.substr(named.size()) : why);
  }
  if (bytes.size() > kMaxFileBytes) {
    refuse(path, msg::tr("the file is larger than {size} MB",
                         {{"size", std::to_string(kMaxFileBytes >> 20)}}));
  }
  return decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, limits);
}

}  // namespace ui::jpeg
