// page_image.h - the one page the OCR engine works on: its picture and its 1-bit plane.
//
// Index
//   CPageImage                    the page (fields as the engine hands them to its libraries)
//     life                        constructor, Clear, LoadFromDib, AttachPlane, DetachPlane
//     access                      GetSize, SetSize, GetBitsPerPixel, GetDib, GetPlane,
//                                 SetRecognitionImage, ReadHandleBytes, WriteHandleBytes
//     polarity                    InvertPlane, NormalizePolarity, SetColorInvertMode
//     binarisation                Binarize, BinarizeGray, BinarizeRect, BinarizeWithFrame,
//                                 BinarizeRectWithFrame, BinarizeGrayRect, BinarizeColor,
//                                 BinarizeColorRect, TrimmedOtsu
//     geometry                    ApplySkew, CropDib
//     colour frames and seals     DetectColorFrame, IsolateSeal, BinarizeRed, RedMask,
//                                 FindFrames, SpreadRows, Dilate, Erode
//     rectangles and profiles     CopyRectBits, PasteRectBits, CompositeRectBits, RowProfile,
//                                 ColumnProfile, ResampleBytes, PackBytes
//   PlaneRect                     left, top, right, bottom, all inclusive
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
