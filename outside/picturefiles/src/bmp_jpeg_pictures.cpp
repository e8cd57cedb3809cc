// bmp_jpeg_pictures.cpp - BMP and JPEG files as Pictures, on the shared BMP reader and writer and
// the JPEG codec.
#include <cstring>

#include "codecs.h"
#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"

namespace picturefiles::detail {
namespace {

// One channel out of a masked pixel value, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // The shift lines the mask's lowest set bit up with bit 0, and max becomes the divisor in Get.
  // Mask 0x03E0 gives shift 5 and max 31, so a full field scales to 31 * 255 / 31 = 255. A zero
  // mask must leave early, or the search would not end.
  explicit Channel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  uint8_t Get(uint32_t v) const {
    if (!max) return 0;
    return uint8_t(((v & mask) >> shift) * 255u / max);
  }
};

uint32_t U16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Gives the BMP reader the same side and pixel limits that ReadJpeg sets for its decoder.
BmpRules PictureRules() {
  BmpRules rules;
  rules.maxSide = kMaxSide;
  rules.maxPixels = kMaxPixels;
  return rules;
}

}  // namespace

bool ReadBmp(const std::string& path, Picture& out) {
  BmpFileReader reader;
  if (reader.Open(path, PictureRules()) != BmpCheck::kOk) return false;
  // This refers into the reader, so the reader has to stay alive as long as the layout is used.
  const BmpLayout& l = reader.layout();
  std::vector<BmpPaletteEntry> palette;
  if (l.bits <= 8) {
    if (!reader.ReadPalette(palette)) return false;
    palette.resize(size_t(1) << l.bits);  // indices beyond the palette read black
  }
  // All stored rows are loaded in one go, in file order; PictureRow later finds the stored row for
  // each picture row.
  std::vector<uint8_t> pixels(l.PixelBytes());
  if (!reader.ReadRows(0, l.height, pixels.data())) return false;

  Picture pic;
  if (!pic.Resize(l.width, l.height)) return false;
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
  const int bits = l.bits;
  for (int y = 0; y < l.height; ++y) {
    const uint8_t* src = pixels.data() + size_t(l.PictureRow(y)) * l.stride;
    uint8_t* dst = pic.Row(y);
    for (int x = 0; x < l.width; ++x, dst += 3) {
      switch (bits) {
        case 1: case 4: case 8: {
          const size_t bit = size_t(x) * bits;
          // Pixels are packed from the high bits down. At 1 bit, x = 10 looks in byte 1 and shifts
          // by 8 - 1 - 2 = 5.
          const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          dst[0] = palette[index].blue;
          dst[1] = palette[index].green;
          dst[2] = palette[index].red;
          break;
        }
        case 16: {
          const uint32_t v = U16(src + 2 * size_t(x));
          dst[0] = blue.Get(v); dst[1] = green.Get(v); dst[2] = red.Get(v);
          break;
        }
        case 24:
          std::memcpy(dst, src + 3 * size_t(x), 3);
          break;
        case 32: {
          const uint32_t v = U32(src + 4 * size_t(x));
          dst[0] = blue.Get(v); dst[1] = green.Get(v); dst[2] = red.Get(v);
          break;
        }
      }
    }
  }
  out = std::move(pic);
  return true;
}

bool WriteBmp24(const std::string& path, const Picture& picture) {
  const uint64_t imageSize = uint64_t(BmpStride(picture.width, 24)) * uint64_t(picture.height);
  // The 54 header bytes and the pixels together must fit a 32-bit file size.
  if (imageSize + 54 > 0xFFFFFFFFull) return false;
  BmpNewFile spec;
  spec.width = picture.width;
  spec.height = picture.height;
  spec.bits = 24;
  spec.pixelsPerMetre = 2835;  // 72 dots per inch
  BmpFileHeader fh;
  BmpInfoHeader ih;
  MakeBmpHeaders(spec, fh, ih);
  // One buffer serves every row. Its bytes past width * 3 are never written after this, so the row
  // padding stays zero.
  std::vector<uint8_t> row(BmpStride(picture.width, 24), 0);
  // Stored rows run bottom-up, so stored row 0 takes the last picture row. The returned pointer is
  // good only until the next call overwrites the buffer.
  return WriteBmpFile(path, fh, ih, {}, [&](int storedRow) {
    std::memcpy(row.data(), picture.Row(picture.height - 1 - storedRow), size_t(picture.width) * 3);
    return row.data();
  });
}

bool ReadJpeg(const std::string& path, Picture& out) {
  Picture pic;
  JpegDecoding decoding;
  decoding.maxSide = kMaxSide;
  decoding.maxPixels = kMaxPixels;
  // The first callback sizes the picture before the second hands out row pointers into it, and a
  // failed Resize stops the decode. Decoding goes into a local picture, so a failure leaves the
  // caller's one as it was.
  if (!ReadJpegFile(
          path, decoding, [&](int w, int h) { return pic.Resize(w, h); },
          [&](int y) { return pic.Row(y); }))
    return false;
  out = std::move(pic);
  return true;
}

// Three-channel JPEG, 4:4:4 at quality 90 and above, 4:2:0 below.
bool WriteJpeg(const std::string& path, const Picture& picture, int quality) {
  JpegEncoding encoding;
  // The quality is passed on unclamped, as Encode limits it to 1..100.
  encoding.quality = quality;
  encoding.fullChroma = quality >= 90;
  return WriteJpegFile(path, picture.width, picture.height, JpegPixels::kBgr,
                       [&](int y) { return picture.Row(y); }, encoding);
}

}  // namespace picturefiles::detail
