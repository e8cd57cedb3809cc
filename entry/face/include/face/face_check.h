// face_check.h - what the head crop by the eyes checks the face search with: a face detector's box
// on a small grey copy of the photo, and a second search on a window of the photo framed about it.
//
// Index
//   FaceDetector          a detector of the strongest face of a small grey picture
//   FaceSquare            a face square (centre and size, the search's measure) in photo pixels
//   DetectedBox           the detector's face box in photo pixels
//   SquareFromDetected    the search's square that a detector's face box stands for
//   DetectFace            the detector run on the photo's shrunk grey
//   PhotoSurround         the picture a photo was cut from, and where the photo lies in it
//   DetectFaceAround      the detector run on that picture, at the photo's scale
//   SearchAbout           the second search, about a given square
//
// Notes
//  1. The detector sees the photo's grey shrunk to at most kDetectWidth pixels wide (top row
//     first, each pixel the mean of those it covers); its box is scaled back to the photo.
//  2. DetectFaceAround shrinks the surrounding picture by the scale the photo's copy has (so a
//     face has the same size in both) and gives the box in the photo's pixels: a face the cut of
//     the photo crosses (the chin below its bottom edge, an ear past its side) is found there.
//  3. SearchAbout searches the window of the photo (edge pixels repeated) that puts the square at
//     the middle of the search's ranges.
//  4. SearchAbout draws from a generator of its own started as a fresh process's: the calling
//     thread's generator takes the draws of one search per photo whatever the check does, and
//     results do not depend on how photos are shared among threads.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/bitmap.h"

namespace facecheck {
constexpr int kDetectWidth = 120;  // the detector's copy of the photo is at most this wide
}  // namespace facecheck

// rows: width x height grey pixels, top row first, stride bytes a row. True and the strongest
// face's box (left, top, side) in that picture's pixels; false when there is none.
using FaceDetector = std::function<bool(const uint8_t* rows, int width, int height, int stride,
                                        int& left, int& top, int& side)>;

struct FaceSquare {
  int x = 0, y = 0, size = 0;  // centre and side
};

struct DetectedBox {
  double left = 0, top = 0, side = 0;
};

FaceSquare SquareFromDetected(double left, double top, double side);

bool DetectFace(const C256BitMap& grey, const FaceDetector& detect, DetectedBox& box);

struct PhotoSurround {
  const C24BitMap* picture = nullptr;  // none: the photo stands alone
  int left = 0, top = 0;               // the photo's top-left corner in the picture
};

// photoWidth: the width of the photo cut from around.picture.
bool DetectFaceAround(const PhotoSurround& around, int photoWidth, const FaceDetector& detect,
                      DetectedBox& box);
// The search on the window of grey that puts about at the middle of the search's ranges; the
// answer in grey's pixels. False when the window or the search cannot be made.
bool SearchAbout(const C256BitMap& grey, const FaceSquare& about, FaceSquare& found);
