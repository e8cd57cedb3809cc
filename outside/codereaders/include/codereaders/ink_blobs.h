// ink_blobs.h - the dark blobs of a grey picture, for the DataMatrix reader's blob stage.
//
//   InkBlob    one 8-connected blob of ink pixels (grey level at or below the threshold): its
//              bounding box (inclusive) and its pixel count
//   LabelInk   every blob of a picture, numbered in the order of its first pixel (rows top down,
//              each left to right), and each pixel's blob number (-1: paper)
//
// Notes
//  1. The blobs are found run by run: the ink runs of each row are joined to the runs of the row
//     above that touch them (8-connected: a run also touches the runs that end one pixel before
//     it starts or start one pixel after it ends), and a blob is the set of runs so joined.
#pragma once

#include <cstdint>
#include <vector>

namespace codereaders {

struct InkBlob {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  int64_t pixels = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// grey: width * height levels, top row first.
std::vector<InkBlob> LabelInk(const std::vector<uint8_t>& grey, int width, int height, int threshold,
                              std::vector<int>& label);

}  // namespace codereaders
