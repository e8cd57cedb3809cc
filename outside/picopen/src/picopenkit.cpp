// picopenkit.cpp - the handle entries of PicOpenKit.dll and the file conversions of bitmaps.
#include "picopen/picopenkit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bitmap_files.h"
#include "imaging/resample.h"
#include "picturefiles/picture.h"
#include "platform/paths.h"

namespace picopen {
namespace {

constexpr int kJpegQuality = 100;

// What a PicHandle points to: Init allocates it, Release deletes it, and the other handle entries
// cast back to it. An empty bitmap stands for "no picture loaded".
struct PicImage {
  C24BitMap bitmap;
};

PicImage* Image(PicHandle handle) { return static_cast<PicImage*>(handle); }

}  // namespace

bool LoadBitmap(const std::string& gbkPath, C24BitMap& bitmap) {
  picturefiles::Picture picture;
  // The order matters: picture.width and picture.height are usable only once LoadPicture has
  // succeeded.
  if (gbkPath.empty() || !picturefiles::LoadPicture(platform::GbkPathToUtf8(gbkPath), picture) ||
      bitmap.Create(picture.width, picture.height) == 0) {
    bitmap.Create(0, 0);
    return false;
  }
  // Rows are copied one at a time because Picture packs them without padding, while the bitmap's
  // Row() decides its own spacing.
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(bitmap.Row(y), picture.Row(y), size_t(picture.width) * 3);
  return true;
}

bool SaveBitmap(const C24BitMap& bitmap, const std::string& gbkPath) {
  picturefiles::Picture picture;
  if (bitmap.Empty() || gbkPath.empty() || !picture.Resize(bitmap.width, bitmap.height)) return false;
  for (int y = 0; y < bitmap.height; ++y)
    std::memcpy(picture.Row(y), bitmap.Row(y), size_t(bitmap.width) * 3);
  const std::string path = platform::GbkPathToUtf8(gbkPath);
  std::string ext = platform::ExtensionOf(path);
  // Folds ASCII letters only, so ".JPG" matches and the bytes of other UTF-8 characters stay as
  // they are.
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".jpg" || ext == ".jpeg" ? picturefiles::SaveJpeg(path, picture, kJpegQuality)
                                         : picturefiles::SaveBmp24(path, picture);
}

}  // namespace picopen

SUITE_EXPORT PicHandle Init() {
  // Exceptions are stopped at each entry that can throw; here a failed allocation becomes a null
  // handle.
  try {
    return new picopen::PicImage;
  } catch (...) {
    return nullptr;
  }
}

SUITE_EXPORT void Release(PicHandle handle) { delete picopen::Image(handle); }

SUITE_EXPORT int LoadImg(PicHandle handle, const char* path) {
  if (!handle) return 0;
  try {
    // A null path becomes an empty one, which LoadBitmap refuses. A failed load therefore also
    // drops the picture held before.
    return picopen::LoadBitmap(path ? path : "", picopen::Image(handle)->bitmap) ? 1 : 0;
  } catch (...) {
    picopen::Image(handle)->bitmap.Create(0, 0);
    return 0;
  }
}

SUITE_EXPORT int GetPicWidth(PicHandle handle) {
  return handle && !picopen::Image(handle)->bitmap.Empty() ? picopen::Image(handle)->bitmap.width : 0;
}

SUITE_EXPORT int GetPicHeight(PicHandle handle) {
  return handle && !picopen::Image(handle)->bitmap.Empty() ? picopen::Image(handle)->bitmap.height : 0;
}

SUITE_EXPORT int CropImg(PicHandle handle, const char* targetPath, int left, int top, int right, int bottom) {
  try {
    if (!handle || !targetPath) return 0;
    const C24BitMap& source = picopen::Image(handle)->bitmap;
    // right and bottom are exclusive: left 10 and right 110 give 100 columns. The subtraction is
    // 64-bit because extreme int corners would overflow.
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    if (source.Empty() || w < 1 || h < 1 || w > imaging::kMaxSide || h > imaging::kMaxSide) return 0;
    C24BitMap crop;
    CopyRect24(source, crop, left, top, int(w), int(h));
    return picopen::SaveBitmap(crop, targetPath) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

SUITE_EXPORT int GetSmallImage(const char* sourcePath, const char* targetPath, int width, int height) {
  try {
    if (!sourcePath || !targetPath || width < 0 || height < 0 || (width == 0 && height == 0)) return 0;
    C24BitMap source;
    if (!picopen::LoadBitmap(sourcePath, source)) return 0;
    // At most one side is 0 here and follows the source's proportions: 4000 x 3000 with height 150
    // gives 4000 * 150 / 3000 = 200. The floor of 1 keeps very narrow pictures from ending at
    // width 0.
    if (width == 0) width = int(std::max<int64_t>(1, int64_t(source.width) * height / source.height));
    if (height == 0) height = int(std::max<int64_t>(1, int64_t(source.height) * width / source.width));
    C24BitMap small;
    return picopen::Reduce(source, width, height, small) && picopen::SaveBitmap(small, targetPath) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
