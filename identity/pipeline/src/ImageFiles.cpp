// Card image files: BMP and JPEG through the suite's picture-file library, TIFF through libtiff.
// The format follows the extension.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "CardImage.h"
#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"
#include "platform/paths.h"

namespace zdv {
namespace {

enum class Format { kBmp, kTiff, kJpeg };

// -10: no extension; -200: an extension we do not read or write. The extension is looked for
// in the file name only, so a dot in a folder's name does not count.
int FormatOf(const std::string& path, Format& format) {
  const size_t slash = path.find_last_of("/\\");
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot that opens the file name does not start an extension: a file called just .bmp yields
  // -10, as does a name without a dot.
  if (dot == std::string::npos || dot <= name) return -10;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".bmp") {
    format = Format::kBmp;
  } else if (ext == ".tif" || ext == ".tiff") {
    format = Format::kTiff;
  } else if (ext == ".jpg" || ext == ".jpeg") {
    format = Format::kJpeg;
  } else {
    return -200;
  }
  return 0;
}

// The 64-bit parameters keep the product from overflowing and let an unsigned 32-bit TIFF size be
// judged before it is narrowed to int.
bool SizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenFile(const std::string& gbkPath, const char* mode) {
  return File(std::fopen(platform::GbkPathToUtf8(gbkPath).c_str(), mode));
}

// BMP: an information header of at least 40 bytes, 1, 8 or 24 bits, no compression, the pixel
// data inside the file and complete. Rows stored top first (negative height) are turned round.
int LoadBmp(const std::string& path, LoadedImage& image) {
  picturefiles::BmpRules rules;
  rules.depths = picturefiles::BmpDepths({1, 8, 24});
  rules.coreHeader = false;
  rules.checkPlanes = false;
  rules.bitFields = false;
  // Rows arrive in file order; top-first ones are turned further down, because images are held
  // with the bottom row first.
  rules.rowOrder = picturefiles::BmpRowOrder::kAsStored;
  rules.pixelStart = picturefiles::BmpPixelStart::kOffsetField;
  // The palette is not read: 8-bit values are grey levels.
  rules.paletteSize = picturefiles::BmpPaletteSize::kNotRead;
  rules.maxSide = kMaxImageSide;
  rules.maxPixels = kMaxImagePixels;
  picturefiles::BmpFileReader reader;
  // A file that cannot be opened (-10) is told apart from one that breaks the rules above (-20).
  switch (reader.Open(platform::GbkPathToUtf8(path), rules)) {
    case picturefiles::BmpCheck::kOk: break;
    case picturefiles::BmpCheck::kCannotOpen: return -10;
    default: return -20;
  }
  const picturefiles::BmpLayout& layout = reader.layout();
  const int bits = layout.bits;
  const size_t stride = layout.stride;
  const size_t height = static_cast<size_t>(layout.height);
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(stride * height, 0);
  } catch (const std::bad_alloc&) {
    // Lack of memory gives positive codes here, 3 for 24-bit pictures and 2 for the others, so a
    // caller must test for non-zero and not for negative.
    return bits == 24 ? 3 : 2;
  }
  if (!reader.ReadRows(0, layout.height, pixels.data())) return -20;
  if (layout.topDown) {
    // Swaps each row with its mirror up to the middle: of five rows, 0 goes with 4 and 1 with 3,
    // while row 2 stays.
    for (size_t r = 0; r < height / 2; ++r) {
      uint8_t* a = pixels.data() + r * stride;
      uint8_t* b = pixels.data() + (height - 1 - r) * stride;
      std::swap_ranges(a, a + stride, b);
    }
  }
  // The result is filled in after all checks have passed, so a failed load leaves the image as
  // LoadImageFile reset it.
  image.pixels = std::move(pixels);
  image.width = layout.width;
  image.height = layout.height;
  image.bits = bits;
  return 0;
}

struct TiffCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};

// Drops the message. libtiff keeps its handlers for the whole process, so other users of the
// library in it fall silent too.
void QuietTiff(const char*, const char*, va_list) {}

