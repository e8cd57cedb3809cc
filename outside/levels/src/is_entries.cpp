// is_entries.cpp - the handle entries of IS.dll.
#include <algorithm>
#include <memory>

#include "levels/is.h"
#include "picturefiles/bmp.h"
#include "platform/paths.h"

namespace {

constexpr int kTypeBmp = 1;
constexpr int kTypeJpeg = 2;
constexpr int kTypePng = 3;
constexpr int kJpegQuality = 100;

// The object behind the opaque handle; the caller owns it from a successful load until
// IS_CloseImage.
struct IsImage {
  picturefiles::Picture picture;
};

}  // namespace

SUITE_EXPORT IsImageHandle IS_LoadImageByType(const char* path, int /*type*/) {
  try {
    if (!path || !*path) return nullptr;
    auto image = std::make_unique<IsImage>();
    if (!picturefiles::LoadPicture(platform::GbkPathToUtf8(path), image->picture)) return nullptr;
    // Ownership passes to the caller only here; on an earlier return or an exception the
    // unique_ptr frees the image.
    return image.release();
  } catch (...) {
    return nullptr;
  }
}

SUITE_EXPORT int IS_FilterAutoColorLevel(IsImageHandle handle) {
  if (!handle) return 0;
  levels::AutoColorLevels(static_cast<IsImage*>(handle)->picture);
  return 1;
}

SUITE_EXPORT int IS_SaveImageByType(IsImageHandle handle, const char* path, int type) {
  // Path conversion and encoding may throw, and no exception may leave an exported entry, so it
  // becomes the failure value.
  try {
    if (!handle || !path || !*path) return 0;
    const auto& picture = static_cast<IsImage*>(handle)->picture;
    const std::string to = platform::GbkPathToUtf8(path);
    switch (type) {
      case kTypeBmp: return picturefiles::SaveBmp24(to, picture) ? 1 : 0;
      case kTypeJpeg: return picturefiles::SaveJpeg(to, picture, kJpegQuality) ? 1 : 0;
      case kTypePng: return picturefiles::SavePng(to, picture) ? 1 : 0;
      default: return 0;
    }
  } catch (...) {
    return 0;
  }
}

// Deleting null does nothing, so the handle of a failed load may be closed too.
SUITE_EXPORT void IS_CloseImage(IsImageHandle handle) { delete static_cast<IsImage*>(handle); }

SUITE_EXPORT int IS_FilterAutoColorLevelBitmap(unsigned char* pixels, int width, int height) {
  try {
    if (!pixels || !picturefiles::SizeAllowed(width, height)) return 0;
    // The levels count every pixel once, whatever the order of the rows: the rows are levelled
    // as one picture without their padding.
    const size_t row = size_t(width) * 3, stride = picturefiles::BmpStride(width, 24);
    // Works on a packed copy: at width 3 a row has 9 colour bytes but a stride of 12. The caller's
    // array is written only after levelling, so a failure before that leaves it untouched.
    picturefiles::Picture picture;
    if (!picture.Resize(width, height)) return 0;
    for (int y = 0; y < height; ++y)
      std::copy_n(pixels + size_t(y) * stride, row, picture.Row(y));
    levels::AutoColorLevels(picture);
    // Copies back only the colour bytes of each row, which keeps the padding as it was.
    for (int y = 0; y < height; ++y)
      std::copy_n(picture.Row(y), row, pixels + size_t(y) * stride);
    return 1;
  } catch (...) {
    return 0;
  }
}
