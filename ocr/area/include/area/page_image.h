// page_image.h - the one page the OCR engine works on: its picture and its 1-bit plane.
//
// Index
//   CPageImage                    the page (fields as the engine hands them to its libraries)
//     life                        constructor, Clear, LoadFromDib, AttachPlane, DetachPlane,
//                                 AllocPlane
//     access                      GetSize, SetSize, GetBitsPerPixel, GetDib, GetPlane,
//                                 SetRecognitionImage, ReadHandleBytes, WriteHandleBytes
//     polarity                    InvertPlane, NormalizePolarity, SetColorInvertMode
//     binarisation                Binarize, BinarizeGray, BinarizeRect, BinarizeWithFrame,
//                                 BinarizeRectWithFrame, BinarizeGrayRect, BinarizeColor,
//                                 BinarizeColorRect, TrimmedOtsu
//     geometry                    ApplySkew, CropDib, RotateRight, RotateLeft, AddMargin,
//                                 CropPlane, ScaledCopy
//     colour frames and seals     DetectColorFrame, IsolateSeal, BinarizeRed, RedMask,
//                                 FindFrames, SpreadRows, Dilate, Erode
//     rectangles and profiles     CopyRectBits, PasteRectBits, CompositeRectBits, RowProfile,
//                                 ColumnProfile, ResampleBytes, PackBytes, CopyRectPixels,
//                                 RectToBytes, WhitenRect, RowDensityProfile,
//                                 ColumnBandProfile, DrawLine, SavePlaneTiff
//   PlaneRect                     left, top, right, bottom, all inclusive
//   PlanePoint                    x, y
//   RunWord, RecordPoint          reading runs of like records of 32-bit words
//   ColourDropOutToGray           a colour DIB made grey in place, red print kept, blue dropped
//   ScaleRowBits, CompactRectBits, MakeRect, RectFromCorners, ArrowHead
//   ComplementBytes, PackBytesThreshold, OrderStatistics
//
// Notes
//  1. The 1-bit plane: `height` rows top-down of (width + 7) / 8 bytes, no padding, leftmost
//     pixel in the high bit, 1 = ink. Every page with a picture has one; for 8- and 24-bit pages
//     it is computed from `dib` by binarisation.
//  2. `dib` is a packed DIB (8-bit grey or 24-bit blue-green-red, rows bottom-up); 1-bit pages
//     have none. Pixel buffers are movable blocks of the platform layer: the engine hands the
//     handles to its outside libraries.
//  3. LoadFromDib takes the handle over in every case (kept as `dib` or freed); 0 success,
//     1 failure (compressed rows, depths other than 1, 8 and 24, a top-down DIB, a header or
//     block that does not hold its rows, memory). A failed load leaves the page empty.
//  4. The colour-invert mode is process-wide: -1 always invert a 1-bit page, 0 decide by the
//     plane's byte statistics, any other value never.
//  5. Binarisation thresholds come from Otsu's between-class variance over 256-entry
//     histograms, in double precision; the rules differ for grey pages, whole colour pages and
//     colour rectangles (see page_binarize.cpp).
//  6. ApplySkew turns 8- and 24-bit pages through RotateDibByAngle and 1-bit planes by two
//     shears; it does nothing for a slope flatter than 1:5 on a 1-bit page, nor for a = 0 or
//     b = 0 there (no measurable skew).
//  7. CopyRectBits refuses right > width and bottom > height, and reads no byte outside the
//     plane: a rectangle reaching right = width or bottom = height is copied as if the page
//     had a white column or row there.
//  8. Growing work buffers replace fixed ones everywhere; no operation shows a message.
//  9. AddMargin and CropPlane change the plane and the size only, so they serve 1-bit pages
//     alone (0 for others); RotateRight and RotateLeft turn an 8- or 24-bit page's DIB and
//     binarise it again.
#pragma once

#include <cstdint>

#include "area/dib_kit.h"

