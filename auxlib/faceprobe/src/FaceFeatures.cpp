// FaceFeatures.cpp - reading the patch, removing its illumination plane, the feature vector.
#include "FaceFeatures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "picturefiles/bmp.h"

namespace faceprobe {
namespace {

// Turns a picture file into network inputs in three steps: the pixel rows are read in file order,
// a least-squares plane is subtracted in place, and the pixels are shifted and scaled to floats.
// The plane comes from three dot products with a table that is built once and then only read.
// Loading is the one step that can fail, and it comes before the first write to the features.
constexpr double kPlaneNorm = 213200.0;  // 40 x the sum of (r - 19.5)^2 over r = 0..39
constexpr double kPlaneLift = 155.0;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int64_t FileLength(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return length;
}

}  // namespace

bool LoadFromFile(C256BitMap& bitmap, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  const int64_t length = FileLength(file.get());
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  BmpPaletteEntry palette[256];
  // A failed seek or tell gives a length of -1, which this comparison refuses as well.
  if (length < int64_t(kPatchPixelOffset) ||
      std::fread(&fileHeader, sizeof fileHeader, 1, file.get()) != 1 ||
      std::fread(&info, sizeof info, 1, file.get()) != 1 ||
      std::fread(palette, sizeof palette, 1, file.get()) != 1) {
    return false;
  }
  const int64_t width = info.biWidth, height = info.biHeight;
  if (width < kPatchSide || height < kPatchSide || width > imaging::kMaxSide ||
      height > imaging::kMaxSide) {
    return false;
  }
  const int64_t stride = int64_t(picturefiles::BmpStride(width, 8));
  // Checked before allocating, so the declared size never exceeds what the file holds. A 41 x 40
  // patch has a stride of 44 and needs 1760 bytes after the palette.
  if (stride * height > length - int64_t(kPatchPixelOffset)) return false;
  auto pixels = std::make_unique<uint8_t[]>(size_t(stride * height));
  if (std::fread(pixels.get(), size_t(stride * height), 1, file.get()) != 1) return false;
  bitmap.fileHeader = fileHeader;
  bitmap.info = info;
  std::memcpy(bitmap.palette, palette, sizeof palette);
  bitmap.width = int(width);
  bitmap.height = int(height);
  bitmap.stride = int(stride);
  bitmap.pixels = std::move(pixels);
  return true;
}

const std::array<PlaneFitRow, kPatchPixels>& PlaneFitTable() {
  static const std::array<PlaneFitRow, kPatchPixels> table = [] {
    std::array<PlaneFitRow, kPatchPixels> t{};
    for (int j = 0; j < kPatchPixels; ++j) {
      const double r = double(j / kPatchSide) - 19.5, c = double(j % kPatchSide) - 19.5;
      // Centring r and c makes the three unknowns independent, so each slope is one dot product.
      // The constant belongs to row 0, column 0, hence the mean less 19.5 times both slopes; for j
      // = 0 the entry is 1/1600 + 19.5 x 39 / 213200, about 0.00419.
      t[size_t(j)] = {r / kPlaneNorm, c / kPlaneNorm, 1.0 / 1600.0 - 19.5 * (r + c) / kPlaneNorm};
    }
    return t;
  }();
  return table;
}

void RemoveIlluminationPlane(std::span<uint8_t> buffer) {
  if (buffer.size() < size_t(kPatchPixels)) return;
  const auto& fit = PlaneFitTable();
  double a = 0, b = 0, d = 0;
  for (int j = 0; j < kPatchPixels; ++j) {
    const double p = buffer[size_t(j)];
    a += p * fit[size_t(j)][0];
    b += p * fit[size_t(j)][1];
    d += p * fit[size_t(j)][2];
  }
  // Starts only after the fit is complete, because it overwrites the bytes the fit reads.
  for (int j = 0; j < kPatchPixels; ++j) {
    const double r = j / kPatchSide, c = j % kPatchSide;
    const double q = double(buffer[size_t(j)]) - (a * r + b * c + d) + kPlaneLift;
    if (!(q >= 0)) {
      buffer[size_t(j)] = 0;
    } else if (q > 255) {
      buffer[size_t(j)] = 255;
    } else {
      buffer[size_t(j)] = uint8_t(q);
    }
  }
}

bool MakeFaceFeatures(const std::string& imagePath, std::span<float, kFeatureCount> features,
                      bool flag) {
  C256BitMap bitmap;
  if (!LoadFromFile(bitmap, imagePath)) return false;
  RemoveIlluminationPlane(std::span<uint8_t>(bitmap.pixels.get(), bitmap.ByteSize()));
  auto pixel = [&](int x, int y) -> float {
    // Rows are stored bottom first, so y = 0 of a 40-row picture reads buffer row 39.
    const int xc = std::min(x, bitmap.width - 1), yc = std::min(y, bitmap.height - 1);
    return bitmap.pixels[size_t(bitmap.height - 1 - yc) * size_t(bitmap.stride) + size_t(xc)];
  };
  double total = 0;
  for (int x = 0; x < kPatchSide; ++x) {
    for (int y = 0; y < kPatchSide; ++y) total += pixel(x, y);
  }
  const float mean = float(total / kPatchPixels);
  // Truncation and clamping move the mean off 155, and this shift puts it back: a mean of 154.5
  // gives -0.5, so a pixel of 154 becomes 154.5 / 255.
  const float shift = mean - float(kPlaneLift);
  for (int x = 0; x < kPatchSide; ++x) {
    for (int y = 0; y < kPatchSide; ++y) {
      features[size_t(kPatchSide * x + y)] = (pixel(x, y) - shift) / 255.0f;
    }
  }
  features[kPatchPixels] = flag ? 1.0f : 0.0f;
  return true;
}

}  // namespace faceprobe
