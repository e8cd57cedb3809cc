// bitmap.cpp - C24BitMap and C256BitMap: creation, BMP files, copies, quarter and half turns,
// mean grey, automatic levels and the raw block routines.
#include "imaging/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "bmp_file.h"
#include "platform/fp.h"

using imaging::File;

namespace {

// The grey-ramp palette of every 8-bit bitmap, copied whole where a bitmap is made (the patches
// of the face search are made tens of thousands of times a sheet).
constexpr std::array<BmpPaletteEntry, 256> kGreyRamp = [] {
  std::array<BmpPaletteEntry, 256> r{};
  for (int i = 0; i < 256; ++i) r[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return r;
}();

constexpr int32_t kPixelsPerMetre24 = 2834;

bool SizeAllowed(int width, int height, int stride) {
  return width > 0 && height > 0 && width <= imaging::kMaxSide && height <= imaging::kMaxSide &&
         size_t(stride) * size_t(height) <= imaging::kMaxPixelBytes;
}

// Zero the fill bytes after width * bytesPerPixel in every stored row, so saved files do not
// carry stray memory.
void ClearRowFill(uint8_t* pixels, int height, int stride, int used) {
  if (stride == used) return;
  for (int r = 0; r < height; ++r) std::memset(pixels + size_t(r) * stride + used, 0, stride - used);
}

// Writes the headers as held and the stored rows. Headers that no longer describe the pixels held
// (a field changed by hand) are written with the bitmap's own width, height and depth, so that a
// save never reads past the pixel buffer.
bool SaveBitmap(const std::string& path, const BmpFileHeader& fileHeader, BmpInfoHeader info,
                std::span<const BmpPaletteEntry> palette, const uint8_t* pixels, int width,
                int height, int stride, int bits) {
  info.biWidth = width;
  info.biHeight = height;
  info.biBitCount = uint16_t(bits);
  if (size_t(stride) != picturefiles::BmpStride(width, bits)) return false;
  return picturefiles::WriteBmpFile(path, fileHeader, info, palette, pixels);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// C24BitMap

int C24BitMap::Create(int w, int h) {
  const int s = w > 0 && w <= imaging::kMaxSide ? int(picturefiles::BmpStride(w, 24)) : 0;
  if (!SizeAllowed(w, h, s)) {
    pixels.reset();
    width = height = stride = 0;
    return 0;
  }
  const uint32_t bytes = uint32_t(size_t(s) * size_t(h));
  fileHeader = BmpFileHeader{};
  fileHeader.bfType = imaging::kBmpSignature;
  fileHeader.bfSize = imaging::kBmp24PixelOffset + bytes;
  fileHeader.bfOffBits = imaging::kBmp24PixelOffset;
  info = BmpInfoHeader{};
  info.biSize = sizeof(BmpInfoHeader);
  info.biWidth = w;
  info.biHeight = h;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biXPelsPerMeter = kPixelsPerMetre24;
  info.biYPelsPerMeter = kPixelsPerMetre24;
  // The new contents are undefined, so a buffer of the same size is used again.
  if (!pixels || size_t(stride) * size_t(height) != bytes)
    pixels = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  width = w;
  height = h;
  stride = s;
  ClearRowFill(pixels.get(), h, s, w * 3);
  return int(bytes);
}

bool C24BitMap::LoadFromFile(const std::string& path) {
  picturefiles::BmpFileReader reader;
  if (reader.Open(path, imaging::Bmp24Rules()) != picturefiles::BmpCheck::kOk) return false;
  const picturefiles::BmpLayout& layout = reader.layout();
  const size_t bytes = layout.PixelBytes();
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  if (!reader.ReadRows(0, layout.height, buffer.get())) return false;
  // Keep the headers as read, but describe the bitmap as it is now held, so that a save writes a
  // consistent file (pixel data right after the 40-byte info header).
  fileHeader = layout.fileHeader;
  info = layout.info;
  info.biSize = sizeof(BmpInfoHeader);
  fileHeader.bfOffBits = imaging::kBmp24PixelOffset;
  fileHeader.bfSize = uint32_t(imaging::kBmp24PixelOffset + bytes);
  width = layout.width;
  height = layout.height;
  stride = int(layout.stride);
  pixels = std::move(buffer);
  return true;
}

bool C24BitMap::SaveToFile(const std::string& path) const {
  if (Empty()) return false;
  return SaveBitmap(path, fileHeader, info, {}, pixels.get(), width, height, stride, 24);
}

void C24BitMap::Assign(const C24BitMap& source) {
  if (&source == this) return;
  if (source.Empty()) {
    Create(0, 0);
    return;
  }
  Create(source.width, source.height);
  std::memcpy(pixels.get(), source.pixels.get(), ByteSize());
}

void C24BitMap::RotateRight90(C24BitMap& destination) const {
  if (Empty() || &destination == this) return;
  // Source (x, y) goes to destination (H - 1 - y, x).
  destination.Create(height, width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = Row(y);
    const size_t dx = size_t(height - 1 - y) * 3;
    for (int x = 0; x < width; ++x) std::memcpy(destination.Row(x) + dx, s + size_t(x) * 3, 3);
  }
}

void C24BitMap::RotateLeft90(C24BitMap& destination) const {
  if (Empty() || &destination == this) return;
  // Source (x, y) goes to destination (y, W - 1 - x).
  destination.Create(height, width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = Row(y);
    const size_t dx = size_t(y) * 3;
    for (int x = 0; x < width; ++x)
      std::memcpy(destination.Row(width - 1 - x) + dx, s + size_t(x) * 3, 3);
  }
}

void C24BitMap::Rotate180(C24BitMap& destination) const {
  if (Empty() || &destination == this) return;
  destination.Create(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = Row(y);
    uint8_t* d = destination.Row(height - 1 - y);
    for (int x = 0; x < width; ++x) std::memcpy(d + size_t(width - 1 - x) * 3, s + size_t(x) * 3, 3);
  }
}

// ---------------------------------------------------------------------------------------------
// C256BitMap

int C256BitMap::Create(int w, int h) {
  const int s = w > 0 && w <= imaging::kMaxSide ? int(picturefiles::BmpStride(w, 8)) : 0;
  if (!SizeAllowed(w, h, s)) {
    pixels.reset();
    width = height = stride = 0;
    return 0;
  }
  const uint32_t bytes = uint32_t(size_t(s) * size_t(h));
  fileHeader = BmpFileHeader{};
  fileHeader.bfType = imaging::kBmpSignature;
  fileHeader.bfSize = imaging::kBmp8PixelOffset + bytes;
  fileHeader.bfOffBits = imaging::kBmp8PixelOffset;
  info = BmpInfoHeader{};
  info.biSize = sizeof(BmpInfoHeader);
  info.biWidth = w;
  info.biHeight = h;
  info.biPlanes = 1;
  info.biBitCount = 8;
  info.biClrUsed = 256;
  info.biClrImportant = 256;
  std::memcpy(palette, kGreyRamp.data(), sizeof palette);
  if (!pixels || size_t(stride) * size_t(height) != bytes)
    pixels = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  width = w;
  height = h;
  stride = s;
  ClearRowFill(pixels.get(), h, s, w);
  return int(bytes);
}

bool C256BitMap::SaveToFile(const std::string& path) const {
  if (Empty()) return false;
  return SaveBitmap(path, fileHeader, info, palette, pixels.get(), width, height, stride, 8);
}

void C256BitMap::Assign(const C256BitMap& source) {
  if (&source == this) return;
  if (source.Empty()) {
    Create(0, 0);
    return;
  }
  Create(source.width, source.height);
  std::memcpy(pixels.get(), source.pixels.get(), ByteSize());
}

double C256BitMap::MeanGray() const {
  if (Empty()) return 0;
  int64_t sum = 0;
  for (int r = 0; r < height; ++r) {
    const uint8_t* p = pixels.get() + size_t(r) * stride;
    for (int x = 0; x < width; ++x) sum += p[x];
  }
  const platform::extended n = platform::extended(int64_t(width) * height);
  return double(platform::extended(sum) / n);
}

// ---------------------------------------------------------------------------------------------
// Files

void AutoLevel24(C24BitMap& colour, int shift, int margin) {
  if (colour.Empty()) return;
  C256BitMap grey;
  GrayWeighted(colour, grey);

  int64_t histogram[256] = {};
  for (int r = 0; r < grey.height; ++r) {
    const uint8_t* p = grey.pixels.get() + size_t(r) * grey.stride;
    for (int x = 0; x < grey.width; ++x) ++histogram[p[x]];
  }
  const int64_t limit = int64_t(colour.width) * colour.height / 300;
  int low = 0;
  for (int64_t level = 0, run = 0; level < 256; ++level) {
    run += histogram[level];
    if (run > limit) {
      low = int(level);
      break;
    }
  }
  int high = 0;
  for (int64_t level = 255, run = 0; level >= 0; --level) {
    run += histogram[level];
    if (run > limit) {
      high = int(level);
      break;
    }
  }
  // A uniform picture has no spread to stretch: it is written unchanged.
  if (high != low) {
    uint8_t map[256];
    for (int v = 0; v < 256; ++v) {
      const int64_t mapped =
          margin + int64_t(v - low) * (255 - 2 * int64_t(margin)) / (high - low) - shift;
      map[v] = uint8_t(std::clamp<int64_t>(mapped, 0, 255));
    }
    for (int r = 0; r < colour.height; ++r) {
      uint8_t* p = colour.pixels.get() + size_t(r) * colour.stride;
      for (int i = 0; i < colour.width * 3; ++i) p[i] = map[p[i]];
    }
  }
}

bool AutoLevelBmpFile(const std::string& sourcePath, const std::string& destinationPath, int shift,
                      int margin) {
  C24BitMap colour;
  if (!colour.LoadFromFile(sourcePath)) return false;
  AutoLevel24(colour, shift, margin);
  return colour.SaveToFile(destinationPath);
}

long WriteBlockToFile(const void* data, size_t size, const std::string& path) {
  File f = imaging::OpenForWrite(path);
  if (!f) return -1;
  bool ok = imaging::WriteExactly(f.get(), data, size);
  ok = std::fclose(f.release()) == 0 && ok;
  return ok ? long(size) : -1;
}

long ReadBlockFromFile(void* data, size_t size, const std::string& path) {
  File f = imaging::OpenForRead(path);
  if (!f) return -1;
  return long(std::fread(data, 1, size, f.get()));
}
