// sheet_open.cpp - the sheet pictures the paste-card road opens.
#include "sheet_open.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/resample.h"
#include "picturefiles/jpeg.h"
#include "picturefiles/picture.h"

namespace pastecard {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DecodeSheetJpeg(const std::string& path, C24BitMap& sheet, const RowsDone& rowsDone) {
  picturefiles::JpegDecoding decoding;
  decoding.maxSide = picturefiles::kMaxSide;
  decoding.maxPixels = picturefiles::kMaxPixels;
  C24BitMap decoded;
  const bool read = picturefiles::ReadJpegFile(
      path, decoding, [&](int width, int height) { return decoded.Create(width, height) != 0; },
      [&](int y) {
        if (rowsDone) rowsDone(decoded, y);
        return decoded.Row(y);
      });
  if (!read || decoded.Empty()) return false;
  decoded.info.biSizeImage = uint32_t(decoded.ByteSize());
  decoded.info.biXPelsPerMeter = decoded.info.biYPelsPerMeter = 2835;
  sheet = std::move(decoded);
  return true;
}

bool ReadablePicture(const std::string& path, C24BitMap& decoded, const RowsDone& rowsDone) {
  if (!IsRegularFile(path)) return false;
  if (picturefiles::SniffFile(path) == picturefiles::FileFormat::kJpeg) {
    if (DecodeSheetJpeg(path, decoded, rowsDone)) return true;
    picturefiles::Picture picture;
    if (picturefiles::LoadPicture(path, picture)) return true;
  }
  int w = 0, h = 0;
  return GetBmpFileSize(path, w, h) && w > 0 && h > 0;
}

bool SaveAsLevelled(const C24BitMap& preview, const std::string& path) {
  picturefiles::Picture picture;
  if (preview.Empty() || !picture.Resize(preview.width, preview.height)) return false;
  const size_t row = size_t(preview.width) * 3;
  for (int y = 0; y < preview.height; ++y) std::memcpy(picture.Row(y), preview.Row(y), row);
  return picturefiles::SaveBmp24(path, picture);
}

}  // namespace pastecard
