// RotateFile.cpp - ImageKindFromName, RotatePixels24 and the file turn over the suite's picture
// files (BMP, JPEG on libjpeg-turbo, PNG on libpng).
#include "RotateFile.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "picturefiles/bmp.h"
#include "picturefiles/picture.h"

namespace titleseek {
namespace {

// Turns the picture of an image file about its centre and writes it in the format that the
// destination's name asks for. RotateFile recognises the source by content, loads it, copies its
// rows into a bottom-first buffer, has RotatePixels24 turn that buffer in place, copies the rows
// back and saves. The endings passed to this helper must be lower case, because only the name is
// folded before comparing. The public calls report failure by returning 0, or kKindUnknown for a
// name.
bool EndsWithNoCase(const std::string& name, const char* ending) {
  const size_t n = std::strlen(ending);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ending[i]) {
      return false;
    }
  }
  return true;
}

int RoundHalfUp(double v) { return int(std::trunc(v + 0.5)); }

}  // namespace

int ImageKindFromName(const std::string& name) {
  // A name that is nothing but a four-character ending, such as ".bmp", counts as unknown.
  if (name.size() <= 4) return kKindUnknown;
  if (EndsWithNoCase(name, ".bmp")) return kKindBmp;
  if (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg")) return kKindJpeg;
  if (EndsWithNoCase(name, ".png")) return kKindPng;
  return kKindUnknown;
}

// Works backwards, asking for each target pixel which source pixel lands there, so the turn leaves
// no holes. rows must hold h rows of the padded stride; on a 0 return it is unchanged.
int RotatePixels24(uint8_t* rows, int w, int h, double a) {
  if (rows == nullptr || w < 1 || h < 1 || !std::isfinite(a)) return 0;
  const size_t stride = picturefiles::BmpStride(w, 24);
  std::vector<uint8_t> block;
  try {
    // The turn needs a second buffer, because a pixel overwritten in place may still be wanted as
    // a source. Filling it with 0xFF makes targets without a source white.
    block.assign(stride * size_t(h), 0xFF);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int cx = w / 2, cy = h / 2;
  const double c = std::cos(a), s = std::sin(a);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      const double dx = x - cx, dy = y - cy;
      // For a quarter turn (a = pi / 2) about centre (2, 2), target (3, 2) has dx = 1, dy = 0 and
      // takes source (2, 3): what lay below the centre moves to its right.
      const int sx = cx + RoundHalfUp(dx * c - dy * s);
      const int sy = cy + RoundHalfUp(dx * s + dy * c);
      if (sx < 0 || sx > w - 1 || sy < 0 || sy > h - 1) continue;
      // x and y count from the top left, so both row indexes are flipped to address the
      // bottom-first rows.
      std::memcpy(block.data() + size_t(h - 1 - y) * stride + size_t(x) * 3,
                  rows + size_t(h - 1 - sy) * stride + size_t(sx) * 3, 3);
    }
  }
  std::memcpy(rows, block.data(), block.size());
  return 1;
}

int RotateFile(const std::string& source, const std::string& destination, float angle) {
  const picturefiles::FileFormat format = picturefiles::SniffFile(source);
  if (format != picturefiles::FileFormat::kBmp && format != picturefiles::FileFormat::kJpeg &&
      format != picturefiles::FileFormat::kPng) {
    return 0;
  }
  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(source, picture) || picture.Empty()) return 0;
  const int kind = ImageKindFromName(destination);
  // The destination's kind and the angle are checked before anything is written, so a refusal here
  // leaves an existing destination file alone.
  if (kind == kKindUnknown || !std::isfinite(angle)) return 0;
  // The picture's rows as 24-bit rows, bottom row first, for the turn.
  const int w = picture.width, h = picture.height;
  const size_t stride = picturefiles::BmpStride(w, 24);
  std::vector<uint8_t> rows(stride * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    // Only the w * 3 pixel bytes are copied, not the padding. The turn moves whole three-byte
    // pixels, so the order of the colours within them doesn't matter.
    std::memcpy(rows.data() + size_t(h - 1 - y) * stride, picture.Row(y), size_t(w) * 3);
  }
  if (RotatePixels24(rows.data(), w, h, double(angle)) == 0) return 0;
  for (int y = 0; y < h; ++y) {
    std::memcpy(picture.Row(y), rows.data() + size_t(h - 1 - y) * stride, size_t(w) * 3);
  }
  switch (kind) {
    case kKindBmp: return picturefiles::SaveBmp24(destination, picture) ? 1 : 0;
    case kKindJpeg: return picturefiles::SaveJpeg(destination, picture, kJpegQuality) ? 1 : 0;
    // PNG is the one kind left here, since kKindUnknown was refused above.
    default: return picturefiles::SavePng(destination, picture) ? 1 : 0;
  }
}

}  // namespace titleseek
