#include "WltRS.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picturefiles/bmp.h"
#include "platform/paths.h"

namespace {

constexpr size_t kPhotoBytes = 1024;
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr int kMaxSide = 1024;

bool ReadPhoto(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.assign(kPhotoBytes + 1, 0);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return got == kPhotoBytes;
}

// A decoded photo: rows top-down, bytes blue, green, red.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
  uint8_t* Row(int y) { return bgr.data() + static_cast<size_t>(y) * width * 3; }
  const uint8_t* Row(int y) const { return bgr.data() + static_cast<size_t>(y) * width * 3; }
};

// A 24-bit BMP (bottom row first, biSizeImage 0), through a temporary file renamed onto the
// target.
bool WriteBmp24(const std::string& path, const Picture& p) {
  picturefiles::BmpNewFile layout;
  layout.width = p.width;
  layout.height = p.height;
  layout.bits = 24;
  layout.sizeImage = false;
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  picturefiles::MakeBmpHeaders(layout, fileHeader, info);
  std::vector<uint8_t> row(picturefiles::BmpStride(p.width, 24), 0);
  const auto stored = [&](int r) {
    const uint8_t* line = p.Row(p.height - 1 - r);
    std::copy(line, line + static_cast<size_t>(p.width) * 3, row.begin());
    return row.data();
  };
  const std::string temporary = path + ".tmp";
  if (!picturefiles::WriteBmpFile(temporary, fileHeader, info, {}, stored) ||
      !platform::RenameFile(temporary, path)) {
    platform::RemoveFile(temporary);
    return false;
  }
  return true;
}

// The photo format: an uncompressed BMP of 8 or 24 bits with the 40-byte info header, at most
// 1,024 pixels a side, rows either way up, wholly inside the size its file header declares, and
// that size within the photo bytes.
picturefiles::BmpRules PhotoRules() {
  picturefiles::BmpRules rules;
  rules.depths = picturefiles::BmpDepths({8, 24});
  rules.coreHeader = false;
  rules.largestHeader = picturefiles::kBmpInfoHeaderSize;
  rules.bitFields = false;
  rules.rowOrder = picturefiles::BmpRowOrder::kAsStored;
  rules.pixelStart = picturefiles::BmpPixelStart::kOffsetField;
  rules.paletteSize = picturefiles::BmpPaletteSize::kNotRead;  // counted below
  rules.maxSide = kMaxSide;
  return rules;
}

// The BMP inside the photo bytes; false for anything else.
bool DecodeBmp(const std::vector<uint8_t>& b, Picture& picture) {
  BmpFileHeader head;
  std::memcpy(&head, b.data(), sizeof head);
  const uint32_t declared = head.bfSize;
  if (declared > kPhotoBytes) return false;
  picturefiles::BmpLayout layout;
  if (picturefiles::ParseBmpHeaders(b, declared, PhotoRules(), layout) != picturefiles::BmpCheck::kOk)
    return false;
  // The palette follows the info header: biClrUsed entries (256 when 0) at 8 bits, none at 24,
  // and all of them before the pixels.
  const int bits = layout.bits;
  const size_t palette = bits == 8 ? (layout.info.biClrUsed == 0 ? 256 : layout.info.biClrUsed) : 0;
  if (palette > 256 || kFileHeader + kInfoHeader + 4 * palette > layout.pixelOffset) return false;
  const int width = layout.width, rows = layout.height;
  picture.width = width;
  picture.height = rows;
  picture.bgr.assign(static_cast<size_t>(width) * rows * 3, 0);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = b.data() + layout.pixelOffset + layout.stride * size_t(layout.PictureRow(y));
    uint8_t* dst = picture.Row(y);
    for (int x = 0; x < width; ++x) {
      if (bits == 24) {
        dst[3 * x] = src[3 * x];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x + 2];
        continue;
      }
      const size_t index = src[x];
      if (index >= palette) return false;
      const uint8_t* entry = b.data() + kFileHeader + kInfoHeader + 4 * index;
      dst[3 * x] = entry[0];
      dst[3 * x + 1] = entry[1];
      dst[3 * x + 2] = entry[2];
    }
  }
  return true;
}

std::string BmpNameFor(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + ".bmp";
}

}  // namespace

WLTRS_API int GetBmp(const char* wltFile, int) {
  if (wltFile == nullptr || *wltFile == '\0') return WLTRS_UNREADABLE;
  const std::string path = platform::GbkPathToUtf8(wltFile);
  std::vector<uint8_t> bytes;
  if (!ReadPhoto(path, bytes)) return WLTRS_UNREADABLE;
  Picture picture;
  if (!DecodeBmp(bytes, picture)) return WLTRS_FOREIGN;
  return WriteBmp24(BmpNameFor(path), picture) ? WLTRS_DECODED : WLTRS_UNWRITABLE;
}
