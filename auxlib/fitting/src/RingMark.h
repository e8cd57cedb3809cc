// RingMark.h - the ring-mark search and the frame of the four marks.
//
//   GroupConcentric   adds a round component to the group whose centre lies within 5 pixels
//   FindRingSymbol    the first group of exactly three concentric round components
//   CompleteMissingMark   the fourth corner of the parallelogram when one mark is missing
//   MarkFrame         the two axes of the frame of four marks
//
// Notes
//  1. A ring mark is three dark, round (eccentricity below 0.11) components with a common
//     centre; components of fewer than (width / 17)^2 points are ignored. A group of four or
//     more is no ring mark.
//  2. The centre returned is that of the group's first component, one-based (mean pixel + 1).
#pragma once

#include <vector>

#include "BlobLabel.h"
#include "imaging/bitmap.h"

namespace fitting {

// A group of concentric components: the first one's centre and every member's width.
struct RingGroup {
  float centreX = 0, centreY = 0;
  std::vector<int32_t> widths;
};

void GroupConcentric(std::vector<RingGroup>& groups, const Blob& component);

// 1 and the centre in (x, y) when a ring mark was found, else -1 with x and y untouched.
int FindRingSymbol(const C24BitMap& picture, double& x, double& y,
                   LabelTables& tables = LabelTables::Process());

// When exactly one status is -1, that mark becomes the fourth corner of the parallelogram of
// the other three and gets status 2.
void CompleteMissingMark(double x[4], double y[4], int status[4]);

struct MarkFrame {
  double ax = 0, ay = 0;  // mean of the top and bottom edges
  double bx = 0, by = 0;  // mean of the left and right edges
  double lengthA = 0, lengthB = 0;
  bool valid = false;     // both axes of finite, non-zero length
};
MarkFrame FrameOfMarks(const double cx[4], const double cy[4]);

}  // namespace fitting
