// dib.cpp - CDib (load, 32-bit pixels), CExtDib (row table, colour look-up), CBMPicP (create,
// from 32-bit pixels, assign).
#include "digital/dib.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "picturefiles/bmp.h"
#include "platform/prompt.h"

namespace {

// Length of the info header as kept in block. The palette starts at this offset and the pixels
// follow it, so Allocate and LoadFromFile must both lay out memory from this value.
constexpr uint32_t kMinInfoSize = 40;

// 1, 4, 8 or 24 bits, uncompressed, bottom-up, a 40-byte or longer info header that lies in the
// file, a palette of biClrUsed entries (2^bits when 0, more refused), pixels right after the
// palette unless bfOffBits points further.
const picturefiles::BmpRules& DibRules() {
  // Built once, on the first call, and handed out by reference afterwards. The pixel count is left
  // unbounded, so the size limits come from maxSide and maxPixelBytes (2147483648); the cast
  // before the shift keeps that value out of a 32-bit int.
  static const picturefiles::BmpRules rules = [] {
    picturefiles::BmpRules r;
    r.depths = picturefiles::BmpDepths({1, 4, 8, 24});
    r.coreHeader = false;
    r.largestHeader = UINT32_MAX;
    r.bitFields = false;
    r.rowOrder = picturefiles::BmpRowOrder::kRefuseTopDown;
    r.pixelStart = picturefiles::BmpPixelStart::kAfterPalette;
    r.paletteSize = picturefiles::BmpPaletteSize::kColoursUsed;
    r.maxSide = digital::kDibMaxSide;
    r.maxPixels = INT64_MAX;
    r.maxPixelBytes = uint64_t(1) << 31;
    return r;
  }();
  return rules;
}

// Other depths give 0, which Allocate turns into a null palette pointer.
int DefaultPaletteCount(int bpp) {
  switch (bpp) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

}  // namespace

// The pointers lead into block, so they are reset together with it. OnPixelsChanged comes last,
// when bits is already null, so that CExtDib drops its row table too. fileName and scalePercent
// keep their values.
void CDib::Clear() {
  valid = 0;
  palette = nullptr;
  bits = nullptr;
  width = height = 0;
  bitsPerPixel = 0;
  paletteCount = 0;
  infoHeader = nullptr;
  fileHeader = BmpFileHeader{};
  block.clear();
  block.shrink_to_fit();
  OnPixelsChanged();
}

// palette, bits and infoHeader point into block, so they have to travel with it; other ends up
// invalid, with null pointers.
void CDib::MoveFrom(CDib& other) noexcept {
  valid = other.valid;
  palette = other.palette;
  bits = other.bits;
  width = other.width;
  height = other.height;
  bitsPerPixel = other.bitsPerPixel;
  paletteCount = other.paletteCount;
  fileName = std::move(other.fileName);
  fileHeader = other.fileHeader;
  infoHeader = other.infoHeader;
  block = std::move(other.block);
  scalePercent = other.scalePercent;
  other.valid = 0;
  other.palette = nullptr;
  other.bits = nullptr;
  other.width = other.height = 0;
  other.bitsPerPixel = 0;
  other.paletteCount = 0;
  other.infoHeader = nullptr;
  other.block.clear();
}

// Makes one zeroed buffer of info header, palette and pixels, and points the members into it. For
// 10 by 2 pixels at 8 bits that is 40 + 1024 + 24 bytes, as BMP rows are padded to four bytes. It
// neither checks the size nor sets valid; Create does both.
bool CDib::Allocate(int w, int h, int bpp) {
  const int count = DefaultPaletteCount(bpp);
  const size_t pixelBytes = picturefiles::BmpStride(w, bpp) * size_t(h);
  block.assign(kMinInfoSize + size_t(count) * 4 + pixelBytes, 0);
  infoHeader = reinterpret_cast<BmpInfoHeader*>(block.data());
  palette = count ? reinterpret_cast<BmpPaletteEntry*>(block.data() + kMinInfoSize) : nullptr;
  bits = block.data() + kMinInfoSize + size_t(count) * 4;
  width = w;
  height = h;
  bitsPerPixel = uint8_t(bpp);
  paletteCount = count;
  return true;
}

bool CDib::LoadFromFile(const std::string& path) {
  // The old picture goes first, so a failed load leaves the object empty, though fileName already
  // holds the new path.
  Clear();
  fileName = path;
  picturefiles::BmpFileReader reader;
  const picturefiles::BmpCheck check = reader.Open(path, DibRules());
  if (check == picturefiles::BmpCheck::kNotBmp) {
    platform::ShowPrompt("", digital::kNotBitmapText, platform::PromptButtons::kOkCancel,
                         platform::PromptIcon::kNone);
    return false;
  }
  if (check != picturefiles::BmpCheck::kOk) return false;
  const picturefiles::BmpLayout& l = reader.layout();
  const int bpp = l.bits;
  const int count = l.paletteEntries;
  const size_t pixelBytes = l.PixelBytes();

  // Keep the block as headers + palette + pixels in the usual layout.
  const size_t keptPalette = bpp == 24 ? 0 : size_t(count) * 4;
  // A palette in a 24-bit file is not kept. With 16 palette entries at 8 bits, the pixels start at
  // 40 + 64 = 104.
  block.assign(kMinInfoSize + keptPalette + pixelBytes, 0);
  std::memcpy(block.data(), &l.info, sizeof l.info);
  if (keptPalette &&
      !reader.ReadBytes(l.paletteOffset, block.data() + kMinInfoSize, keptPalette)) {
    Clear();
    return false;
  }
  if (!reader.ReadRows(0, l.height, block.data() + kMinInfoSize + keptPalette)) {
    Clear();
    return false;
  }
  infoHeader = reinterpret_cast<BmpInfoHeader*>(block.data());
  // A longer header is accepted, but only 40 bytes of it have room in block, so biSize has to say
  // so.
  infoHeader->biSize = kMinInfoSize;
  if (bpp != 24 && infoHeader->biClrUsed == 0) infoHeader->biClrUsed = uint32_t(count);
  palette = keptPalette ? reinterpret_cast<BmpPaletteEntry*>(block.data() + kMinInfoSize) : nullptr;
  bits = block.data() + kMinInfoSize + keptPalette;
  width = l.width;
  height = l.height;
  bitsPerPixel = uint8_t(bpp);
  paletteCount = bpp == 24 ? 0 : count;
  fileHeader = l.fileHeader;
  // The file may have had a longer header or a gap before its pixels, so the offset is worked out
  // again for the kept layout.
  fileHeader.bfOffBits = uint32_t(sizeof(BmpFileHeader) + kMinInfoSize + keptPalette);
  valid = 1;
  OnPixelsChanged();
  return true;
}

// Writes top-down rows of four bytes per pixel, blue first, and leaves the fourth byte as it was.
// Stored rows run bottom-up: with height 3, output row 0 comes from stored row 2. dest must hold
// width * height * 4 bytes; the result is the pixel count, 0 when there is nothing to convert.
int CDib::ToPixels32(uint8_t* dest) const {
  if (!valid || !dest) return 0;
  const int stride = Stride();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bits + size_t(height - 1 - y) * size_t(stride);
    uint8_t* out = dest + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      if (bitsPerPixel == 24) {
        out[0] = row[x * 3];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3 + 2];
        continue;
      }
      int index;
      if (bitsPerPixel == 8) {
        index = row[x];
      } else if (bitsPerPixel == 4) {
        // The left pixel sits in the high half: x = 4 and x = 5 both read row[2], first its upper
        // and then its lower four bits.
        index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
      } else {
        // The leftmost pixel is the highest bit: x = 10 reads row[1] shifted right by 5.
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      }
      if (index < paletteCount) {
        out[0] = palette[index].blue;
        out[1] = palette[index].green;
        out[2] = palette[index].red;
      } else {
        out[0] = out[1] = out[2] = 0;
      }
    }
  }
  return width * height;
}

