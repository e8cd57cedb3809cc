// PictureFiles.cpp - JPEG (the shared codec), PNG (libpng) and BMP (the image library) files, and the
// DataMatrix pictures (libdmtx) of the paste-card generator.
#include <cstdio>
#include <dmtx.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "Raster.h"
#include "imaging/bitmap.h"
#include "picturefiles/jpeg.h"
#include "platform/records.h"

namespace testkit::pastecard {
namespace {

// Moves pictures between files, byte buffers and the top-down RGB Raster, and renders DataMatrix
// symbols as square grey pictures. LoadPictureFile chooses a decoder by file extension and falls
// back to BMP, while the writers each handle one format. Reading, JPEG coding and symbol failures
// throw; the file writers return false instead, so callers must handle both styles.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  auto bytes = platform::ReadWholeFile(path);  // regular files only
  if (!bytes) throw std::runtime_error("cannot open " + path);
  return std::move(*bytes);
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Raster& r, int quality) {
  picturefiles::JpegEncoding encoding;
  encoding.quality = quality;
  std::vector<uint8_t> out;
  // The encoder pulls rows through the callback straight from the raster, without an extra copy of
  // the picture.
  if (!picturefiles::EncodeJpeg(r.width, r.height, picturefiles::JpegPixels::kRgb,
                                [&](int y) { return r.At(0, y); }, encoding, out))
    throw std::runtime_error("JPEG encoding failed");
  return out;
}

Raster DecodeJpeg(const std::vector<uint8_t>& bytes) {
  picturefiles::JpegDecoding decoding;
  decoding.pixels = picturefiles::JpegPixels::kRgb;
  Raster out;
  if (!picturefiles::DecodeJpeg(
          bytes, decoding,
          [&](int w, int h) {
            // The raster has to be sized here, once the header is known, because the row callback
            // below hands out pointers into it.
            out = Raster(w, h, Rgb{});
            return true;
          },
          [&](int y) { return out.At(0, y); }))
    throw std::runtime_error("JPEG decoding failed");
  return out;
}

bool WritePng(const Raster& r, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(r.width);
  image.height = png_uint_32(r.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, r.rgb.data(), r.width * 3, nullptr) != 0;
}

bool WriteBmp24(const Raster& r, const std::string& path) {
  C24BitMap bmp;
  if (bmp.Create(r.width, r.height) <= 0) return false;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* dst = bmp.Row(y);
    const uint8_t* src = r.At(0, y);
    for (int x = 0; x < r.width; ++x) {
      // BMP stores blue first, so red and blue change places; LoadPictureFile swaps them back.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
    // Clears the padding after the pixels so that no stray bytes reach the file. A width of 5 with
    // a stride of 16 leaves one byte to clear.
    std::memset(dst + 3 * r.width, 0, size_t(bmp.stride - 3 * r.width));
  }
  return bmp.SaveToFile(path);
}

bool WriteFileBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The name decides, not the content: a PNG called .bmp goes to the BMP loader and is not
// recognised as PNG here.
Raster LoadPictureFile(const std::string& path) {
  const std::string lower = Lower(path);
  if (EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg")) return DecodeJpeg(ReadFileBytes(path));
  if (EndsWith(lower, ".png")) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
      throw std::runtime_error("cannot read PNG " + path);
    // Set after the header is read, which fills in the file's own format; this asks libpng to
    // convert to three bytes per pixel, the size the raster is allocated for.
    image.format = PNG_FORMAT_RGB;
    Raster out(int(image.width), int(image.height), Rgb{});
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), int(image.width) * 3, nullptr)) {
      png_image_free(&image);
      throw std::runtime_error("cannot read PNG " + path);
    }
    return out;
  }
  if (EndsWith(lower, ".pgm")) {
    // Binary grey (P5) with 8-bit samples: header fields separated by white space, then one
    // white-space byte and the rows from the top.
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    size_t at = 2;
    // Reads one decimal header field and returns -1 when no digit follows the white space, so a
    // header with a # comment is refused. Stopping after six digits keeps a value at 999999 or
    // less.
    auto field = [&]() {
      while (at < bytes.size() && std::isspace(bytes[at])) ++at;
      long v = 0;
      size_t digits = 0;
      for (; at < bytes.size() && std::isdigit(bytes[at]) && digits < 6; ++at, ++digits) v = v * 10 + (bytes[at] - '0');
      return digits > 0 ? v : -1L;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') throw std::runtime_error("not a PGM " + path);
    const long w = field(), h = field(), maxValue = field();
    // Skips exactly one byte, since the first samples may themselves have white-space values such
    // as 10 or 32.
    ++at;
    // The length check keeps the copy below inside the buffer; extra bytes after the last row are
    // ignored.
    if (w <= 0 || h <= 0 || maxValue != 255 || at + size_t(w) * size_t(h) > bytes.size())
      throw std::runtime_error("cannot read PGM " + path);
    Raster out(int(w), int(h), Rgb{});
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
      out.rgb[3 * i] = out.rgb[3 * i + 1] = out.rgb[3 * i + 2] = bytes[at + i];
    return out;
  }
  C24BitMap bmp;
  if (!bmp.LoadFromFile(path)) throw std::runtime_error("cannot read picture " + path);
  Raster out(bmp.width, bmp.height, Rgb{});
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      const uint8_t* p = bmp.PixelAt(x, y);
      uint8_t* q = out.At(x, y);
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  return out;
}

