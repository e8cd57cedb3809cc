// Card image files: BMP with a reader and writer of our own, TIFF through libtiff, JPEG through
// libjpeg. The format follows the extension.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <tiffio.h>

#include "CardImage.h"
#include "platform/paths.h"

namespace zdv {
namespace {

enum class Format { kBmp, kTiff, kJpeg };

// -10: no extension; -200: an extension we do not read or write.
int FormatOf(const std::string& path, Format& format) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot == 0) return -10;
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

bool SizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

size_t StrideFor(int width, int bits) {
  if (bits == 1) return static_cast<size_t>(BitStride(width));
  if (bits == 8) return static_cast<size_t>(GreyStride(width));
  return static_cast<size_t>(ColourStride(width));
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

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// BMP: "BM", an information header of at least 40 bytes, 1, 8 or 24 bits, no compression,
// the pixel data inside the file and complete. Rows stored top first (negative height) are
// turned round.
int LoadBmp(const std::string& path, LoadedImage& image) {
  File file = OpenFile(path, "rb");
  if (!file) return -10;
  uint8_t head[54];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) return -20;
  if (head[0] != 'B' || head[1] != 'M') return -20;
  const uint32_t offset = Le32(head + 10);
  const uint32_t infoSize = Le32(head + 14);
  const int32_t width = static_cast<int32_t>(Le32(head + 18));
  const int32_t rawHeight = static_cast<int32_t>(Le32(head + 22));
  const uint16_t bits = Le16(head + 28);
  const uint32_t compression = Le32(head + 30);
  if (bits != 1 && bits != 8 && bits != 24) return -20;
  if (infoSize < 40 || compression != 0) return -20;
  if (rawHeight == INT32_MIN) return -20;
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (!SizeAcceptable(width, height)) return -20;
  // The pixels start where the file header says; a palette shorter than the full count is
  // allowed (its colours are not used: 8-bit values are grey levels).
  if (offset < 14 + infoSize) return -20;
  const size_t stride = StrideFor(width, bits);
  const size_t bytes = stride * static_cast<size_t>(height);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return -20;
  const long fileLength = std::ftell(file.get());
  if (fileLength < 0 || static_cast<uint64_t>(fileLength) < offset + static_cast<uint64_t>(bytes))
    return -20;
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return bits == 24 ? 3 : 2;
  }
  if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) return 1;
  if (std::fread(pixels.data(), 1, bytes, file.get()) != bytes) return -20;
  if (topDown) {
    std::vector<uint8_t> line(stride);
    for (int64_t r = 0; r < height / 2; ++r) {
      uint8_t* a = pixels.data() + r * stride;
      uint8_t* b = pixels.data() + (height - 1 - r) * stride;
      std::swap_ranges(a, a + stride, b);
    }
  }
  image.pixels = std::move(pixels);
  image.width = width;
  image.height = static_cast<int>(height);
  image.bits = bits;
  return 0;
}

struct TiffCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};

void QuietTiff(const char*, const char*, va_list) {}

int LoadTiff(const std::string& path, LoadedImage& image) {
  TIFFSetErrorHandler(QuietTiff);
  TIFFSetWarningHandler(QuietTiff);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(platform::GbkPathToUtf8(path).c_str(), "r"));
  if (!tif) return -10;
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
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG) return -80;
  } else {
    return -80;
  }
  if (!SizeAcceptable(width, height)) return -80;
  const size_t stride = StrideFor(static_cast<int>(width), bits);
  const tmsize_t scanline = TIFFScanlineSize(tif.get());
  const size_t needed = bits == 1 ? (width + 7) / 8 : static_cast<size_t>(width) * (bits / 8);
  if (scanline <= 0 || static_cast<size_t>(scanline) < needed) return -80;
  std::vector<uint8_t> pixels, line(static_cast<size_t>(scanline));
  try {
    pixels.assign(stride * height, 0);
  } catch (const std::bad_alloc&) {
    return -70;
  }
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

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  longjmp(error->jump, 1);
}
void JpegSilence(j_common_ptr) {}

