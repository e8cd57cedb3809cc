// png_codec.cpp - PNG files on libpng's simplified interface.
//
// Pictures with alpha are laid on white when read. Written as 8-bit RGB, or RGBA with pure white
// (255, 255, 255) fully transparent and every other pixel opaque.
#include <cstring>
#include <vector>

#include <png.h>

#include "codecs.h"
#include "platform/files.h"

namespace picturefiles::detail {

// Reads and writes PNG files through a png_image that is zeroed and given its version before
// libpng sees it. Reading takes the size from the header, allocates a local picture to fit,
// decodes straight into it and moves it to the caller last.
bool ReadPng(const std::string& path, Picture& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  platform::Stream file(platform::OpenRegularFile(path));
  if (!file || !png_image_begin_read_from_stdio(&image, file.get())) return false;
  Picture pic;
  if (!pic.Resize(int(image.width), int(image.height))) {
    // The begin call succeeded, so libpng holds state for this image that must be released when
    // the read stops early.
    png_image_free(&image);
    return false;
  }
  // Set after the begin call, which stores the file's own format here. BGR has no alpha, so libpng
  // composites transparent pixels on the background colour passed below.
  image.format = PNG_FORMAT_BGR;
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, pic.bgr.data(), png_int_32(pic.width * 3), nullptr)) {
    png_image_free(&image);
    return false;
  }
  out = std::move(pic);
  return true;
}

bool WritePng(const std::string& path, const Picture& picture, bool whiteTransparent) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  if (!whiteTransparent) {
    image.format = PNG_FORMAT_BGR;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.bgr.data(),
                                   png_int_32(picture.width * 3), nullptr) != 0;
  }
  std::vector<uint8_t> bgra(size_t(picture.width) * size_t(picture.height) * 4);
  for (size_t i = 0, n = size_t(picture.width) * size_t(picture.height); i < n; ++i) {
    const uint8_t* p = &picture.bgr[3 * i];
    std::memcpy(&bgra[4 * i], p, 3);
    bgra[4 * i + 3] = (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 0 : 255;
  }
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, bgra.data(),
                                 png_int_32(picture.width * 4), nullptr) != 0;
}

}  // namespace picturefiles::detail
