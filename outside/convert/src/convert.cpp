// convert.cpp - Bmp2HDIB: picture files by content into packed DIBs.
//
//   ReadBmpDib    BMP through the suite's BMP reader, rows and palette as stored
//   ReadTiffDib   1-bit, grey and palette TIFF pages natively, others as 24 bits
//   ReadJpegDib   grey or colour through the suite's JPEG codec
//   ReadPngDib    grey or colour on libpng's simplified reader
//   PictureDib    any other picture file through picturefiles, as 24 bits
#include "convert/convert.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"
#include "picturefiles/picture.h"
#include "platform/paths.h"

namespace {

using platform::HGLOBAL;

// Turns one picture file into one memory block holding a packed DIB. Bmp2HDIB looks at the file's
// content and picks a reader. The reader finds size and depth first, calls PackedDib::Make, fills
// palette and rows through SetColour and Row, and gives the block out with Release. A reader that
// gives up halfway just returns null, because the PackedDib destructor then unlocks and frees the
// block. The readers share no state of their own; only libtiff's message handlers are
// process-wide.
constexpr uint32_t kInfoHeader = 40;

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

// Dots an inch to pixels a metre, rounded: 300 gives 11811.02 + 0.5, stored as 11811. Zero,
// negative, NaN and huge values give 0, which stands for no resolution, and the bound keeps the
// cast within int32_t.
int32_t DpiToPpm(double dpi) { return dpi > 0 && dpi < 100000 ? int32_t(dpi * 10000.0 / 254.0 + 0.5) : 0; }

bool ReadAll(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // A failed ftell gives -1 and is refused here, before the value becomes a size. An empty file
  // passes and yields empty data, so callers must check the length themselves.
  if (n < 0 || n > (long(1) << 31)) {
    std::fclose(f);
    return false;
  }
  data.resize(size_t(n));
  const bool ok = std::fread(data.data(), 1, data.size(), f) == data.size();
  std::fclose(f);
  return ok;
}

// A new packed DIB: header, colours palette entries (RGBQUAD bytes), rows zeroed.
struct PackedDib {
  HGLOBAL handle = nullptr;
  uint8_t* base = nullptr;
  uint8_t* bits = nullptr;
  uint32_t stride = 0;
  int32_t height = 0;
  uint8_t* palette = nullptr;

  // Allocates the block and writes the header; it must succeed before SetColour, Row or Release is
  // used. A second call on the same object is refused, so the first block is not lost. The masks
  // count as further 4-byte entries between header and rows.
  bool Make(int32_t w, int32_t h, int bitCount, uint32_t colours, int32_t xppm, int32_t yppm, uint32_t masks = 0) {
    if (!picturefiles::SizeAllowed(w, h) || handle) return false;
    stride = uint32_t(picturefiles::BmpStride(w, bitCount));
    height = h;
    // Offset of the rows from the block's start: 40 + 4 * 2 = 48 for 1 bit, 40 + 4 * 256 = 1064
    // for 8 bits, 40 + 4 * 3 = 52 with three masks. The 4ull keeps the sum in 64 bits.
    const uint64_t info = kInfoHeader + 4ull * (colours + masks);
    // Zeroed memory matters: the compression field stays 0 (BI_RGB), unset palette entries are
    // black, and the padding at the row ends is zero.
    handle = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit,
                                   size_t(info + uint64_t(stride) * uint64_t(h)));
    if (!handle) return false;
    base = static_cast<uint8_t*>(platform::GlobalLock(handle));
    Put32(base, kInfoHeader);
    Put32(base + 4, uint32_t(w));
    Put32(base + 8, uint32_t(h));
    Put16(base + 12, 1);
    Put16(base + 14, uint32_t(bitCount));
    Put32(base + 20, stride * uint32_t(h));
    Put32(base + 24, uint32_t(xppm));
    Put32(base + 28, uint32_t(yppm));
    Put32(base + 32, colours);
    palette = base + kInfoHeader;
    bits = base + info;
    return true;
  }
  void SetColour(uint32_t i, uint8_t r, uint8_t g, uint8_t b) {
    palette[4 * i] = b;
    palette[4 * i + 1] = g;
    palette[4 * i + 2] = r;
  }
  // Takes a row counted from the top and finds its place in the bottom-up block: with height 3,
  // row 0 lies at bits + 2 * stride and row 2 at bits.
  uint8_t* Row(int32_t yTop) { return bits + size_t(height - 1 - yTop) * stride; }
  // Ownership passes to the caller. Clearing handle keeps the destructor from freeing the block;
  // base, bits and palette must not be used afterwards, since the block is unlocked.
  HGLOBAL Release() {
    platform::GlobalUnlock(handle);
    HGLOBAL h = handle;
    handle = nullptr;
    return h;
  }
  ~PackedDib() {
    if (handle) {
      platform::GlobalUnlock(handle);
      platform::GlobalFree(handle);
    }
  }
};

