// nc_rec.h - CNCRec: bounding boxes of the connected components of a 1-bit image.
//
// Index
//   NCBox                one component: left, top, right, bottom (inclusive), link
//   ByteRunTable         the runs of set bits of each byte value (gaps of 1 or 2 bridged)
//   CNCRec               SetImage, Run (labelling), FilterMerge, SortByTop, boxes, boxCount
//
// Notes
//  1. Components are eight-connected runs of set pixels. A run is found byte by byte through
//     ByteRunTable: a gap of one or two clear pixels inside a byte is bridged, but a run only
//     continues into the next byte when that byte begins with a set bit.
//  2. Touching components are merged into the one with the smaller number. Merged components
//     are compacted away every kCompactEvery new components and at the end.
//  3. Run lists and the box array grow as needed: a row may hold any number of runs.
//  4. FilterMerge: with a filter, boxes within resolution * 20 / 300 of the border or larger
//     than resolution * 1000 / 300 are dropped; then overlapping or touching boxes are merged
//     in one forward pass.
//  5. Image rows are (width + 7) / 8 bytes, top-down, leftmost pixel in the high bit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace area {

struct NCBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  NCBox* link;  // null kept, itself dropped by the filter, another box merged into that one
};

struct ByteRuns {
  uint8_t count;
  uint8_t start1, end1;
  uint8_t start2, end2;
  bool startsAt0;
  bool endsAt7;
};

const std::array<ByteRuns, 256>& ByteRunTable();

class CNCRec {
 public:
  static constexpr int32_t kGrowBy = 1000;
  static constexpr int32_t kCompactEvery = 10000;

  CNCRec() = default;
  virtual ~CNCRec() = default;

  int SetImage(const uint8_t* bits, int32_t width, int32_t height, int32_t resolution);
  int Run();
  int32_t FilterMerge(int filter);
  void SortByTop(std::vector<NCBox> boxes);

  std::vector<uint8_t> image;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerRow = 0;
  int32_t boxCount = 0;
  int32_t resolution = 0;
  std::vector<NCBox> boxes;
  int32_t sortedCount = 0;
  std::vector<NCBox> sortedBoxes;

 private:
  int Label();
};

}  // namespace area
