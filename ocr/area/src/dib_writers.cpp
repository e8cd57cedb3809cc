// dib_writers.cpp - the file writers of the DIB kit: BMP as held, JPEG through the picture-file library, TIFF on
// libtiff, PNG on libpng, PNM of our own.
//
//   DibSave       dispatch by format code
//   DibSaveBmp    file header, info block and pixel bytes as held
//   DibSaveJpeg   grey or colour rows, quality and density from the bitmap
//   DibSaveTiff   Group 4 / LZW with the tags in a fixed order
//   DibSavePng    bit depth and colour type by kind, blue-green-red rows
//   DibSavePnm    P6 binary or P3 ASCII
#include "area/dib_writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"
#include "tiff_lzw.h"

namespace area {
namespace {

// Turns a DIB held in memory into a picture file, after a shared check that the object, its
// memory, its header and its bits are present. The picture's kind decides how rows are prepared:
// some pass through as held, others need a converted copy, a channel swap or inverted bits. Rows
// are fetched with DibRow in file order, or pixel by pixel with DibGetPixel for PNM, while BMP
// copies the whole block. Each writer checks its own arguments, so it can be called directly as
// well as through DibSave, and answers 0 for input it refuses.
bool Valid(const DibObject* d) { return d && d->memory && d->memory->info && d->memory->bits; }

// Dots per inch from pels per metre, rounded.
uint32_t Dpi(int32_t pelsPerMeter) { return uint32_t((int64_t(pelsPerMeter) * 254 + 5000) / 10000); }

// Lets FilePtr close the stream on every return path, so the writers can leave early without an
// fclose of their own.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Frees the converted picture through DibFree when the JPEG writer returns; the caller's own
// picture must not be put in a DibPtr.
struct DibDeleter {
  void operator()(DibObject* d) const { DibFree(d); }
};
using DibPtr = std::unique_ptr<DibObject, DibDeleter>;

void QuietLibtiff() {
  // The libtiff handlers are process-wide, so this silences other users of the library too. The
  // once flag keeps threads that save at the same time from racing here.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// The weights add up to 256, so the shift by 8 brings white back to exactly 255 and the result
// stays within 0 to 255.
uint32_t Luma256(const RGBQUAD& q) { return (77u * q.rgbRed + 150u * q.rgbGreen + 29u * q.rgbBlue) >> 8; }

}  // namespace

// The options pointer is untyped and handed on as it is, so it must point to the structure of the
// chosen format. Null selects the defaults; BMP and PNG ignore it.
int DibSave(const DibObject* dib, const char* path, int format, const void* options) {
  if (!Valid(dib) || !path) return 0;
  switch (format) {
    case kDibFormatBmp: return DibSaveBmp(dib, path, options);
    case kDibFormatJpeg: return DibSaveJpeg(dib, path, options);
    case kDibFormatTiff: return DibSaveTiff(dib, path, options);
    case kDibFormatPng: return DibSavePng(dib, path, options);
    case kDibFormatPnm: return DibSavePnm(dib, path, options);
    default: return 0;
  }
}

// No kind is refused, run-length and 16-bit pictures included, because the bytes are not
// interpreted on the way out.
int DibSaveBmp(const DibObject* dib, const char* path, const void*) {
  if (!Valid(dib) || !path) return 0;
  FilePtr f(std::fopen(path, "wb"));
  if (!f) return 0;
  const DibMemory& m = *dib->memory;
  // The packed DIB as held (header, palette or masks, bits) behind a file header.
  BmpFileHeader header;
  header.bfType = picturefiles::kBmpSignature;
  header.bfSize = uint32_t(sizeof header + m.infoBytes + m.bitsBytes);
  // With a 14-byte file header, a 40-byte info header and two palette entries of 4 bytes, the bits
  // start at 62.
  header.bfOffBits = uint32_t(sizeof header + m.infoBytes);
  // The chain stops at the first short write, so a later part never lands at the wrong offset.
  const bool ok = std::fwrite(&header, 1, sizeof header, f.get()) == sizeof header &&
                  std::fwrite(m.info, 1, m.infoBytes, f.get()) == m.infoBytes &&
                  std::fwrite(m.bits, 1, m.bitsBytes, f.get()) == m.bitsBytes;
  return ok ? 1 : 0;
}

int DibSaveJpeg(const DibObject* dib, const char* path, const void* options) {
  if (!Valid(dib) || !path) return 0;
  // Mode 0 follows the picture's kind, 1 forces colour and 2 forces grey. Null options mean 0, but
  // a value outside the range in given options becomes 1.
  int32_t mode = 0, quality = 75;
  if (options) {
    const auto* o = static_cast<const DibJpegOptions*>(options);
    mode = (o->mode >= 0 && o->mode <= 2) ? o->mode : 1;
    // The unsigned cast covers both ends with one comparison: -1 turns into a huge number, fails
    // the test and falls back to 75.
    quality = uint32_t(o->quality) <= 100 ? o->quality : 75;
  }
  // Source picture: grey (kind 6) or colour (kind 10), converted when needed.
  bool grey = false, toGrey = false, toColour = false;
  if (mode == 0) {
    // A 1-bit picture counts as grey whatever its palette holds, while paletted 4-bit and 8-bit
    // pictures go to colour.
    grey = dib->kind == kDibPal1 || dib->kind == kDibGray4 || dib->kind == kDibGray8;
    toGrey = dib->kind == kDibPal1 || dib->kind == kDibGray4;
    toColour = !grey && dib->kind != kDibRgb24;
  } else if (mode == 1) {
    toColour = dib->kind != kDibRgb24;
  } else {
    grey = true;
    toGrey = dib->kind != kDibGray8;
  }
  DibPtr converted;
  if (toGrey) converted.reset(DibToGray8(dib));
  if (toColour) converted.reset(DibToRgb24(dib));
  // No mode asks for both conversions, so converted holds one picture at most. A failed conversion
  // ends the save before WriteJpegFile is reached.
  if ((toGrey || toColour) && !converted) return 0;
  const DibObject* src = converted ? converted.get() : dib;
  const int32_t W = DibWidth(src), H = DibHeight(src);
  const int comps = grey ? 1 : 3;
  // Rows are packed without the DIB's padding: 5 colour pixels take 15 bytes here against 16 in a
  // DIB row.
  std::vector<uint8_t> rows(size_t(W) * comps * H);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* r = DibRow(src, y);
    uint8_t* o = rows.data() + size_t(y) * W * comps;
    if (grey) {
      std::memcpy(o, r, size_t(W));
    } else {
      for (int32_t x = 0; x < W; ++x) {
        // The DIB keeps blue first and the encoder is told kRgb, so the outer two channels change
        // places.
        o[3 * x] = r[3 * x + 2];
        o[3 * x + 1] = r[3 * x + 1];
        o[3 * x + 2] = r[3 * x];
      }
    }
  }
  picturefiles::JpegEncoding encoding;
  encoding.quality = quality;
  // 11811 pels per metre come out as 300 dots per inch. The cap is there because JFIF holds a
  // density in 16 bits.
  encoding.xDpi = int(std::min<uint32_t>(Dpi(src->memory->info->biXPelsPerMeter), 65535));
  encoding.yDpi = int(std::min<uint32_t>(Dpi(src->memory->info->biYPelsPerMeter), 65535));
  const size_t rowBytes = size_t(W) * size_t(comps);
  const auto row = [&](int y) { return rows.data() + size_t(y) * rowBytes; };
  return picturefiles::WriteJpegFile(path, W, H,
                                     grey ? picturefiles::JpegPixels::kGrey : picturefiles::JpegPixels::kRgb,
                                     row, encoding)
             ? 1
             : 0;
}

int DibSaveTiff(const DibObject* dib, const char* path, const void* options) {
  if (!Valid(dib) || !path) return 0;
  const uint32_t bc = DibBitCount(dib);
  // Refused before TIFFOpen, so an unsupported picture leaves a file already at the path
  // untouched.
  if (bc == 16 || dib->kind == kDibRle4 || dib->kind == kDibRle8 || dib->kind == kDibUnsupported) return 0;
  QuietLibtiff();
  const BITMAPINFOHEADER& h = *dib->memory->info;
  const RGBQUAD* pal = DibPalette(dib);
  uint16_t bps, spp, photometric, compression;
  if (bc == 1) {
    // Min-is-white makes a 0 bit white and a 1 bit black; invert1 below brings rows with the
    // opposite palette into that sense.
    bps = 1; spp = 1; photometric = PHOTOMETRIC_MINISWHITE; compression = COMPRESSION_CCITTFAX4;
  } else if (bc == 4 || bc == 8) {
    bps = uint16_t(bc); spp = 1; compression = COMPRESSION_LZW;
    photometric = (dib->kind == kDibGray4 || dib->kind == kDibGray8) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
  } else {
    bps = 8; spp = 3; photometric = PHOTOMETRIC_RGB; compression = COMPRESSION_LZW;
  }
  // The l in the mode forces little-endian byte order whatever the machine.
  TIFF* tif = TIFFOpen(path, "wl");
  if (!tif) return 0;
  const uint32_t W = uint32_t(h.biWidth), H = uint32_t(h.biHeight);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(Dpi(h.biXPelsPerMeter)));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(Dpi(h.biYPelsPerMeter)));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  const int32_t strip = options ? static_cast<const DibTiffOptions*>(options)->rowsPerStrip : 0;
  // TIFFDefaultStripSize works from the scanline size, so the width, bits and samples tags have to
  // be set before this call.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip > 0 ? uint32_t(strip) : TIFFDefaultStripSize(tif, 0));
  std::vector<uint16_t> map(3 * 256, 0);
  if (photometric == PHOTOMETRIC_PALETTE) {
    const uint32_t n = DibColorCount(h);
    for (uint32_t i = 0; i < n; ++i) {
      // TIFF colour maps are 16 bits wide; 257 spreads a byte over the full range, so 255 becomes
      // 65535 and 0 stays 0. Entries past the palette's end stay 0.
      map[i] = uint16_t(pal[i].rgbRed * 257);
      map[256 + i] = uint16_t(pal[i].rgbGreen * 257);
      map[512 + i] = uint16_t(pal[i].rgbBlue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  }
  // True when index 0 is the darker colour, so that set bits stand for the lighter one.
  const bool invert1 = bc == 1 && Luma256(pal[0]) < Luma256(pal[1]);
  // A row as the file holds it: red, green, blue for colour, set bits black for 1 bit.
  std::vector<uint8_t> row(size_t(W) * 3 + 8);
  // Returns either the DIB's own memory or the shared row buffer, which the next converted row
  // overwrites. The result has to be used before the next call.
  const auto fileRow = [&](uint32_t y) -> const uint8_t* {
    const uint8_t* r = DibRow(dib, int32_t(y));
    if (bc == 24 || bc == 32) {
      // Three or four bytes per source pixel; the fourth byte of a 32-bit pixel is dropped.
      const uint32_t bpp = bc / 8;
      for (uint32_t x = 0; x < W; ++x) {
        row[3 * x] = r[bpp * x + 2];
        row[3 * x + 1] = r[bpp * x + 1];
        row[3 * x + 2] = r[bpp * x];
      }
      return row.data();
    }
    if (invert1) {
      // Inverts the padding too. The buffer has room for it even in the narrowest picture: a width
      // of 1 gives a 4-byte stride against 11 bytes.
      for (uint32_t i = 0; i < dib->stride; ++i) row[i] = uint8_t(~r[i]);
      return row.data();
    }
    return r;
  };
  bool ok = true;
  if (compression == COMPRESSION_LZW) {
    // LZW strips are coded here and handed to libtiff as they stand in the file.
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The count is read back because the default may have set it. Capping it at H keeps the strip
    // buffer no larger than the picture.
    rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, H));
    const auto rowBytes = size_t(TIFFScanlineSize(tif));
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    TiffLzwCoder coder;
    for (uint32_t y = 0, s = 0; y < H && ok; y += rowsPerStrip, ++s) {
      // The last strip may be short: 100 rows at 40 per strip give 40, 40 and 20.
      const uint32_t rows = std::min(rowsPerStrip, H - y);
      for (uint32_t r = 0; r < rows; ++r) std::memcpy(strip.data() + r * rowBytes, fileRow(y + r), rowBytes);
      const std::span<const uint8_t> coded = coder.EncodeStrip(strip.data(), rows * rowBytes);
      // The raw call bypasses libtiff's own LZW codec, which would otherwise code the data a
      // second time.
      ok = TIFFWriteRawStrip(tif, s, const_cast<uint8_t*>(coded.data()), tmsize_t(coded.size())) == tmsize_t(coded.size());
    }
  } else {
    for (uint32_t y = 0; y < H && ok; ++y) ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(fileRow(y)), y, 0) == 1;
  }
  // Without its directory the written image data cannot be found by a reader, so a failure here
  // fails the save. TIFFClose still runs.
  if (!TIFFWriteDirectory(tif)) ok = false;
  TIFFClose(tif);
  return ok ? 1 : 0;
}

