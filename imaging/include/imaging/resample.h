// resample.h - the bilinear sampler, resizing, the scaled preview of a sheet file, the rectangle
// copy and the crops of a turned rectangle or a photo quadrilateral straight from a BMP file.
// (Rotation by an angle is C24BitMap::Rotate, declared in bitmap.h and defined with these.)
//
// Index
//   BilinearPixel24             one bilinear sample, clamped neighbours, clamped result
//   Resize24, ResizeBmpFile     bilinear resampling to width x height (picture, file to file)
//   ScaleNearest24              a width x height picture from the rounded-down source pixels
//   LoadBmpFileScaled           the same from a sheet file read in row chunks
//   CopyRect24                  a w x h block, clamped into the source
//   CropRotatedRect             a turned rectangle of a picture in memory
//   CropRotatedRectFromBmpFile  the same read row by row from the file
//   CropQuad                    the photo of one Four_Pt quadrilateral of a picture in memory
//   CropQuadFromBmpFile         the same from the file
//   GetBmpFileSize              biWidth and biHeight of a BMP file that passes the checks
//
// Notes
//  1. Positions and trigonometry are single-precision floats, expressions are evaluated in
//     extended precision, and every float-to-integer conversion truncates toward zero.
//  2. The code forms sums in double where that provably gives the same result as extended
//     precision, and in extended precision everywhere else.
//  3. A turned rectangle has its top-left corner at (x, y), its width w along (cos a, -sin a) and
//     its height h along (sin a, cos a): a positive angle turns the top edge upward to the right.
//  4. The file functions check the sheet file as C24BitMap::LoadFromFile does and return false
//     (destination untouched) for a missing, short or foreign file.
//  5. The crops read rows of any width (no fixed row buffer).
//  6. CropQuadFromBmpFile fails for a quadrilateral whose top edge has no length (or whose size
//     is not finite), and clamps the sine of the angle into -1..1 against rounding.
//  7. CropRotatedRectFromBmpFile fails when w or h is not positive after the left-edge
//     adjustment, when its box is larger than kMaxSide, or when a corner lies beyond 2^30.
//  8. ResizeBmpFile fails for a non-positive target size.
//  9. GetBmpFileSize takes an uncompressed (or bit-field) BMP of 1, 4, 8, 16, 24 or 32 bits with
//     a 40..124-byte info header, one plane, sides 1..kMaxSide and its 24-bit form within
//     kMaxPixelBytes, pixel data after the headers and wholly inside the file.
// 10. A hostile header makes GetBmpFileSize false and leaves width and height as they were.
// 11. LoadBmpFileScaled forms an output pixel from the pixel at the rounded-down source position.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/four_pt.h"

struct Bgr24 {
  uint8_t blue = 0, green = 0, red = 0;
};

Bgr24 BilinearPixel24(const C24BitMap& source, int x, int y, float fx, float fy);

// Bilinear resampling to width x height; false (destination untouched) for an empty source or a
// size out of 1..kMaxSide. ResizeBmpFile is the same from file to file.
bool Resize24(const C24BitMap& source, int width, int height, C24BitMap& destination);
bool ResizeBmpFile(const std::string& sourcePath, const std::string& destinationPath, int width,
                   int height);

// A width x height picture made of the source pixels at the rounded-down positions
// (c * W / width, r * H / height). LoadBmpFileScaled reads the sheet file in row chunks and never
// holds the whole sheet.
bool ScaleNearest24(const C24BitMap& source, int width, int height, C24BitMap& destination);
bool LoadBmpFileScaled(const std::string& sheetPath, int width, int height,
                       C24BitMap& destination);

void CopyRect24(const C24BitMap& source, C24BitMap& destination, int x, int y, int w, int h);

// The turned rectangle (x, y, w, h, angle in radians) cut from a sheet in memory or from the rows
// of a sheet file; source and destination may be the same bitmap.
bool CropRotatedRect(const C24BitMap& sheet, int x, int y, int w, int h, float angle,
                     C24BitMap& destination);
bool CropRotatedRectFromBmpFile(const std::string& sheetPath, int x, int y, int w, int h,
                                float angle, C24BitMap& destination);

// The photo of one quadrilateral at scale: the rectangle along its top edge, as long as its top
// and left edges; the bottom-right corner is not used.
bool CropQuad(const C24BitMap& sheet, const Four_Pt& quad, float scale, C24BitMap& destination);
bool CropQuadFromBmpFile(const std::string& sheetPath, const Four_Pt& quad, float scale,
                         C24BitMap& destination);
// The same with the corners given one by one in Four_Pt order.
bool CropQuadFromBmpFile(const std::string& sheetPath, float x0, float y0, float x1, float y1,
                         float x2, float y2, float x3, float y3, C24BitMap& destination,
                         float scale);

bool GetBmpFileSize(const std::string& path, int& width, int& height);