HGLOBAL PictureToDib(const picturefiles::Picture& pic, int32_t xppm, int32_t yppm) {
  PackedDib dib;
  if (!dib.Make(pic.width, pic.height, 24, 0, xppm, yppm)) return nullptr;
  // Only width * 3 bytes are copied because the DIB row may be longer: 10 pixels take 30 bytes in
  // a row of 32.
  for (int y = 0; y < pic.height; ++y) std::memcpy(dib.Row(y), pic.Row(y), size_t(pic.width) * 3);
  return dib.Release();
}

// The resolution comes from the caller, as ReadTiffDib does after reading the tags itself; without
// it the DIB's fields stay 0.
HGLOBAL PictureDib(const std::string& path, int32_t xppm = 0, int32_t yppm = 0) {
  picturefiles::Picture pic;
  if (!picturefiles::LoadPicture(path, pic)) return nullptr;
  return PictureToDib(pic, xppm, yppm);
}

// BMP files through the suite's BMP reader: every uncompressed depth, core and long headers,
// bottom-up or top-down rows, rebuilt as a bottom-up packed DIB with a 40-byte header.
HGLOBAL ReadBmpDib(const std::string& path) {
  picturefiles::BmpRules rules;
  rules.maxSide = picturefiles::kMaxSide;
  rules.maxPixels = picturefiles::kMaxPixels;
  picturefiles::BmpFileReader reader;
  if (reader.Open(path, rules) != picturefiles::BmpCheck::kOk) return nullptr;
  const picturefiles::BmpLayout& l = reader.layout();
  std::vector<BmpPaletteEntry> palette;
  if (l.bits <= 8 && !reader.ReadPalette(palette)) return nullptr;
  // Only 16- and 32-bit files can carry masks, and those depths have no palette, so masks and
  // palette entries never compete for the space after the header.
  const bool masks = l.bits == 16 || l.bits == 32 ? l.compression != picturefiles::kBmpRgb : false;
  // The full table for the depth, whatever the file stores: 2, 16 or 256 entries for 1, 4 or 8
  // bits. Every possible index thus has an entry.
  const uint32_t colours = l.bits <= 8 ? uint32_t(1) << l.bits : 0;
  PackedDib dib;
  if (!dib.Make(l.width, l.height, l.bits, colours, l.info.biXPelsPerMeter, l.info.biYPelsPerMeter, masks ? 3 : 0))
    return nullptr;
  // Indices beyond a short palette read black.
  for (size_t i = 0; i < palette.size() && i < colours; ++i)
    dib.SetColour(uint32_t(i), palette[i].red, palette[i].green, palette[i].blue);
  // Make leaves the compression field at 0, so it is set here. The masks go where a palette would
  // start, straight after the 40-byte header.
  if (masks) {
    Put32(dib.base + 16, 3);  // BI_BITFIELDS
    for (int i = 0; i < 3; ++i) Put32(dib.palette + 4 * i, l.masks[i]);
  }
  std::vector<uint8_t> row(l.stride);
  for (int y = 0; y < l.height; ++y) {
    if (!reader.ReadRows(l.PictureRow(y), 1, row.data())) return nullptr;
    // The smaller stride bounds the copy, so neither the row buffer nor the DIB row is overrun if
    // the two differ.
    std::memcpy(dib.Row(y), row.data(), std::min<size_t>(l.stride, dib.stride));
  }
  return dib.Release();
}

// The handlers belong to the whole process, so this silences libtiff for other users in it too. It
// has to run before TIFFOpen, which can already report errors.
void QuietLibtiff() {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
}