bool CExtDib::LoadFromFile(const std::string& path) { return CDib::LoadFromFile(path); }

// The entries point into block, so the table must be rebuilt whenever the buffer changes. rows[0]
// is the bottom line of the picture.
void CExtDib::OnPixelsChanged() {
  rows.clear();
  if (!bits) return;
  const size_t stride = picturefiles::BmpStride(width, bitsPerPixel);
  rows.resize(size_t(height));
  for (int i = 0; i < height; ++i) rows[size_t(i)] = bits + size_t(i) * stride;
}

uint8_t* CExtDib::RowPointer(int storedRow) const {
  if (storedRow < 0 || storedRow >= int(rows.size())) return nullptr;
  return rows[size_t(storedRow)];
}

// y counts from the top. The result has red in the low byte, so pure red is 0x0000FF. A point
// outside the picture gives 0xFFFFFF, which a white pixel gives as well.
uint32_t CExtDib::GetPixel(int x, int y) const {
  if (!valid || x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFF;
  const uint8_t* row = rows[size_t(height - 1 - y)];
  auto colour = [](const BmpPaletteEntry& e) {
    return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16;
  };
  switch (bitsPerPixel) {
    case 24: {
      const uint8_t* p = row + size_t(x) * 3;
      return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    case 8: {
      const int index = row[x];
      return index < paletteCount ? colour(palette[index]) : 0;
    }
    case 4: {
      const int index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
      return index < paletteCount ? colour(palette[index]) : 0;
    }
    default: {
      const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
      return set && paletteCount > 0 && palette[0].blue == 0 ? 0xFFFFFF : 0;
    }
  }
}

bool CBMPicP::Create(int w, int h) {
  // The depth wanted is passed in through bitsPerPixel and must be read before Clear sets it to 0.
  // A refused size therefore leaves the depth at 0, and the next Create falls back to 24.
  const int bpp = bitsPerPixel ? bitsPerPixel : 24;
  Clear();
  if (w <= 0 || h <= 0 || w > digital::kDibMaxSide || h > digital::kDibMaxSide) return false;
  Allocate(w, h, bpp);
  const uint32_t imageBytes = uint32_t(picturefiles::BmpStride(w, bpp)) * uint32_t(h);
  // 54 is the file header's 14 bytes plus the info header's 40; at 8 bits the palette adds 1024,
  // which makes 1078.
  const uint32_t offset = bpp == 24 ? 54u : 54u + 4u * (1u << bpp);
  fileHeader.bfType = imaging::kBmpSignature;
  fileHeader.bfOffBits = offset;
  fileHeader.bfSize = offset + imageBytes;
  BmpInfoHeader& info = *infoHeader;
  info.biSize = 40;
  info.biWidth = w;
  info.biHeight = h;
  info.biPlanes = 1;
  info.biBitCount = uint16_t(bpp);
  info.biCompression = 0;
  info.biSizeImage = imageBytes;
  info.biXPelsPerMeter = digital::kDibPixelsPerMetre;
  info.biYPelsPerMeter = digital::kDibPixelsPerMetre;
  info.biClrUsed = 0;
  info.biClrImportant = 0;
  valid = 1;
  OnPixelsChanged();
  return true;
}

bool CBMPicP::FromPixels32(const uint8_t* pixels, int w, int h) {
  bitsPerPixel = 24;
  if (!pixels || !Create(w, h)) return false;
  const int stride = Stride();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bits + size_t(h - 1 - y) * size_t(stride);
    const uint8_t* in = pixels + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) {
      row[x * 3] = in[x * 4];
      row[x * 3 + 1] = in[x * 4 + 1];
      row[x * 3 + 2] = in[x * 4 + 2];
    }
  }
  return true;
}

bool CBMPicP::Assign(const CDib& source) {
  // Create clears this object first, which would destroy the source's pixels if both were the
  // same.
  if (&source == this) return IsValid();
  if (!source.IsValid()) {
    Clear();
    return false;
  }
  bitsPerPixel = uint8_t(source.BitsPerPixel());
  if (!Create(source.Width(), source.Height())) return false;
  // Size and depth now match the source, so both strides are equal and one copy takes the rows
  // with their padding.
  std::memcpy(bits, source.Bits(), size_t(Stride()) * size_t(height));
  return true;
}

bool CBMPicP::FromBitmap(const C24BitMap& source) {
  bitsPerPixel = 24;
  if (source.Empty() || !Create(source.width, source.height)) return false;
  const size_t rowBytes = size_t(source.width) * 3;
  // Both sides are walked in stored order, without a flip. Copying row by row allows for different
  // strides, and the padding stays zero from Allocate.
  for (int i = 0; i < height; ++i) {
    std::memcpy(bits + size_t(i) * size_t(Stride()),
                source.pixels.get() + size_t(i) * size_t(source.stride), rowBytes);
  }
  return true;
}
