// magick_codec.cpp - every other picture format on Magick++.
#include <mutex>

#include <Magick++.h>

#include "codecs.h"
#include "platform/files.h"

namespace picturefiles::detail {
namespace {

// Reads and writes pictures through Magick++, which is started once per process by whichever call
// comes first. Reading lays the image on white and hands over packed BGR bytes; writing wraps the
// picture's bytes and encodes them in the named format. An exception thrown while reading or
// writing becomes a false return, and the caller's picture is replaced only when a read succeeds.
void StartMagick() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

}  // namespace

bool ReadByMagick(const std::string& path, const std::string& coder, Picture& out) {
  if (!platform::IsRegularFile(path)) return false;
  StartMagick();
  try {
    Magick::Image image;
    image.quiet(true);
    // The prefix fixes the decoder: "GIF" and "a.jpg" give "GIF:a.jpg", so the extension has no
    // say.
    image.read(coder + ":" + path);
    Picture pic;
    if (!pic.Resize(int(image.columns()), int(image.rows()))) return false;
    Magick::Image flat(image.size(), Magick::Color("white"));
    flat.composite(image, 0, 0, Magick::OverCompositeOp);
    flat.write(0, 0, image.columns(), image.rows(), "BGR", Magick::CharPixel, pic.bgr.data());
    out = std::move(pic);
    return true;
  } catch (...) {
    return false;
  }
}

bool WriteByMagick(const std::string& path, const Picture& picture, const std::string& format) {
  StartMagick();
  try {
    Magick::CoderInfo coder(format);
    if (!coder.isWritable()) return false;
    Magick::Image image(size_t(picture.width), size_t(picture.height), "BGR", Magick::CharPixel,
                        picture.bgr.data());
    image.quiet(true);
    image.magick(format);
    image.write(format + ":" + path);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace picturefiles::detail
