// convert.cpp - Bmp2HDIB: picture files by content into packed DIBs.
//
//   ReadBmpDib    BMP as stored, checked against the file
//   ReadTiffDib   1-bit, grey and palette TIFF pages natively, others as 24 bits
//   ReadJpegDib   grey or colour on libjpeg
//   ReadPngDib    grey or colour on libpng's simplified reader
//   PictureDib    any other picture file through picturefiles, as 24 bits
#include "convert/convert.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "picturefiles/picture.h"
#include "platform/paths.h"

namespace {

using platform::HGLOBAL;

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kMaxHeader = 124;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

int32_t DpiToPpm(double dpi) { return dpi > 0 && dpi < 100000 ? int32_t(dpi * 10000.0 / 254.0 + 0.5) : 0; }

bool ReadAll(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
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

  bool Make(int32_t w, int32_t h, int bitCount, uint32_t colours, int32_t xppm, int32_t yppm) {
    if (!picturefiles::SizeAllowed(w, h)) return false;
    stride = uint32_t((uint64_t(w) * uint64_t(bitCount) + 31) / 32 * 4);
    height = h;
    const uint64_t info = kInfoHeader + 4ull * colours;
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
  uint8_t* Row(int32_t yTop) { return bits + size_t(height - 1 - yTop) * stride; }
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
  for (int y = 0; y < pic.height; ++y) std::memcpy(dib.Row(y), pic.Row(y), size_t(pic.width) * 3);
  return dib.Release();
}

HGLOBAL PictureDib(const std::string& path, int32_t xppm = 0, int32_t yppm = 0) {
  picturefiles::Picture pic;
  if (!picturefiles::LoadPicture(path, pic)) return nullptr;
  return PictureToDib(pic, xppm, yppm);
}

HGLOBAL ReadBmpDib(const std::string& path) {
  std::vector<uint8_t> file;
  if (!ReadAll(path, file) || file.size() < kFileHeader + 12) return nullptr;
  const uint8_t* p = file.data();
  const uint32_t offBits = U32(p + 10);
  const uint32_t biSize = U32(p + kFileHeader);
  if (biSize < kInfoHeader) return PictureDib(path);  // the 12-byte core header: read as 24 bits
  if (biSize > kMaxHeader || kFileHeader + biSize > file.size()) return nullptr;
  const uint8_t* h = p + kFileHeader;
  const int32_t width = I32(h + 4), height = I32(h + 8);
  const uint16_t bitCount = U16(h + 14);
  const uint32_t compression = U32(h + 16), sizeImage = U32(h + 20), clrUsed = U32(h + 32);
  const int64_t absH = height < 0 ? -int64_t(height) : height;
  if (!picturefiles::SizeAllowed(width, absH)) return nullptr;
  uint32_t colours = 0;
  if (bitCount == 1 || bitCount == 4 || bitCount == 8) {
    const uint32_t full = 1u << bitCount;
    colours = (clrUsed > 0 && clrUsed < full) ? clrUsed : full;
  } else if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
    return nullptr;
  }
  const uint32_t masks = (compression == 3 && biSize == kInfoHeader) ? 12 : 0;
  const uint64_t infoBytes = uint64_t(biSize) + 4ull * colours + masks;
  const bool rle = compression == 1 || compression == 2;
  const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t pixelBytes = rle ? sizeImage : stride * uint64_t(absH);
  if (pixelBytes == 0 || kFileHeader + infoBytes > file.size()) return nullptr;
  if (offBits < kFileHeader + infoBytes || uint64_t(offBits) + pixelBytes > file.size()) return nullptr;
  HGLOBAL out = platform::GlobalAlloc(platform::kGmemMoveable, size_t(infoBytes + pixelBytes));
  if (!out) return nullptr;
  auto* q = static_cast<uint8_t*>(platform::GlobalLock(out));
  std::memcpy(q, h, size_t(infoBytes));
  std::memcpy(q + infoBytes, p + offBits, size_t(pixelBytes));
  platform::GlobalUnlock(out);
  return out;
}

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
  const double toDpi = unit == RESUNIT_CENTIMETER ? 2.54 : (unit == RESUNIT_INCH ? 1.0 : 0.0);
  const int32_t xppm = DpiToPpm(xres * toDpi), yppm = DpiToPpm(yres * toDpi);
  if (!picturefiles::SizeAllowed(w, h)) {
    TIFFClose(tif);
    return nullptr;
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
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
    for (uint32_t i = 0; i < n; ++i) dib.SetColour(i, uint8_t(r[i] >> 8), uint8_t(g[i] >> 8), uint8_t(b[i] >> 8));
  } else {
    for (uint32_t i = 0; i < 256; ++i) dib.SetColour(i, uint8_t(i), uint8_t(i), uint8_t(i));
  }
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)) + 8);
  const size_t rowBytes = bps == 1 ? (size_t(w) + 7) / 8 : size_t(w);
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
      TIFFClose(tif);
      return nullptr;
    }
    uint8_t* row = dib.Row(int32_t(y));
    if (bps == 4) {
      for (uint32_t x = 0; x < w; ++x) row[x] = (x % 2 == 0) ? line[x / 2] >> 4 : line[x / 2] & 0x0F;
    } else {
      std::memcpy(row, line.data(), rowBytes);
    }
  }
  TIFFClose(tif);
  return dib.Release();
}

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Warnings are silent, except that a file ending before its last scan is damaged: libjpeg
// would fill the missing rows with grey.
void JpegWarning(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
}

HGLOBAL ReadJpegDib(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegWarning;
  PackedDib dib;
  std::vector<uint8_t> line;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  double dpiX = 0, dpiY = 0;
  if (cinfo.saw_JFIF_marker && cinfo.density_unit == 1) dpiX = cinfo.X_density, dpiY = cinfo.Y_density;
  if (cinfo.saw_JFIF_marker && cinfo.density_unit == 2) dpiX = cinfo.X_density * 2.54, dpiY = cinfo.Y_density * 2.54;
  const int32_t w = int32_t(cinfo.output_width), h = int32_t(cinfo.output_height);
  if (!dib.Make(w, h, grey ? 8 : 24, grey ? 256 : 0, DpiToPpm(dpiX), DpiToPpm(dpiY))) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return nullptr;
  }
  if (grey)
    for (uint32_t i = 0; i < 256; ++i) dib.SetColour(i, uint8_t(i), uint8_t(i), uint8_t(i));
  line.resize(size_t(w) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int32_t y = int32_t(cinfo.output_scanline);
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&cinfo, &row, 1);
    uint8_t* out = dib.Row(y);
    if (grey) {
      std::memcpy(out, line.data(), size_t(w));
    } else {
      for (int32_t x = 0; x < w; ++x) {
        out[3 * x] = line[3 * x + 2];
        out[3 * x + 1] = line[3 * x + 1];
        out[3 * x + 2] = line[3 * x];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return dib.Release();
}

HGLOBAL ReadPngDib(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  if (!picturefiles::SizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  PackedDib dib;
  if (!dib.Make(int32_t(image.width), int32_t(image.height), grey ? 8 : 24, grey ? 256 : 0, 0, 0)) {
    png_image_free(&image);
    return nullptr;
  }
  if (grey)
    for (uint32_t i = 0; i < 256; ++i) dib.SetColour(i, uint8_t(i), uint8_t(i), uint8_t(i));
  png_color background{255, 255, 255};
  // Negative row stride: the bottom-up rows of the DIB are filled top row first.
  const png_int_32 stride = -png_int_32(dib.stride);
  if (!png_image_finish_read(&image, &background, dib.bits, stride, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return dib.Release();
}

}  // namespace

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
