// FaceProbe.h - the export of FaceProbe.dll: a face check of a 40 x 40 grey patch by a
// feed-forward network of logistic units (1600 inputs, 100 and 20 hidden units, one output).
//
//   CheckFace   the network's score of a patch, between 6.1441747e-6 and 0.99999386
//
// Conventions
//  - Paths are NUL-terminated GBK bytes.
//  - The patch is an 8-bit BMP of at least 40 x 40 pixels with a 256-entry palette directly
//    behind the headers; its illumination plane is removed before the network sees its top-left
//    40 x 40 pixels.
//  - The network comes from a text file: the layer count, the layer sizes, three real
//    parameters, then every weight, layer 1 up, unit by unit, weight index fastest (a trained
//    face network holds 4, then 1600 100 20 1, three reals and 162,020 weights). When no file of
//    that name exists, the library builds a network of those sizes with pseudo-random weights,
//    the same every time for the thread that loaded the library.
//  - The network is made by the first check that succeeds in making one and is kept until the
//    library is unloaded; later network paths are not read. One check at a time.
//
// Decisions
//  1. CheckFace returns FACEPROBE_NO_SCORE (0, never a score of a network) when the network file
//     exists but yields no network (unreadable, short, an item that does not convert, fewer than
//     2 layers, a first layer over 1601 units, a last layer of other than one unit, a layer below
//     one unit, more than FACEPROBE_MAX_UNITS units or FACEPROBE_MAX_WEIGHTS weights in all), and
//     when the patch cannot be read (missing, under 40 x 40 pixels, shorter than its rows). A
//     file that yields no network is tried again at the next call.
#pragma once

#define FACEPROBE_EXPORT __attribute__((visibility("default")))

#define FACEPROBE_NO_SCORE 0.0f
#define FACEPROBE_MAX_WEIGHTS 16777216
#define FACEPROBE_MAX_UNITS 262144

#ifdef __cplusplus
extern "C" {
#endif

FACEPROBE_EXPORT float CheckFace(const char* imagePath, const char* netPath);

#ifdef __cplusplus
}
#endif
