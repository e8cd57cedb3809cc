// SheetImage.cpp - the BMP and JPEG readers of sheet pictures.
#include "SheetImage.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"

#include "fitting/fitting.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace fitting {
namespace {

constexpr int kMaxSide = FITTING_MAX_SHEET_SIDE;
constexpr int64_t kMaxPixels = FITTING_MAX_SHEET_PIXELS;
// Uncompressed 24-bit files of the sheet limits, rows taken straight behind the 54 header bytes
// whatever bfOffBits says; a top-down file is read as bottom-up. The size of the info header and
// the planes are not looked at.
const picturefiles::BmpRules& SheetBmpRules() {
  static const picturefiles::BmpRules rules = [] {
    picturefiles::BmpRules r;
    r.depths = picturefiles::BmpDepths({24});
    r.checkHeaderSize = false;
    r.checkPlanes = false;
    r.bitFields = false;
    r.rowOrder = picturefiles::BmpRowOrder::kTopDownAsBottomUp;
    r.pixelStart = picturefiles::BmpPixelStart::kAfterInfoHeader;
    r.maxSide = kMaxSide;
    r.maxPixels = kMaxPixels;
    r.maxPixelBytes = UINT64_MAX;
    return r;
  }();
  return rules;
}

}  // namespace

bool LoadSheetImage(const std::string& pathGbk, C24BitMap& sheet) {
  const std::string path = platform::GbkPathToUtf8(pathGbk);
  const size_t n = pathGbk.size();
  const std::string ending = n >= 3 ? pathGbk.substr(n - 3) : std::string();
  if (ending == "bmp" || ending == "BMP") return LoadSheetBmp(path, sheet);
  return LoadSheetJpeg(path, sheet);
}

bool LoadSheetBmp(const std::string& path, C24BitMap& sheet) {
  picturefiles::BmpFileReader reader;
  if (reader.Open(path, SheetBmpRules()) != picturefiles::BmpCheck::kOk) return false;
  const picturefiles::BmpLayout& layout = reader.layout();
  C24BitMap loaded;
  if (loaded.Create(layout.width, layout.height) == 0) return false;
  if (!reader.ReadRows(0, layout.height, loaded.pixels.get())) return false;
  loaded.fileHeader = layout.fileHeader;
  loaded.info = layout.info;
  loaded.info.biHeight = int32_t(layout.height);
  sheet = std::move(loaded);
  return true;
}

bool LoadSheetJpeg(const std::string& path, C24BitMap& sheet) {
  if (std::FILE* probe = platform::OpenRegularFile(path)) {  // never waits on a pipe
    std::fclose(probe);
  } else {
    std::fputs("Open file error!\n", stdout);
    return false;
  }
  picturefiles::JpegDecoding decoding;
  decoding.pixels = picturefiles::JpegPixels::kBgr;
  decoding.cmyk = false;
  decoding.maxSide = kMaxSide;
  decoding.maxPixels = kMaxPixels;
  C24BitMap decoded;
  // Row counts from the top of the bottom-up buffer.
  if (!picturefiles::ReadJpegFile(
          path, decoding, [&](int w, int h) { return decoded.Create(w, h) != 0; },
          [&](int y) { return decoded.Row(y); }))
    return false;
  sheet = std::move(decoded);
  return true;
}

}  // namespace fitting
