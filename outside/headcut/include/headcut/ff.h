// ff.h - ff.dll: cuts a head photo of a given size out of a portrait.
//
// Index
//   HeadCutFile   export number 10: find the face, cut the box the ratios ask for, scale, write
//   FindFaceGrey  export number 11: the largest face of a grey picture in memory
//
// Notes
//  1. HeadCutFile (source, result, model, outWidth, outHeight, widthRatio, topRatio, quality,
//     option): the source is any readable picture (told by its magic bytes); the model is an
//     OpenCV cascade file ("res.dat" of the program folder, a frontal-face cascade). Paths are GBK.
//  2. The face is the largest square the cascade finds, s its side
//     and (x, y) its top-left corner. The box is s * widthRatio wide, centred on the face, with the
//     output's aspect (height = width * outHeight / outWidth), and its top s * topRatio above the
//     face's top. A box that crosses the picture's edge is moved inside; one larger than the
//     picture is shrunk about the face's centre until it fits. The box is scaled to
//     outWidth x outHeight and written as BMP when the result path ends in ".bmp", otherwise as
//     JPEG of the given quality (clamped to 1..100). The option argument is accepted and unused.
//  3. Results: 0 written; 1 no face found; 2 source unreadable; 3 model unreadable; 4 bad
//     arguments (empty path, size not in 1..kMaxOutSide, ratio not finite or width ratio <= 0);
//     5 the result could not be written. On any non-zero result nothing is written.
//  4. FindFaceGrey (rows, width, height, stride, model, left, top, side): rows are width x height
//     grey bytes, top row first, stride bytes a row; the face is found as in note 2 with at least
//     kGreyMinNeighbours neighbours and a side of at least kGreyMinSide. Results: 0 found (its box
//     written), 1 no face, 3 model unreadable, 4 bad arguments (null pointer, size not in
//     1..kMaxOutSide, stride below width); on a non-zero result the outputs are untouched.
//  5. The loaded cascade is kept per process (one per model path) behind a lock; calls may come
//     from any thread.
#pragma once

#include "platform/ordinals.h"

namespace headcut {

constexpr int kMaxOutSide = 10000;
constexpr int kGreyMinNeighbours = 3;
constexpr int kGreyMinSide = 24;

}  // namespace headcut

SUITE_EXPORT int HeadCutFile(const char* sourcePath, const char* resultPath, const char* modelPath,
                             int outWidth, int outHeight, float widthRatio, float topRatio,
                             int quality, int option);

SUITE_EXPORT int FindFaceGrey(const unsigned char* rows, int width, int height, int stride,
                              const char* modelPath, int* left, int* top, int* side);
