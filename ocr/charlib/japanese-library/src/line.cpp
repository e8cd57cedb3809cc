// Box records, per-box arrays and the measures of one line.
#include <algorithm>
#include <cstdlib>

#include "state.h"

namespace jglyphset {

// Turns page coordinates into one line frame, so the later formulas serve both directions. In a
// vertical line "across" runs leftwards from the right edge and "along" runs down the page. All
// arrays are reset, so a LineWork can be reused. MeasureLine reads the sizes and metrics set here
// and must run afterwards.
void BuildLine(LineWork& line, const _seg_lineinfo& input, const std::vector<const _seg_charinfo*>& boxes) {
  const int n = static_cast<int>(boxes.size());
  line.input = boxes;
  line.boxes.assign(n, BoxRecord{});
  line.acrossSize.assign(n, 0);
  line.alongSize.assign(n, 0);
  line.offset.assign(n, 0);
  line.farOffset.assign(n, 0);
  line.midOffset.assign(n, 0);
  line.gap.assign(n, 0);
  // The first box decides the direction for the whole line; an empty line counts as horizontal.
  line.vertical = n > 0 && (boxes[0]->flags & 0x80) != 0;
  LineMetrics& m = line.m;
  m = LineMetrics{};
  m.boxCount = n;
  const bool v = line.vertical;
  // Line frame: along the line and across it.
  const int lineStart = v ? input.right : input.top;
  const int lineExtent = v ? input.right - input.left + 1 : input.bottom - input.top + 1;
  const int lineLeft = v ? input.top : input.left;
  m.lineExtent = lineExtent;
  m.lineStart = lineStart;
  m.lineEnd = v ? input.left : input.bottom;
  m.halfExtent = lineExtent / 2;
  for (int i = 0; i < n; ++i) {
    const _seg_charinfo& c = *boxes[i];
    BoxRecord& b = line.boxes[i];
    b.lineStart = static_cast<std::uint16_t>(lineStart);
    b.lineExtent = static_cast<std::uint16_t>(lineExtent);
    b.boxCount = static_cast<std::uint8_t>(n);
    b.index = static_cast<std::uint8_t>(i);
    b.boxFlags = static_cast<std::uint8_t>(c.flags & 0xFF);
    b.topL = static_cast<std::uint16_t>(v ? c.right : c.top);
    b.leftL = static_cast<std::uint16_t>(v ? c.top : c.left);
    b.across = static_cast<std::uint16_t>(v ? c.right - c.left + 1 : c.bottom - c.top + 1);
    b.along = static_cast<std::uint16_t>(v ? c.bottom - c.top + 1 : c.right - c.left + 1);
    b.lineLeftL = static_cast<std::uint16_t>(lineLeft);
    b.cutFlag = (c.flags & 0x100) ? 0x100 : 0;
    line.acrossSize[i] = b.across;
    // A labelled box (low seven flag bits 32 or more) takes the line extent as a provisional size;
    // the last loop replaces it when several boxes share its left edge.
    line.alongSize[i] = (b.boxFlags & 0x7F) >= 32 ? lineExtent : b.along;
    // The sign is turned for vertical lines so that a larger offset lies further across in both:
    // right edges 500 and 480 give 20, as do tops 100 and 120.
    line.offset[i] = v ? int(b.lineStart) - int(b.topL) : int(b.topL) - int(b.lineStart);
    line.farOffset[i] = line.offset[i] + line.acrossSize[i] - 1;
    // SmallBoxRecognise compares neighbours with this point: across size 40 at offset 10 gives 20
    // + 3 + 10 = 33.
    line.midOffset[i] = line.acrossSize[i] / 2 + 3 + line.offset[i];
    // Needs the previous record filled, hence the ascending loop. Left 100 and size 30 followed by
    // left 135 give 5; overlaps give 0.
    line.gap[i] = i == 0 ? std::max(0, int(b.leftL) - int(b.lineLeftL))
                         : std::max(0, int(b.leftL) - int(line.boxes[i - 1].leftL) - int(line.boxes[i - 1].along));
  }
  // Gap histogram: the smallest gap value 5..14 that no box has, once the boxes with smaller
  // gaps make more than 64 percent of n + 1.
  int hist[15] = {};
  for (int i = 1; i < n; ++i)
    if (line.gap[i] < 15) ++hist[line.gap[i]];
  int running = 0;
  for (int k = 0; k < 15; ++k) {
    running += hist[k];
    // With 10 boxes, 8 gaps below 5 and none of 5, 800 / 11 = 72 passes and the limit is 5; 7 such
    // gaps give only 63.
    if (k >= 5 && hist[k] == 0 && running * 100 / (n + 1) > 64) {
      m.gapLimit = k;
      break;
    }
  }
  // Labelled boxes followed by boxes with the same left edge share its width.
  for (int i = 0; i < n;) {
    int j = i + 1;
    if ((line.boxes[i].boxFlags & 0x7F) >= 32)
      while (j < n && line.boxes[j].leftL == line.boxes[i].leftL) ++j;
    const int runLength = j - i;
    // Three boxes in a run whose first is 60 long get 20 each.
    if (runLength > 1)
      for (int k = i; k < j; ++k) line.alongSize[k] = line.boxes[i].along / runLength;
    i = j;
  }
}

// Estimates the character size from the arrays of BuildLine; an empty line keeps its default
// metrics.
void MeasureLine(LineWork& line) {
  LineMetrics& m = line.m;
  const int n = m.boxCount;
  if (n == 0) return;
  int maxAcross = 0;
  for (int v : line.acrossSize) maxAcross = std::max(maxAcross, v);
  // The largest group of similar across sizes (the first largest wins).
  std::vector<bool> grouped(n, false);
  int bestSize = 0, bestSum = 0;
  for (int i = 0; i < n; ++i) {
    if (grouped[i]) continue;
    const int v = line.acrossSize[i];
    // The tolerance is a sixth of the size that opens the group, capped at 10: size 40 accepts 34
    // to 46.
    const int tol = std::min(v / 6, 10);
    int size = 0, sum = 0;
    for (int j = i; j < n; ++j)
      if (!grouped[j] && std::abs(line.acrossSize[j] - v) <= tol) grouped[j] = true, ++size, sum += line.acrossSize[j];
    if (size > bestSize) bestSize = size, bestSum = sum;
  }
  const int M = bestSize > 3 ? bestSum / bestSize : maxAcross;
  // Starting with M itself keeps the divisor above zero even if no box qualifies.
  int sum = M, count = 1;
  for (int v : line.acrossSize)
    if (4 * M / 5 <= v && v <= m.lineExtent) sum += v, ++count;
  const int avg = sum / count;
  // An average of 36 gives a half of 18, two thirds of 24 and a character size of 33.
  m.halfAcross = (avg + 1) / 2;
  m.twoThirdsAcross = 2 * (avg + 1) / 3;
  m.charAcross = 11 * avg / 12;
  int along = 2 * m.charAcross / 3;
  for (int i = 0; i < n; ++i) {
    const int a = line.alongSize[i], c = line.acrossSize[i];
    if (a > along && (std::abs(a - m.charAcross) < 10 || a < 3 * c / 2 || a < c)) along = a;
  }
  const int q = m.charAcross / 4;
  int squareCount = 0, squareSum = 0;
  for (int i = 0; i < n; ++i) {
    const int a = line.alongSize[i], c = line.acrossSize[i];
    if (c - q <= a && a <= c + q && a >= m.charAcross - q) ++squareCount, squareSum += a;
  }
  // From five nearly square boxes on, their mean replaces the maximum found above, so one wide box
  // no longer sets the size.
  if (squareCount > 4) along = squareSum / squareCount;
  if (along > 199 || along < 11) along = m.charAcross;
  m.charAlong = along;
  m.halfAlong = (along + 1) / 2;
  m.twoThirdsAlong = 2 * (along + 1) / 3;
}

}  // namespace jglyphset