HGLOBAL ReadTiffDib(const std::string& path) {
  QuietLibtiff();
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return nullptr;
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG, unit = RESUNIT_INCH;
  float xres = 0, yres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  // Resolution per centimetre is scaled to inches; a unit that is neither gives factor 0 and so no
  // resolution, as the numbers then have no physical size.
  const double toDpi = unit == RESUNIT_CENTIMETER ? 2.54 : (unit == RESUNIT_INCH ? 1.0 : 0.0);
  const int32_t xppm = DpiToPpm(xres * toDpi), yppm = DpiToPpm(yres * toDpi);
  if (!picturefiles::SizeAllowed(w, h)) {
    TIFFClose(tif);
    return nullptr;
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  // Scanlines are copied in file order, so only single-sample pages stored top-left first qualify.
  // Turned pages, several samples and other depths go to PictureDib, with the resolution already
  // read.
  const bool native = spp == 1 && planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT &&
                      hasPhotometric && TIFFScanlineSize(tif) > 0 &&
                      ((bps == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) ||
                       (bps == 8 && photometric == PHOTOMETRIC_MINISBLACK) ||
                       ((bps == 4 || bps == 8) && photometric == PHOTOMETRIC_PALETTE));
  if (!native) {
    TIFFClose(tif);
    return PictureDib(path, xppm, yppm);
  }
  PackedDib dib;
  const bool palette = photometric == PHOTOMETRIC_PALETTE;
  const int outBits = bps == 1 ? 1 : 8;
  const uint32_t colours = bps == 1 ? 2 : (palette ? 256 : 256);
  if (!dib.Make(int32_t(w), int32_t(h), outBits, colours, xppm, yppm)) {
    TIFFClose(tif);
    return nullptr;
  }
  if (bps == 1) {
    // The pixel bits are copied unchanged for both kinds; the order of the two palette entries
    // alone decides which bit value is white.
    if (photometric == PHOTOMETRIC_MINISWHITE) {
      dib.SetColour(0, 255, 255, 255);
      dib.SetColour(1, 0, 0, 0);
    } else {
      dib.SetColour(0, 0, 0, 0);
      dib.SetColour(1, 255, 255, 255);
    }
  } else if (palette) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
      TIFFClose(tif);
      return nullptr;
    }
    const uint32_t n = 1u << bps;
    // TIFF colour maps hold 16-bit values, of which the high byte is kept: 65535 becomes 255. A
    // 4-bit page fills 16 entries and the other 240 stay black, out of reach of its indices.
    for (uint32_t i = 0; i < n; ++i) dib.SetColour(i, uint8_t(r[i] >> 8), uint8_t(g[i] >> 8), uint8_t(b[i] >> 8));
  } else {
    for (uint32_t i = 0; i < 256; ++i) dib.SetColour(i, uint8_t(i), uint8_t(i), uint8_t(i));
  }
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)) + 8);
  // One-bit rows are rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
  const size_t rowBytes = bps == 1 ? (size_t(w) + 7) / 8 : size_t(w);
  for (uint32_t y = 0; y < h; ++y) {
    // One unreadable row rejects the whole page, rather than leaving a zeroed stripe in it. The
    // file is closed here by hand; the DIB is freed by its destructor.
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
      TIFFClose(tif);
      return nullptr;
    }
    uint8_t* row = dib.Row(int32_t(y));
    if (bps == 4) {
      // Each byte holds two pixels, the left one in the high half: 0x3A becomes the indices 3 and
      // 10.
      for (uint32_t x = 0; x < w; ++x) row[x] = (x % 2 == 0) ? line[x / 2] >> 4 : line[x / 2] & 0x0F;
    } else {
      std::memcpy(row, line.data(), rowBytes);
    }
  }
  TIFFClose(tif);
  return dib.Release();
}

// Number of colour components of a JPEG file, from its frame header; 0 when none is found.
int JpegComponents(const std::vector<uint8_t>& f) {
  // Starts behind the two-byte start-of-image marker.
  size_t i = 2;
  while (i + 4 <= f.size()) {
    if (f[i] != 0xFF) return 0;
    const uint8_t marker = f[i + 1];
    // Extra 0xFF bytes may pad a marker; stepping one byte lets the last of them begin it.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const size_t length = size_t(f[i + 2]) << 8 | f[i + 3];
    // Frame headers use C0 to CF except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // conditioning), whose bytes would be misread as a frame.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // From the marker: 2 bytes of marker, 2 of length, 1 of precision, 2 of height and 2 of width,
    // then the component count at offset 9.
    if (frame) return i + 9 < f.size() ? f[i + 9] : 0;
    if (marker == 0xDA || length < 2) return 0;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 leads
    // to 20.
    i += 2 + length;
  }
  return 0;
}

