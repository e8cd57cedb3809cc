// RgbPicture.h - the picture class of TitleSeek.dll: a 24-bit colour picture held as an
// in-memory BMP file, with BMP and baseline JPEG readers of its own.
//
// Index
//   Colour value           0x00BBGGRR: red in the low byte
//   JpegDecoderState       the tables and samples of the JPEG decoder, kept in the picture
//   CRgbPicture            Create, LoadFile, LoadBmp, DecodeJpeg, Width, Height, GetPixel,
//                          SetPixel, Resize, Release
//
// Notes
//  1. The byte block of a picture is a standard uncompressed 24-bit BMP file: 54 header bytes,
//     then the rows, lowest first, blue-green-red, each row padded to 4 bytes. Pixel positions
//     count rows from the top.
//  2. LoadFile picks its reader by the lower-case path: containing ".bmp" anywhere reads BMP,
//     else containing ".jpg" reads JPEG, else nothing is read. The path is a file-system path.
//  3. BMP reader (kMaxSide, kMaxPixels): "BM", no compression, 1, 4, 8 or 24 bits, a positive
//     width, a non-zero height (negative: rows stored from the top), an info header of at least
//     40 bytes, and a file long enough for its colour table and rows; anything else is refused.
//  4. A 24-bit file whose rows start at byte 54 and run bottom-up becomes the picture's block
//     unchanged; other 24-bit files and the palette files are converted.
//  5. The colour table (256, 16 or 2 entries) lies directly behind the info header; rows start
//     at the header's offset.
//  6. JPEG decoder (DecodeJpeg): baseline sequential, Huffman coded, 8-bit samples, no restart
//     markers; every table is cleared at the start of a decode.
//  7. Besides what a baseline decoder must refuse, it refuses a Huffman table number above 1 or
//     with more than 256 codes or an over-full code tree, and a quantisation table number above 3.
//  8. It refuses a frame of no component or of more than kMaxJpegComponents, sampling factors
//     outside 1..4, sampling that is not a whole multiple of each component's.
//  9. It refuses blocks beyond the 10 slots of a component (V(V-1) + H > 10), a scan selector
//     that names no frame component, a scan that uses a table its file did not define.
// 10. It refuses a DC size above 15 and an AC coefficient past the 64th.
// 11. It refuses a frame that declares more blocks than the rest of the file could hold at two
//     bits a block, before the picture is made: a short file never makes a large picture.
// 12. A picture of one component is grey (both colour differences 128); of more than three, the
//     first three make the colour.
// 13. The inverse DCT and the colour step are exact double-precision arithmetic of their own (pi
//     taken as 3.1415925, samples repeated, no smoothing, colours truncated), so pictures differ
//     slightly from those of libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace titleseek {

constexpr int kMaxSide = 30000;
constexpr int64_t kMaxPixels = int64_t(1) << 27;
constexpr int kMaxJpegComponents = 10;
constexpr int kBlockSlots = 10;
constexpr size_t kBmpHeaderBytes = 54;

struct JpegComponent {
  int id = 0;
  int h = 0;
  int v = 0;
  int quant = 0;
  int dc = 0;
  int ac = 0;
};

struct JpegHuffmanTable {
  bool defined = false;
  uint8_t counts[16] = {};
  uint8_t symbols[256] = {};
  int symbolCount = 0;
  int firstCode[17] = {};
  int lastCode[17] = {};  // -1 when the length has no code
  int firstIndex[17] = {};
};

struct JpegDecoderState {
  bool markerFlag = false;
  int height = 0;
  int width = 0;
  int componentCount = 0;
  JpegComponent components[kMaxJpegComponents];
  uint8_t quant[4][64] = {};  // in the order of the file (zigzag)
  bool quantDefined[4] = {};
  JpegHuffmanTable dcTables[2];
  JpegHuffmanTable acTables[2];
  int restartInterval = 0;
  int64_t dcPrediction[kMaxJpegComponents] = {};
  double samples[3][kBlockSlots][64] = {};
  double basis[8][8] = {};
  double basisTransposed[8][8] = {};
  int mcuWidth = 0;   // 8 x the largest horizontal sampling factor
  int mcuHeight = 0;  // 8 x the largest vertical sampling factor
  int mcuCount = 0;
  int mcuCounter = 0;
};

class CRgbPicture {
 public:
  CRgbPicture() = default;

  // A new all-black picture; 0 (and an empty picture) when the size is refused.
  int Create(int width, int height);
  int LoadFile(const std::string& path);
  int LoadBmp(std::span<const uint8_t> file);
  int DecodeJpeg(const uint8_t* bytes, size_t length);

  int Width() const;
  int Height() const;
  bool Empty() const { return state_ == 0; }
  uint32_t GetPixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t value);
  // 0 without change when the size is already that one (or cannot be made), else 1.
  int Resize(int width, int height);
  void Release();

  const std::vector<uint8_t>& Block() const { return block_; }
  float displayScale = 1.0f;
  JpegDecoderState jpeg;

 private:
  bool Inside(int x, int y, size_t& offset) const;

  int width_ = 0;   // the info header's width and height, kept for pixel access
  int height_ = 0;
  int stride_ = 0;
  int state_ = 0;
  size_t pixelSize_ = 0;
  std::vector<uint8_t> block_;
};

// Standard JPEG zigzag order: natural index of the i-th coefficient in the file.
extern const uint8_t kZigzagToNatural[64];

}  // namespace titleseek