int LoadJpeg(const std::string& path, LoadedImage& image) {
  File file = OpenFile(path, "rb");
  if (!file) return -10;
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegErrorExit;
  error.base.output_message = JpegSilence;
  // Everything that must outlive a longjmp is declared before setjmp.
  std::vector<uint8_t>* pixels = new std::vector<uint8_t>();
  std::unique_ptr<std::vector<uint8_t>> owner(pixels);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return -20;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  if (info.num_components != 1 && info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    return -20;
  }
  if (info.num_components == 1) info.out_color_space = JCS_GRAYSCALE;
  else info.out_color_space = JCS_RGB;
  if (!SizeAcceptable(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return -20;
  }
  jpeg_start_decompress(&info);
  const int bits = info.output_components == 1 ? 8 : 24;
  if ((bits == 8 && info.output_components != 1) || (bits == 24 && info.output_components != 3)) {
    jpeg_destroy_decompress(&info);
    return -20;
  }
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  const size_t stride = StrideFor(width, bits);
  try {
    pixels->assign(stride * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    return -30;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels->data() + (height - 1 - static_cast<int>(info.output_scanline)) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  image.pixels = std::move(*pixels);
  image.width = width;
  image.height = height;
  image.bits = bits;
  return 0;
}

int SaveBmp(const std::string& path, const uint8_t* pixels, int width, int height) {
  const uint32_t stride = static_cast<uint32_t>(GreyStride(width));
  uint8_t head[1078] = {};
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, 1078 + stride * static_cast<uint32_t>(height));
  Put32(head + 10, 1078);
  Put32(head + 14, 40);
  Put32(head + 18, static_cast<uint32_t>(width));
  Put32(head + 22, static_cast<uint32_t>(height));
  Put16(head + 26, 1);
  Put16(head + 28, 8);
  Put32(head + 38, 300);
  Put32(head + 42, 300);
  for (int i = 0; i < 256; ++i) {
    head[54 + 4 * i] = head[55 + 4 * i] = head[56 + 4 * i] = static_cast<uint8_t>(i);
  }
  File file = OpenFile(path, "wb");
  if (!file) return 1;
  const size_t bytes = static_cast<size_t>(stride) * height;
  if (std::fwrite(head, 1, sizeof head, file.get()) != sizeof head ||
      std::fwrite(pixels, 1, bytes, file.get()) != bytes)
    return 1;
  return 0;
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
  std::vector<uint16_t> map(256);
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint16_t>(i * 257);
  TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  const size_t stride = static_cast<size_t>(GreyStride(width));
  std::vector<uint8_t> line(static_cast<size_t>(width));
  for (int i = 0; i < height; ++i) {
    std::memcpy(line.data(), pixels + (height - 1 - i) * stride, line.size());
    if (TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(i), 0) < 0) return -10;
  }
  return 0;
}

int SaveJpeg(const std::string& path, const uint8_t* pixels, int width, int height) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegErrorExit;
  error.base.output_message = JpegSilence;
  File file = OpenFile(path, "wb");
  if (!file) return -10;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return -20;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 70, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(GreyStride(width));
  for (int i = 0; i < height; ++i) {
    JSAMPROW row = const_cast<uint8_t*>(pixels + (height - 1 - i) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

}  // namespace

void ColourToGrey(const uint8_t* in, int width, int height, uint8_t* out) {
  const size_t inStride = static_cast<size_t>(ColourStride(width));
  const size_t outStride = static_cast<size_t>(GreyStride(width));
  for (int r = 0; r < height; ++r) {
    const uint8_t* src = in + r * inStride;
    uint8_t* dst = out + r * outStride;
    for (int c = 0; c < width; ++c) {
      dst[c] = static_cast<uint8_t>((src[3 * c] + 2 * src[3 * c + 1] + src[3 * c + 2]) / 4);
    }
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
  if (const int code = FormatOf(path, format); code != 0) return code;
  if (pixels == nullptr || !SizeAcceptable(width, height)) return -10;
  switch (format) {
    case Format::kBmp: return bitCount == 8 ? SaveBmp(path, pixels, width, height) : -10;
    case Format::kTiff: return bitCount == 8 ? SaveTiff(path, pixels, width, height) : -10;
    case Format::kJpeg: return bitCount == 8 ? SaveJpeg(path, pixels, width, height) : -20;
  }
  return -200;
}

}  // namespace zdv
