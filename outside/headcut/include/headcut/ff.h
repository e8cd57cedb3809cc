// ff.h - ff.dll: cuts a head photo of a given size out of a portrait.
//
// Index
//   HeadCutFile   export number 10: find the face, cut the box the ratios ask for, scale, write
//   FindFaceGrey  export number 11: the largest face of a grey picture in memory
//
// Notes
//  1. HeadCutFile (source, result, model, outWidth, outHeight, widthRatio, topRatio, quality,
//     option): the source is any readable picture (told by its magic bytes); the model is an
//     OpenCV cascade file ("res.dat" of the program folder, a frontal-face cascade).
//  2. The face is the largest square the cascade finds, s its side and (x, y) its top-left corner.
//     The box is s * widthRatio wide, centred on the face, with the output's aspect, and its top
//     s * topRatio above the face's top.
//  3. A box that crosses the picture's edge is moved inside; one larger than the picture is
//     shrunk about the face's centre until it fits.
//  4. The box is scaled to outWidth x outHeight and written as BMP when the result path ends in
//     ".bmp", else as JPEG of the given quality (clamped to 1..100). option is unused. Paths are GBK.
//  5. Results (headcut::Result): 0 written, 1 no face, 2 source unreadable, 3 model unreadable,
//     4 bad arguments (empty path, size not in 1..kMaxOutSide, ratio not finite or width ratio
//     <= 0), 5 not written. On any other result than 0 nothing is written.
//  6. FindFaceGrey (rows, width, height, stride, model, left, top, side): width x height grey
//     bytes, top row first, stride bytes a row; the face is found as in note 2 with at least
//     kGreyMinNeighbours neighbours and a side of at least kGreyMinSide.
//  7. FindFaceGrey looks on the picture's equalised copy and, when that shows no face, on a copy
//     equalised tile by tile (contrast limited, 4 x 4 tiles), which finds faint faces.
//  8. FindFaceGrey answers 0 found (its box written), 1, 3 or 4 (a null pointer, a size not in
//     1..kMaxOutSide, a stride below width); on any other answer the outputs are untouched.
//  9. The loaded cascade is kept per process (one per model path) behind a lock; calls may come
//     from any thread.
#pragma once

#include "platform/ordinals.h"

namespace headcut {

constexpr int kMaxOutSide = 10000;
constexpr int kGreyMinNeighbours = 3;
constexpr int kGreyMinSide = 24;

// The results of HeadCutFile and FindFaceGrey (note 5).
enum Result : int {
  kOk = 0,
  kNoFace = 1,
  kBadSource = 2,
  kBadModel = 3,
  kBadArguments = 4,
  kWriteFailed = 5,
};

}  // namespace headcut

SUITE_EXPORT int HeadCutFile(const char* sourcePath, const char* resultPath, const char* modelPath,
                             int outWidth, int outHeight, float widthRatio, float topRatio,
                             int quality, int option);

SUITE_EXPORT int FindFaceGrey(const unsigned char* rows, int width, int height, int stride,
                              const char* modelPath, int* left, int* top, int* side);
