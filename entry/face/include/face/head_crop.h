// head_crop.h - the head-and-shoulders crop of an identity photo, placed and scaled by the two eyes:
// its width, its height above the eye line and below it are multiples of the eye distance.
//
// Index
//   CropRect            a rectangle in photo pixels (x, y top-left, y from the top)
//   HeadCropFromEyes    the rectangle for two eye points and a ratio triple
//   HeadCropFromFace    the plausibility check of the eyes against the face square, then the rectangle
//   ComputeHeadCrop     photo file -> face -> eyes -> rectangle (in memory: checked by a detector)
//   LocateEyesInFile    photo file -> face -> eyes (no plausibility check)
//   CropFixedHeadArea   the fixed pre-crop from (5, 5) of 350/395 of the width, 490/631 of the height
//
// Notes
//  1. Ratios are single-precision floats r0 (width), r1 (above the eye line), r2 (below it), in
//     eye distances (defaults 3.66, 2.30, 2.80). Sums and products are formed in extended
//     precision from them and truncated toward zero; the default eye points are rounded to float.
//  2. The rectangle is returned unclamped (its y can be negative); the crop that reads it repeats
//     the edge pixels.
//  3. The three file functions return false (outputs untouched, no file written) when the picture
//     cannot be loaded, is too small for the face search, or gives a face size below 1.
//  4. With a detector, a crop that misses the head of the detector's face gives way, whichever
//     first holds it, to the crop of a second search about that face, else to that of the
//     detector's own square with the eyes found in it, else with the eyes where the face puts them.
//  5. Without a face found, or with a crop that holds it, the search's crop stays.
//  6. The crop kept after such a look is grown a little (at most 15 %, its shape kept) and moved
//     the least that leaves room beside the ears, above the hair and below the chin of the
//     detector's face, where that little suffices.
//  7. Given the picture the photo was cut from, a face the detector does not see on the photo is
//     looked for on that picture (face_check.h, note 2).
#pragma once

#include <string>

#include "face/eye_search.h"
#include "face/face_check.h"

struct CropRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

constexpr float kDefaultEyeRatios[3] = {3.66f, 2.30f, 2.80f};

// Eyes left and right (first in the left half of the picture) and the ratio triple.
CropRect HeadCropFromEyes(const EyePoint& left, const EyePoint& right, const float ratios[3]);

// The face (centre fx, fy; size s > 0) and the eyes found in it: eyes lying more than 0.335 face
// sizes inside their side of the face square are replaced by the defaults (0.195 s in from each
// side, 0.21 s below the top), written back into left and right; then HeadCropFromEyes.
CropRect HeadCropFromFace(int fx, int fy, int s, EyePoint& left, EyePoint& right,
                          const float ratios[3]);

// The head crop and the eye points of a photo, given as a picture in memory or as a BMP file.
bool ComputeHeadCrop(const std::string& bmpFile, int* x, int* y, int* w, int* h,
                     const float ratios[3]);
bool ComputeHeadCrop(const C24BitMap& photo, int* x, int* y, int* w, int* h,
                     const float ratios[3]);
// The same checked by a face detector (notes 4 to 7), alone or with the picture the photo was
// cut from.
bool ComputeHeadCrop(const C24BitMap& photo, int* x, int* y, int* w, int* h, const float ratios[3],
                     const FaceDetector& detect);
bool ComputeHeadCrop(const C24BitMap& photo, int* x, int* y, int* w, int* h, const float ratios[3],
                     const FaceDetector& detect, const PhotoSurround& around);

bool LocateEyesInFile(const std::string& bmpFile, int* leftX, int* leftY, int* rightX,
                      int* rightY);
bool LocateEyesInPicture(const C24BitMap& photo, int* leftX, int* leftY, int* rightX,
                         int* rightY);

bool CropFixedHeadArea(const std::string& srcBmp, const std::string& dstBmp);
bool CropFixedHeadArea(const C24BitMap& source, C24BitMap& block);