std::vector<uint8_t> DataMatrixPicture(const std::string& bytes, bool base256Square16, int& size) {
  std::unique_ptr<DmtxEncode, void (*)(DmtxEncode*)> enc(dmtxEncodeCreate(), [](DmtxEncode* e) {
    dmtxEncodeDestroy(&e);
  });
  if (!enc) throw std::runtime_error("DataMatrix encoder unavailable");
  // The header symbol is forced to Base 256 in a fixed 16 x 16 size, so a code too long for it
  // fails; cell codes use ASCII and the smallest square that fits.
  dmtxEncodeSetProp(enc.get(), DmtxPropScheme, base256Square16 ? DmtxSchemeBase256 : DmtxSchemeAscii);
  dmtxEncodeSetProp(enc.get(), DmtxPropSizeRequest,
                    base256Square16 ? DmtxSymbol16x16 : DmtxSymbolSquareAuto);
  // Four pixels per module and a margin of five: a 16 x 16 symbol gives 16 * 4 + 2 * 5 = 74 pixels
  // a side. The orientation test below relies on the margin of 5.
  dmtxEncodeSetProp(enc.get(), DmtxPropModuleSize, 4);
  dmtxEncodeSetProp(enc.get(), DmtxPropMarginSize, 5);
  std::vector<unsigned char> data(bytes.begin(), bytes.end());
  if (data.empty() || dmtxEncodeDataMatrix(enc.get(), int(data.size()), data.data()) != DmtxPass)
    throw std::runtime_error("DataMatrix cannot hold the code");
  DmtxImage* img = enc->image;
  const int w = dmtxImageGetProp(img, DmtxPropWidth), h = dmtxImageGetProp(img, DmtxPropHeight);
  if (w != h || w <= 0) throw std::runtime_error("DataMatrix picture is not square");
  std::vector<uint8_t> picture(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = 0;
      dmtxImageGetPixelValue(img, x, y, 0, &v);
      // Ink becomes 0 and paper 255.
      picture[size_t(y) * w + x] = v < 128 ? 0 : 255;
    }
  // The solid edges of the finder lie left and at the bottom; turn the picture upright when the
  // encoder's rows come bottom first.
  const int inner = 5 + 1;  // a pixel inside the first module row
  // Scans pixel row 6 between the margins. An upright symbol alternates dark and light modules
  // there, so its first light pixel is at x = 9; a row of unbroken ink means the solid edge is on
  // top and the rows are swapped.
  bool topSolid = true;
  for (int x = 5; x < w - 5; ++x) topSolid = topSolid && picture[size_t(inner) * w + x] == 0;
  if (topSolid)
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(picture.begin() + ptrdiff_t(y) * w, picture.begin() + ptrdiff_t(y + 1) * w,
                       picture.begin() + ptrdiff_t(h - 1 - y) * w);
  size = w;
  return picture;
}

}  // namespace testkit::pastecard