namespace area {

struct PlaneRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct PlanePoint {
  int32_t x;
  int32_t y;
};

// A run of like records of recordWords 32-bit words, its length kept in word 0 of the first
// record: word `word` of the last record of the run (fromLast) or of the first.
int32_t RunWord(const int32_t* first, int32_t recordWords, int32_t word, bool fromLast);
// A point of a referenced record by kind: 1 and 2 its words 0 and 1, 3 its words 3 and 4,
// any other kind (0, 0).
PlanePoint RecordPoint(const int32_t* record, int32_t kind);

// Turns a 24-bit DIB, or an 8-bit one with a 256-entry palette, into 8-bit grey in the same
// handle: light neutral pixels 255, red-led pixels their red, blue-led pixels 0, others their
// green; the palette becomes the grey ramp. Returns the Otsu threshold of the result, or -1
// when the DIB is refused (unchanged).
int ColourDropOutToGray(HGLOBAL dib);

// Scaling and compaction of 1-bit rows. ScaleRowBits: destination pixel i is source pixel
// sourceLeft + i * 256 / k. CompactRectBits: the rectangle (right and bottom exclusive) of a
// plane sourceWidth pixels wide into packed rows of the destination block; 1, or 0 when the
// rectangle or a block does not fit.
void ScaleRowBits(const uint8_t* source, int32_t sourceLeft, uint8_t* destination, int32_t destinationWidth, int32_t k);
int CompactRectBits(HGLOBAL source, int32_t sourceWidth, const PlaneRect& rect, HGLOBAL destination);
inline PlaneRect MakeRect(int32_t width, int32_t height) { return {0, 0, width, height}; }
inline PlaneRect RectFromCorners(PlanePoint p, PlanePoint q) {
  return {p.x < q.x ? p.x : q.x, p.y < q.y ? p.y : q.y, p.x < q.x ? q.x : p.x, p.y < q.y ? q.y : p.y};
}
// The two points 16 units from q along the directions at +30 and -30 degrees to the segment
// from q back towards p (rounded to the nearest unit): an arrow head at q.
void ArrowHead(PlanePoint p, PlanePoint q, PlanePoint out[2]);

// Complements the first n bytes of a block (at most its size); the number done.
size_t ComplementBytes(HGLOBAL block, size_t n);
// count bytes into bits, a new output byte starting every rowBytes input bytes: kind 1 copies
// the bytes; kind 4 sets a bit where the byte with its low four bits inverted is below the
// threshold; any other kind where the byte is below it. The number of output bytes.
size_t PackBytesThreshold(const uint8_t* source, uint8_t* destination, size_t count, int threshold, int kind,
                          size_t rowBytes);
// Partitions values so that values[rankA] and values[rankB] hold those order statistics;
// 0 when a rank is outside the array.
int OrderStatistics(int16_t* values, int32_t n, int32_t rankA, int32_t rankB);

// Result of TrimmedOtsu: the threshold and the minority share at it.
struct OtsuResult {
  int threshold;
  double share;
};

class CPageImage {
 public:
  CPageImage();
  ~CPageImage();
  CPageImage(const CPageImage&) = delete;
  CPageImage& operator=(const CPageImage&) = delete;

  // --- life and access
  void Clear();
  int LoadFromDib(HGLOBAL packed);
  void AttachPlane(HGLOBAL plane, int32_t width, int32_t height);
  void DetachPlane() { plane = nullptr; }
  // Replaces the plane by a new zeroed block of the size; 1, or 0 (plane kept) without memory.
  int AllocPlane(size_t bytes);
  void GetSize(int32_t& w, int32_t& h) const { w = width, h = height; }
  void SetSize(int32_t w, int32_t h) { width = w, height = h; }
  int32_t GetBitsPerPixel() const { return bitsPerPixel; }
  HGLOBAL GetDib() const { return dib; }
  HGLOBAL GetPlane() const { return plane; }
  int32_t GetResolution() const { return resolution; }
  void SetRecognitionImage(HGLOBAL image);
  HGLOBAL GetRecognitionImage() const { return recognitionImage; }
  static int ReadHandleBytes(HGLOBAL h, int offset, uint8_t* buffer, int n);
  static int WriteHandleBytes(HGLOBAL h, int offset, const uint8_t* data, int n);
  size_t PlaneRowBytes() const { return (size_t(width) + 7) / 8; }
  size_t PlaneBytes() const { return PlaneRowBytes() * size_t(height); }

  // --- polarity
  void InvertPlane();
  void NormalizePolarity();
  static void SetColorInvertMode(int mode);
  static int ColorInvertMode();