int LoadTiff(const std::string& path, LoadedImage& image) {
  TIFFSetErrorHandler(QuietTiff);
  TIFFSetWarningHandler(QuietTiff);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(platform::GbkPathToUtf8(path).c_str(), "r"));
  if (!tif) return -10;
  // Just the first directory, the first page of a multi-page file, is read.
  if (!TIFFSetDirectory(tif.get(), 0)) return -15;
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 0, samples = 0, photometric = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width)) return -20;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) return -30;
  if (!TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample)) return -40;
  if (!TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples)) return -50;
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) return -60;
  int bits = 0;
  if (samples == 1 && bitsPerSample == 8 && photometric <= 1) {
    bits = 8;
  } else if (samples == 1 && bitsPerSample == 1 && photometric <= 1) {
    bits = 1;
  } else if (samples == 3 && bitsPerSample == 8 && photometric == 2) {
    bits = 24;
    uint16_t planar = PLANARCONFIG_CONTIG;
    // With separate planes a scanline would hold one colour, while the copy below expects the
    // three samples of a pixel side by side.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG) return -80;
  } else {
    return -80;
  }
  if (!SizeAcceptable(width, height)) return -80;
  const size_t stride = picturefiles::BmpStride(width, bits);
  const tmsize_t scanline = TIFFScanlineSize(tif.get());
  // Bytes of real pixels in a row: 10 columns need 2 bytes at 1 bit and 30 at 24 bits.
  const size_t needed = bits == 1 ? (width + 7) / 8 : static_cast<size_t>(width) * (bits / 8);
  // A shorter scanline would make the memcpy below read past the line buffer.
  if (scanline <= 0 || static_cast<size_t>(scanline) < needed) return -80;
  std::vector<uint8_t> pixels, line(static_cast<size_t>(scanline));
  try {
    pixels.assign(stride * height, 0);
  } catch (const std::bad_alloc&) {
    return -70;
  }
  // Rows are read in rising order because compressed strips cannot be entered at any row. Row 0 is
  // taken as the top, so in a picture of 100 rows it goes to stored row 99.
  for (uint32_t i = 0; i < height; ++i) {
    if (TIFFReadScanline(tif.get(), line.data(), i, 0) < 0) return -80;
    std::memcpy(pixels.data() + (height - 1 - i) * stride, line.data(), needed);
  }
  image.pixels = std::move(pixels);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.bits = bits;
  return 0;
}

// JPEG: grey pictures stay grey (8 bits), colour ones come out as RGB (24 bits); CMYK is refused.
int LoadJpeg(const std::string& path, LoadedImage& image) {
  // Opened just to tell a file that cannot be read (-10) from a bad picture (-20); the temporary
  // handle closes at once.
  if (!OpenFile(path, "rb")) return -10;
  picturefiles::JpegDecoding decoding;
  decoding.pixels = picturefiles::JpegPixels::kRgb;
  decoding.cmyk = false;
  decoding.greyStaysGrey = true;
  decoding.maxSide = kMaxImageSide;
  decoding.maxPixels = kMaxImagePixels;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, bits = 0;
  size_t stride = 0;
  bool outOfMemory = false;
  // Receives the picture's size and sets the height, stride and buffer that the row function
  // relies on, so it has to run before any row. On lack of memory it returns false, and the flag
  // lets that be reported as -30 instead of -20.
  const auto shape = [&](int w, int h, int channels) {
    width = w;
    height = h;
    bits = channels == 1 ? 8 : 24;
    stride = picturefiles::BmpStride(w, bits);
    try {
      pixels.assign(stride * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      return false;
    }
    return true;
  };
  // Gives the place for picture row y counted from the top: of 100 rows, row 0 goes to the last
  // place in the buffer.
  const auto row = [&](int y) { return pixels.data() + static_cast<size_t>(height - 1 - y) * stride; };
  if (!picturefiles::ReadJpegFile(platform::GbkPathToUtf8(path), decoding,
                                  picturefiles::JpegShapeSink(shape), row))
    return outOfMemory ? -30 : -20;
  image.pixels = std::move(pixels);
  image.width = width;
  image.height = height;
  image.bits = bits;
  return 0;
}

int SaveBmp(const std::string& path, const uint8_t* pixels, int width, int height) {
  picturefiles::BmpNewFile layout;
  layout.width = width;
  layout.height = height;
  layout.bits = 8;
  layout.paletteEntries = 256;
  layout.pixelsPerMetre = 300;
  layout.sizeImage = false;
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  picturefiles::MakeBmpHeaders(layout, fileHeader, info);
  // 8-bit BMP pixels are palette indexes, so each index is given the grey of its own value.
  std::vector<BmpPaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    palette[static_cast<size_t>(i)] = BmpPaletteEntry{v, v, v, 0};
  }
  // A failed write gives 1 here, unlike the negative codes of the TIFF and JPEG writers.
  return picturefiles::WriteBmpFile(platform::GbkPathToUtf8(path), fileHeader, info, palette,
                                    pixels)
             ? 0
             : 1;
}

