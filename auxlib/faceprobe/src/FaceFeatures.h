// FaceFeatures.h - a 40 x 40 grey patch as the 1601 inputs of the face network.
//
// Index
//   LoadFromFile             the patch's 8-bit BMP file into a C256BitMap
//   PlaneFitTable            the least-squares solution rows of the plane a r + b c + d
//   RemoveIlluminationPlane  the patch minus its plane, plus 155, held to 0..255
//   MakeFaceFeatures         the features, column by column from the top, and the flag
//
// Notes
//  1. LoadFromFile reads the 14-byte file header, the 40-byte info header and a 1024-byte
//     palette, then stride x height bytes of 8-bit rows, bottom row first, directly behind the
//     palette (file offset 1078).
//  2. Signature, depth, compression and the offset field are not looked at.
//  3. LoadFromFile refuses (false, bitmap untouched) a file that cannot be opened, a width or
//     height below kPatchSide (or a negative height) and a file shorter than the rows it declares.
//  4. Plane removal works on the first 1600 bytes of the buffer as a 40 x 40 grid in buffer
//     order; the features take the top-left 40 x 40 pixels of the picture.
#pragma once

#include <array>
#include <span>
#include <string>

#include "imaging/bitmap.h"

namespace faceprobe {

constexpr int kPatchSide = 40;
constexpr int kPatchPixels = kPatchSide * kPatchSide;
constexpr int kFeatureCount = kPatchPixels + 1;  // the features and the flag
constexpr uint32_t kPatchPixelOffset = 1078;

bool LoadFromFile(C256BitMap& bitmap, const std::string& path);

using PlaneFitRow = std::array<double, 3>;
const std::array<PlaneFitRow, kPatchPixels>& PlaneFitTable();

// buffer holds at least kPatchPixels bytes.
void RemoveIlluminationPlane(std::span<uint8_t> buffer);

// False, features untouched, when the patch cannot be read.
bool MakeFaceFeatures(const std::string& imagePath, std::span<float, kFeatureCount> features,
                      bool flag);

}  // namespace faceprobe