  // --- binarisation
  int Binarize();
  int BinarizeGray();
  int BinarizeRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  int BinarizeWithFrame(PlaneRect* frame);
  int BinarizeRectWithFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, PlaneRect* frame);
  int BinarizeGrayRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  int BinarizeColor();
  void BinarizeColorRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  static OtsuResult TrimmedOtsu(const uint32_t histogram[256]);

  // --- geometry
  void ApplySkew(int a, int b, int left, int top, int right, int bottom, HGLOBAL destination);
  uint8_t* CropDib(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  // Quarter turns, clockwise and counter-clockwise; 1, or 0 (page unchanged).
  int RotateRight();
  int RotateLeft();
  // 40 pixels of paper on every side of a 1-bit page.
  int AddMargin();
  // The rectangle (right and bottom exclusive) of a 1-bit page becomes the page.
  int CropPlane(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The rectangle of the plane at k / 256 of its size (nearest neighbour) as the 1-bit page
  // target; 0 when either side would be 7 pixels or less.
  int ScaledCopy(const PlaneRect& rect, CPageImage* target, int32_t k) const;

  // --- colour frames and seals
  int DetectColorFrame(PlaneRect* frame);
  static int IsolateSeal(HGLOBAL dib24);
  static int BinarizeRed(HGLOBAL dib24, HGLOBAL* bits);
  static int RedMask(HGLOBAL dib24, HGLOBAL* bits);
  static int FindFrames(const uint8_t* bits, int32_t width, int32_t height, PlaneRect* frame, int dpi,
                        uint8_t* mask, int filter);
  static void SpreadRows(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);
  static void Dilate(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);
  static void Erode(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);

  // --- rectangles and profiles (rectangles inclusive)
  int CopyRectBits(const PlaneRect& rect, uint8_t* out, uint8_t flags) const;
  int PasteRectBits(const PlaneRect& rect, const uint8_t* rows);
  int CompositeRectBits(const PlaneRect& rect, uint8_t* destination, int x, int rowBytes,
                        int destinationHeight) const;
  int RowProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, int16_t* out) const;
  int ColumnProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, int16_t* out) const;
  static void ResampleBytes(const uint8_t* source, int16_t sourceHeight, int16_t sourceWidth, uint8_t* destination,
                            int16_t destinationHeight, int16_t destinationWidth);
  static void PackBytes(const uint8_t* source, uint8_t* destination, int16_t width, int16_t height);
  // CopyRectBits pixel by pixel, refusing rectangles that leave the page.
  int CopyRectPixels(const PlaneRect& rect, uint8_t* out) const;
  // One byte per pixel of the rectangle, 1 ink, 0 paper.
  int RectToBytes(const PlaneRect& rect, uint8_t* out) const;
  // Paper in the rectangle: in the DIB (255, white) when the page has one, and in the plane.
  int WhitenRect(const PlaneRect& rect);
  // Per row 1.5 x black pixels / bytes holding black (0 for none).
  int RowDensityProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, float* out) const;
  // Per column black pixels / 8-row bands (from top) in which the column holds black.
  int ColumnBandProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, float* out) const;
  // A black line of the thickness (a square brush) into the plane of a 1-bit page or the DIB
  // of an 8- or 24-bit page, clipped to the page.
  int DrawLine(PlanePoint p, PlanePoint q, int32_t thickness);
  // The plane as a 1-bit TIFF file at the path (GBK), ink black, for inspection.
  int SavePlaneTiff(const char* path) const;

  // Fields, in the order the engine knows them.
  HGLOBAL dib = nullptr;
  HGLOBAL plane = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  HGLOBAL recognitionImage = nullptr;
  int32_t resolution = 300;

 private:
  bool EnsurePlane();
};

// Locks a movable block for the life of the object.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL h) : handle_(h), data_(static_cast<uint8_t*>(platform::GlobalLock(h))) {}
  ~LockedBlock() {
    if (data_) platform::GlobalUnlock(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  uint8_t* get() const { return data_; }
  size_t size() const { return platform::GlobalSize(handle_); }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  HGLOBAL handle_;
  uint8_t* data_;
};

}  // namespace area