int SaveTiff(const std::string& path, const uint8_t* pixels, int width, int height) {
  TIFFSetErrorHandler(QuietTiff);
  TIFFSetWarningHandler(QuietTiff);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(platform::GbkPathToUtf8(path).c_str(), "w"));
  if (!tif) return -10;
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Multiplying by 257 spreads 8 bits over 16: 0 stays 0 and 255 becomes 65535. libtiff derives
  // the length of the three arrays from the bits per sample, so that tag must already be set.
  std::vector<uint16_t> map(256);
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint16_t>(i * 257);
  TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  const size_t stride = picturefiles::BmpStride(width, 8);
  std::vector<uint8_t> line(static_cast<size_t>(width));
  for (int i = 0; i < height; ++i) {
    // The last stored row is the picture's top and is written first; the stride's padding is left
    // behind.
    std::memcpy(line.data(), pixels + (height - 1 - i) * stride, line.size());
    if (TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(i), 0) < 0) return -10;
  }
  return 0;
}

int SaveJpeg(const std::string& path, const uint8_t* pixels, int width, int height) {
  const size_t stride = picturefiles::BmpStride(width, 8);
  picturefiles::JpegEncoding encoding;
  encoding.quality = 70;
  const auto row = [&](int y) { return pixels + static_cast<size_t>(height - 1 - y) * stride; };
  return picturefiles::WriteJpegFile(platform::GbkPathToUtf8(path), width, height,
                                     picturefiles::JpegPixels::kGrey, row, encoding)
             ? 0
             : -20;
}

}  // namespace

// The outer two channels weigh the same, so BGR rows from a BMP and RGB rows from a JPEG give the
// same grey: 100, 200, 40 gives 540 / 4 = 135.
void ColourToGrey(const uint8_t* in, int width, int height, uint8_t* out) {
  const size_t inStride = picturefiles::BmpStride(width, 24);
  const size_t outStride = picturefiles::BmpStride(width, 8);
  for (int r = 0; r < height; ++r) {
    const uint8_t* src = in + r * inStride;
    uint8_t* dst = out + r * outStride;
    for (int c = 0; c < width; ++c) {
      dst[c] = static_cast<uint8_t>((src[3 * c] + 2 * src[3 * c + 1] + src[3 * c + 2]) / 4);
    }
    // Zeroes the padding, so the output does not depend on what the buffer held before.
    for (size_t c = static_cast<size_t>(width); c < outStride; ++c) dst[c] = 0;
  }
}

int LoadImageFile(const std::string& path, LoadedImage& image) {
  image = LoadedImage{};
  Format format;
  if (const int code = FormatOf(path, format); code != 0) return code;
  switch (format) {
    case Format::kBmp: return LoadBmp(path, image);
    case Format::kTiff: return LoadTiff(path, image);
    case Format::kJpeg: return LoadJpeg(path, image);
  }
  return -200;
}

int SaveImageFile(const std::string& path, const uint8_t* pixels, int width, int height,
                  int bitCount) {
  Format format;
  // The extension is judged before the pixels, so an unknown one gives -200 even with a null
  // buffer.
  if (const int code = FormatOf(path, format); code != 0) return code;
  if (pixels == nullptr || !SizeAcceptable(width, height)) return -10;
  switch (format) {
    // Just 8-bit rows, stored bottom first, can be written; for another depth the code depends on
    // the format.
    case Format::kBmp: return bitCount == 8 ? SaveBmp(path, pixels, width, height) : -10;
    case Format::kTiff: return bitCount == 8 ? SaveTiff(path, pixels, width, height) : -10;
    case Format::kJpeg: return bitCount == 8 ? SaveJpeg(path, pixels, width, height) : -20;
  }
  return -200;
}

}  // namespace zdv
