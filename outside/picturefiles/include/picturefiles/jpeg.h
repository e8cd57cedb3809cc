// jpeg.h - the one JPEG codec of the suite, on libjpeg-turbo: rows in, file or bytes out, and
// file or bytes in, rows out.
//
// Index
//   JpegPixels            the byte order of the rows given or asked for
//   JpegEncoding          quality and chroma subsampling of a new file
//   EncodeJpeg, WriteJpegFile
//   JpegDecoding          what a reader accepts and how damaged data is taken
//   DecodeJpeg, ReadJpegFile
//
// Notes
//  1. Rows are counted from the top and hold width * channels bytes (3 for kBgr and kRgb, 1 for
//     kGrey).
//  2. A row source is asked for every row once, top to bottom; a row sink is asked for the place
//     of each decoded row once, top to bottom, after size(width, height) accepted the picture.
//  3. libjpeg's fatal errors come back as false; its warnings (damaged data that libjpeg fills in)
//     are not errors. Nothing is printed.
//  4. A reader refuses a picture beyond its limits or the decode memory budget (jpeg_guard.h)
//     from the header alone, before libjpeg allocates for the pixels.
//  5. A reader refuses a file with too many scans while it is read; ReadJpegFile refuses a file
//     larger than kMaxJpegFileBytes by its size, without reading it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "picturefiles/picture_limits.h"

namespace picturefiles {

enum class JpegPixels { kBgr, kRgb, kGrey };

// The largest JPEG file read: six bytes a pixel of the largest picture (picture.h's kMaxPixels),
// twice what its raw 24-bit pixels take.
inline constexpr uint64_t kMaxJpegFileBytes = (uint64_t(1) << 28) * 6;

struct JpegEncoding {
  int quality = 75;         // clamped to 1..100
  bool fullChroma = false;  // 4:4:4 instead of libjpeg's default 4:2:0
  // Dots per inch written in the JFIF header when both are given (1..65535); else the header
  // says only the aspect ratio 1:1.
  int xDpi = 0;
  int yDpi = 0;
};

using JpegRowSource = std::function<const uint8_t*(int y)>;

bool EncodeJpeg(int width, int height, JpegPixels pixels, const JpegRowSource& row,
                const JpegEncoding& encoding, std::vector<uint8_t>& out);
// The file is created, or emptied when present; a failed write may leave part of it.
bool WriteJpegFile(const std::string& path, int width, int height, JpegPixels pixels,
                   const JpegRowSource& row, const JpegEncoding& encoding);

struct JpegDecoding {
  JpegPixels pixels = JpegPixels::kBgr;
  bool cmyk = true;  // CMYK and YCCK pictures (Adobe-inverted) turned into colour; else refused
  // A one-component (grey) picture comes out in grey rows, one byte a pixel, whatever pixels
  // asks; the shape sink tells the caller which it got.
  bool greyStaysGrey = false;
  int maxSide = kMaxSide;
  int64_t maxPixels = kMaxPixels;
};

// size(width, height) returns false to refuse the picture; row(y) gives the place of row y.
using JpegSizeSink = std::function<bool(int width, int height)>;
using JpegRowSink = std::function<uint8_t*(int y)>;
// The same as JpegSizeSink with the channels of the rows that follow (1 or 3).
using JpegShapeSink = std::function<bool(int width, int height, int channels)>;

bool DecodeJpeg(std::span<const uint8_t> bytes, const JpegDecoding& decoding,
                const JpegSizeSink& size, const JpegRowSink& row);
bool ReadJpegFile(const std::string& path, const JpegDecoding& decoding, const JpegSizeSink& size,
                  const JpegRowSink& row);
bool DecodeJpeg(std::span<const uint8_t> bytes, const JpegDecoding& decoding,
                const JpegShapeSink& shape, const JpegRowSink& row);
bool ReadJpegFile(const std::string& path, const JpegDecoding& decoding,
                  const JpegShapeSink& shape, const JpegRowSink& row);

}  // namespace picturefiles