namespace {

// Holds plain pointers and numbers and owns nothing. The stream and the palette stay with
// DibSavePng, outside the reach of libpng's longjmp.
struct PngJob {
  FILE* file;
  const DibObject* dib;
  int depth;
  int type;
  const png_color* palette;
  int colours;
};

// The libpng part of the PNG writer; false on any libpng error.
bool CompressPng(const PngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by jumping back here. Keep objects with destructors out of this
  // function, since the jump would skip them, and leave png and info unchanged after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job->file);
  const int32_t W = DibWidth(job->dib), H = DibHeight(job->dib);
  png_set_IHDR(png, info, png_uint_32(W), png_uint_32(H), job->depth, job->type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, job->palette, job->colours);
  png_write_info(png, info);
  // The image is declared as three channels, so the filler setting makes libpng skip the fourth
  // byte of each 32-bit pixel.
  if (job->dib->kind == kDibRgb32) png_set_filler(png, 0, PNG_FILLER_AFTER);
  if (job->type == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
  for (int32_t y = 0; y < H; ++y) png_write_row(png, DibRow(job->dib, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int DibSavePng(const DibObject* dib, const char* path, const void*) {
  if (!Valid(dib) || !path) return 0;
  FilePtr f(std::fopen(path, "wb"));
  if (!f) return 0;
  int depth = 8, type = PNG_COLOR_TYPE_GRAY;
  switch (dib->kind) {
    case kDibPal1:
      depth = 1;
      // A 1-bit grey PNG shows 0 as black and 1 as white with no palette, so a palette that fails
      // this test is written out.
      type = DibPaletteIs(DibPalette(dib), 0) ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
      break;
    case kDibPal4: depth = 4; type = PNG_COLOR_TYPE_PALETTE; break;
    case kDibGray4: depth = 4; type = PNG_COLOR_TYPE_GRAY; break;
    case kDibPal8: depth = 8; type = PNG_COLOR_TYPE_PALETTE; break;
    case kDibGray8: depth = 8; type = PNG_COLOR_TYPE_GRAY; break;
    case kDibRgb24:
    case kDibRgb32: depth = 8; type = PNG_COLOR_TYPE_RGB; break;
    default: return 0;
  }
  std::vector<png_color> palette;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    const uint32_t n = DibColorCount(*dib->memory->info);
    const RGBQUAD* pal = DibPalette(dib);
    for (uint32_t i = 0; i < n; ++i) palette.push_back(png_color{pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
  }
  const PngJob job{f.get(), dib, depth, type, palette.data(), int(palette.size())};
  return CompressPng(&job) && !std::ferror(f.get()) ? 1 : 0;
}

int DibSavePnm(const DibObject* dib, const char* path, const void* options) {
  if (!Valid(dib) || !path) return 0;
  if (dib->kind == kDibRle4 || dib->kind == kDibRle8 || dib->kind == kDibUnsupported) return 0;
  FilePtr f(std::fopen(path, "wb"));
  if (!f) return 0;
  bool ascii = false;
  const char* comment = nullptr;
  if (options) {
    const auto* o = static_cast<const DibPnmOptions*>(options);
    // Any format value other than 3 gives the binary form.
    ascii = o->format == 3;
    comment = o->comment;
  }
  std::fputs(ascii ? "P3\n" : "P6\n", f.get());
  if (comment) std::fprintf(f.get(), "# %s\n", comment);
  const int32_t W = DibWidth(dib), H = DibHeight(dib);
  std::fprintf(f.get(), "%d %d\n", W, H);
  std::fputs("255\n", f.get());
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      // Starts as black, which is what gets written if DibGetPixel leaves the values alone.
      uint8_t rgb[3] = {0, 0, 0};
      DibGetPixel(dib, rgb, x, y);
      if (ascii) {
        std::fprintf(f.get(), "%d %d %d ", rgb[0], rgb[1], rgb[2]);
        // Breaks the text after every sixth pixel of a row. The count restarts with each row but
        // no break is added at its end, so at a width of 8 the last two pixels share a line with
        // the next row's first six.
        if ((x + 1) % 6 == 0) std::fputc('\n', f.get());
      } else {
        std::fwrite(rgb, 1, 3, f.get());
      }
    }
  }
  return 1;
}

}  // namespace area