// True when the file holds an end-of-image marker after its last scan began: a file cut short
// would otherwise load with its missing rows filled in grey.
bool JpegComplete(const std::vector<uint8_t>& f) {
  // Stopping at 2 keeps i - 2 from wrapping below zero; a file of fewer than two bytes gives
  // false.
  for (size_t i = f.size(); i >= 2; --i)
    if (f[i - 2] == 0xFF && f[i - 1] == 0xD9) return true;
  return false;
}

// JPEG files through the suite's JPEG codec: one-component files as 8-bit grey, all others as
// 24 bits; the JFIF density kept.
HGLOBAL ReadJpegDib(const std::string& path) {
  std::vector<uint8_t> file;
  if (!ReadAll(path, file) || !JpegComplete(file)) return nullptr;
  // Settled before decoding, because both the decoder's pixel format and the DIB's depth depend on
  // it. A count of 0 is treated as colour.
  const bool grey = JpegComponents(file) == 1;
  int32_t ppmX = 0, ppmY = 0;
  // JFIF APP0: "JFIF\0", version, units, X density, Y density.
  if (file.size() > 20 && file[2] == 0xFF && file[3] == 0xE0 && std::memcmp(&file[6], "JFIF", 5) == 0) {
    const int units = file[13];
    const double x = file[14] << 8 | file[15], y = file[16] << 8 | file[17];
    // Units 0 give only a pixel aspect ratio, hence no resolution. With units 2, a density of 118
    // is 299.72 dots an inch, or 11800 pixels a metre.
    const double toDpi = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
    ppmX = DpiToPpm(x * toDpi);
    ppmY = DpiToPpm(y * toDpi);
  }
  picturefiles::JpegDecoding decoding;
  decoding.pixels = grey ? picturefiles::JpegPixels::kGrey : picturefiles::JpegPixels::kBgr;
  PackedDib dib;
  // The decoder writes straight into the DIB: the first callback creates it once the size is
  // known, the second gives the address of each row. Row depends on what Make sets, so the size
  // must come first.
  const bool ok = picturefiles::DecodeJpeg(
      file, decoding,
      [&](int w, int h) {
        if (!dib.Make(w, h, grey ? 8 : 24, grey ? 256 : 0, ppmX, ppmY)) return false;
        if (grey)
          for (uint32_t i = 0; i < 256; ++i) dib.SetColour(i, uint8_t(i), uint8_t(i), uint8_t(i));
        return true;
      },
      [&](int y) { return dib.Row(y); });
  return ok ? dib.Release() : nullptr;
}

HGLOBAL ReadPngDib(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  // Checked after the header is read but before any pixels are decoded, so an oversized picture
  // costs no large allocation.
  if (!picturefiles::SizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  // The file's own format is tested before it is overwritten with the wanted one. Grey with alpha
  // also becomes plain 8-bit grey.
  const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  PackedDib dib;
  if (!dib.Make(int32_t(image.width), int32_t(image.height), grey ? 8 : 24, grey ? 256 : 0, 0, 0)) {
    png_image_free(&image);
    return nullptr;
  }
  if (grey)
    for (uint32_t i = 0; i < 256; ++i) dib.SetColour(i, uint8_t(i), uint8_t(i), uint8_t(i));
  // Neither output format has alpha, so libpng needs a colour to lay transparent pixels on.
  png_color background{255, 255, 255};
  // Negative row stride: the bottom-up rows of the DIB are filled top row first.
  const png_int_32 stride = -png_int_32(dib.stride);
  // With a negative stride libpng still expects the lowest address of the buffer, so bits is
  // passed and not the address of the top row.
  if (!png_image_finish_read(&image, &background, dib.bits, stride, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return dib.Release();
}

}  // namespace

// No exception may cross the C interface, so a failed allocation in a reader, for instance, also
// ends as null. A file of unknown content is refused at once, while recognised formats without a
// case of their own go to PictureDib.
extern "C" HGLOBAL Bmp2HDIB(int, const char* path, int) {
  if (!path || !*path) return nullptr;
  try {
    const std::string file = platform::GbkPathToUtf8(path);
    switch (picturefiles::SniffFile(file)) {
      case picturefiles::FileFormat::kBmp: return ReadBmpDib(file);
      case picturefiles::FileFormat::kTiff: return ReadTiffDib(file);
      case picturefiles::FileFormat::kJpeg: return ReadJpegDib(file);
      case picturefiles::FileFormat::kPng: return ReadPngDib(file);
      case picturefiles::FileFormat::kUnknown: return nullptr;
      default: return PictureDib(file);
    }
  } catch (...) {
    return nullptr;
  }
}
