#include "WltRS.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr size_t kPhotoBytes = 1024;
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr int kMaxSide = 1024;

constexpr int kDecoded = 1;
constexpr int kUnreadable = -1;
constexpr int kForeign = -2;
constexpr int kUnwritable = -3;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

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

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit BMP (bottom row first), through a temporary file renamed onto the target.
bool WriteBmp24(const std::string& path, const Picture& p) {
  const size_t stride = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
  uint8_t header[54] = {'B', 'M'};
  Put32(header + 2, static_cast<uint32_t>(54 + stride * p.height));
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<uint32_t>(p.width));
  Put32(header + 22, static_cast<uint32_t>(p.height));
  header[26] = 1;
  header[28] = 24;
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  std::vector<uint8_t> row(stride, 0);
  for (int y = p.height - 1; ok && y >= 0; --y) {
    std::copy(p.Row(y), p.Row(y) + static_cast<size_t>(p.width) * 3, row.begin());
    ok = std::fwrite(row.data(), 1, stride, file) == stride;
  }
  ok = (std::fclose(file) == 0) && ok;
  if (!ok || !platform::RenameFile(temporary, path)) {
    platform::RemoveFile(temporary);
    return false;
  }
  return true;
}

// The BMP inside the photo bytes; false for anything else.
bool DecodeBmp(const std::vector<uint8_t>& b, Picture& picture) {
  if (b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t fileSize = Get32(b, 2), offset = Get32(b, 10), infoSize = Get32(b, 14);
  const int32_t width = static_cast<int32_t>(Get32(b, 18));
  const int32_t height = static_cast<int32_t>(Get32(b, 22));
  const uint16_t planes = Get16(b, 26), bits = Get16(b, 28);
  const uint32_t compression = Get32(b, 30), coloursUsed = Get32(b, 46);
  if (fileSize > kPhotoBytes || infoSize != kInfoHeader || planes != 1 || compression != 0)
    return false;
  if (bits != 8 && bits != 24) return false;
  if (width < 1 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide)
    return false;
  const size_t palette = bits == 8 ? (coloursUsed == 0 ? 256 : coloursUsed) : 0;
  if (palette > 256 || kFileHeader + kInfoHeader + 4 * palette > offset) return false;
  const int rows = height < 0 ? -height : height;
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if (offset > fileSize || stride * rows > fileSize - offset) return false;
  picture.width = width;
  picture.height = rows;
  picture.bgr.assign(static_cast<size_t>(width) * rows * 3, 0);
  for (int y = 0; y < rows; ++y) {
    const int fileRow = height < 0 ? y : rows - 1 - y;
    const uint8_t* src = b.data() + offset + stride * fileRow;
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
  if (wltFile == nullptr || *wltFile == '\0') return kUnreadable;
  const std::string path = platform::GbkPathToUtf8(wltFile);
  std::vector<uint8_t> bytes;
  if (!ReadPhoto(path, bytes)) return kUnreadable;
  Picture picture;
  if (!DecodeBmp(bytes, picture)) return kForeign;
  return WriteBmp24(BmpNameFor(path), picture) ? kDecoded : kUnwritable;
}
