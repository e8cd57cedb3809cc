// tiff_codec.cpp - TIFF files on libtiff.
//
// Any picture libtiff can turn into RGBA is read (alpha laid on white). Written as 8-bit RGB
// with the compression asked for; CCITT group 3/4 need a one-bit picture, so the picture is made
// black and white first (weighted grey below 128 is black).
#include <cstdarg>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

#include "codecs.h"
#include "picturefiles/jpeg_guard.h"
#include "platform/files.h"

namespace picturefiles::detail {
namespace {

// libtiff's global error handlers are not ours to rely on: the TIFF coder of Magick++ installs
// its own when it starts, and those expect to be called inside Magick++'s reads (outside one they
// abort the process). Every handle gets silent handlers of its own, which stop the global ones.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  Options() {
    TIFFOpenOptionsSetErrorHandlerExtR(options, Silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Silent, nullptr);
  }
  ~Options() { TIFFOpenOptionsFree(options); }
};

constexpr int kJpegCompression = 7;

}  // namespace

bool ReadTiff(const std::string& path, Picture& out) {
  const int fd = platform::OpenRegularFd(path);
  if (fd < 0) return false;
  Options options;
  TIFF* tif = TIFFFdOpenExt(fd, path.c_str(), "r", options.options);  // closes fd with the handle
  if (!tif) {
    close(fd);
    return false;
  }
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  Picture pic;
  // libtiff decodes into a raster of 4 bytes a pixel beside the picture's 3: a small file that
  // declares a huge size is refused before either is allocated.
  if (!SizeAllowed(w, h) || int64_t(w) * int64_t(h) * 7 > kDecodeMemoryBudget ||
      !pic.Resize(int(w), int(h))) {
    TIFFClose(tif);
    return false;
  }
  std::vector<uint32_t> raster(size_t(w) * size_t(h));
  const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
  TIFFClose(tif);
  if (!ok) return false;
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i];
    const unsigned a = TIFFGetA(p);
    auto over_white = [a](unsigned c) { return uint8_t((c * a + 255 * (255 - a)) / 255); };
    pic.bgr[3 * i + 0] = over_white(TIFFGetB(p));
    pic.bgr[3 * i + 1] = over_white(TIFFGetG(p));
    pic.bgr[3 * i + 2] = over_white(TIFFGetR(p));
  }
  out = std::move(pic);
  return true;
}

bool WriteTiff(const std::string& path, const Picture& picture, int option) {
  int compression = option & 0xFFFF;
  if (compression == 0) compression = COMPRESSION_NONE;
  if (!TIFFIsCODECConfigured(uint16_t(compression))) return false;
  const bool bilevel = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
                       compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW;
  Options options;
  TIFF* tif = TIFFOpenExt(path.c_str(), "w", options.options);
  if (!tif) return false;
  const uint32_t w = uint32_t(picture.width), h = uint32_t(picture.height);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (bilevel) {
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else {
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  if (compression == kJpegCompression) {
    int quality = (option >> 16) & 0xFFFF;
    quality = quality < 1 ? 75 : (quality > 100 ? 100 : quality);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  }
  bool ok = true;
  std::vector<uint8_t> row(bilevel ? (w + 7) / 8 : size_t(w) * 3);
  for (uint32_t y = 0; ok && y < h; ++y) {
    const uint8_t* src = picture.Row(int(y));
    if (bilevel) {
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < w; ++x) {
        const unsigned grey = (30u * src[3 * x] + 59u * src[3 * x + 1] + 11u * src[3 * x + 2]) / 100u;
        if (grey < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));  // ink
      }
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        row[3 * x + 0] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x + 0];
      }
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace picturefiles::detail
