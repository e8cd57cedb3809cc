// RingMark.cpp - ring-mark search, completion of a missing mark and the mark frame.
#include "RingMark.h"

#include <cmath>

namespace fitting {
namespace {

// Finds a ring mark as exactly three round dark components with nearly the same centre, and does
// the geometry on the four marks. FindRingSymbol labels and measures the picture, and
// GroupConcentric collects the round components. CompleteMissingMark and FrameOfMarks work on
// positions alone.
constexpr double kRoundEnough = 0.11;       // eccentricity below: a candidate ring part
constexpr double kConcentricSquared = 25;   // squared centre distance below: same group
constexpr int kMinSideDivisor = 17;         // components smaller than (width / 17)^2 are noise
constexpr size_t kRingParts = 3;

}  // namespace

// The first component fixes the group's centre; later ones do not move it. An offset of (3, 3)
// gives 18 and joins, (3, 4) gives 25 and starts a new group.
void GroupConcentric(std::vector<RingGroup>& groups, const Blob& component) {
  const int32_t width = component.maxX - component.minX + 1;
  for (RingGroup& group : groups) {
    const float dx = group.centreX - component.centreX;
    const float dy = group.centreY - component.centreY;
    const float dx2 = dx * dx;
    const float dy2 = dy * dy;
    const double d2 = double(dx2) + double(dy2);
    if (d2 < kConcentricSquared) {
      group.widths.push_back(width);
      return;
    }
  }
  // The component must already carry its own width, as the number of widths is later taken as the
  // number of parts.
  groups.push_back(RingGroup{component.centreX, component.centreY, component.widths});
}

int FindRingSymbol(const C24BitMap& picture, double& x, double& y, LabelTables& tables) {
  if (picture.Empty()) return -1;
  C256BitMap grey;
  GrayLuma(picture, grey);
  std::vector<Blob> blobs;
  if (!LabelBlobs(grey, blobs, tables)) return -1;
  // A width of 200 gives 11, so blobs under 121 points are skipped. Below 17 columns the limit is
  // 0.
  const int minSide = grey.width / kMinSideDivisor;
  const size_t minPoints = size_t(minSide) * size_t(minSide);
  std::vector<RingGroup> groups;
  for (Blob& blob : blobs) {
    if (blob.points.size() < minPoints) continue;
    MeasureBlob(blob);
    blob.widths.push_back(blob.maxX - blob.minX + 1);
    if (blob.eccentricity < kRoundEnough) GroupConcentric(groups, blob);
  }
  for (const RingGroup& group : groups) {
    // Two or four parts do not match. The first matching group wins, and x and y stay untouched if
    // there is none.
    if (group.widths.size() == kRingParts) {
      x = group.centreX;
      y = group.centreY;
      return 1;
    }
  }
  return -1;
}

void CompleteMissingMark(double x[4], double y[4], int status[4]) {
  int missing = -1, count = 0;
  for (int i = 0; i < 4; ++i) {
    if (status[i] == -1) {
      missing = i;
      ++count;
    }
  }
  if (count != 1) return;
  // Each mark with its two neighbours and the opposite corner.
  static constexpr int kNeighbourA[4] = {1, 0, 0, 1};
  static constexpr int kNeighbourB[4] = {2, 3, 3, 2};
  static constexpr int kOpposite[4] = {3, 2, 1, 0};
  const int a = kNeighbourA[missing], b = kNeighbourB[missing], o = kOpposite[missing];
  // With (10, 10), (110, 12) and (8, 210) known, mark 3 becomes (108, 212).
  x[missing] = x[a] + x[b] - x[o];
  y[missing] = y[a] + y[b] - y[o];
  status[missing] = 2;
}

MarkFrame FrameOfMarks(const double cx[4], const double cy[4]) {
  MarkFrame frame;
  const double topX = cx[1] - cx[0], topY = cy[1] - cy[0];
  const double leftX = cx[2] - cx[0], leftY = cy[2] - cy[0];
  const double bottomX = cx[3] - cx[2], bottomY = cy[3] - cy[2];
  const double rightX = cx[3] - cx[1], rightY = cy[3] - cy[1];
  // Averaging opposite edges evens out small errors: (100, 2) and (100, 4) give (100, 3). Swapped
  // marks can cancel to length 0.
  frame.ax = (topX + bottomX) / 2;
  frame.ay = (topY + bottomY) / 2;
  frame.bx = (leftX + rightX) / 2;
  frame.by = (leftY + rightY) / 2;
  frame.lengthA = std::sqrt(frame.ax * frame.ax + frame.ay * frame.ay);
  frame.lengthB = std::sqrt(frame.bx * frame.bx + frame.by * frame.by);
  // Each axis uses all four marks, so one position that is not finite makes the frame invalid.
  frame.valid = std::isfinite(frame.lengthA) && std::isfinite(frame.lengthB) &&
                frame.lengthA > 0 && frame.lengthB > 0;
  return frame;
}

}  // namespace fitting
