// Crop cleaning, glyph shape statistics, the small-box recogniser and the candidate re-scoring.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "charlib/japanese_classes.h"
#include "jglyph/jglyph.h"
#include "state.h"

namespace jglyphset {
namespace {

// Each id except 6522 and 6523 has its full form at id + 1 in kFull. Rescore pairs those two with
// 6448 and 6454 by hand, so a change here must keep that numbering or extend its rules.
constexpr int kSmall[] = {6355, 6357, 6359, 6361, 6363, 6389, 6421, 6423, 6425, 6432, 6438,
                          6440, 6442, 6444, 6446, 6472, 6504, 6506, 6508, 6515, 6522, 6523};
constexpr int kFull[] = {6356, 6358, 6360, 6362, 6364, 6390, 6422, 6424, 6426, 6433, 6439,
                         6441, 6443, 6445, 6447, 6448, 6473, 6505, 6507, 6509, 6516};
constexpr int kSymbolSet[] = {6586, 6587, 6588, 6589, 6590, 6595, 6596, 6597, 6598, 6599, 6600,
                              6601, 6602, 6603, 6604, 6605, 6606, 6612, 6613, 6614, 6620, 6621,
                              6622, 6623, 6624, 6625, 6659, 6660, 6661, 6688, 6689};

// Classes tried by SmallBoxRecognise according to where the box sits: kT1 to kT4 serve tiny boxes
// (raised, right, lowered, no position), kR larger raised ones and kK larger lowered ones. kT2
// also serves larger boxes on the right.
constexpr int kT1[] = {6589, 6595, 6596, 6622, 6623, 6624, 6625, 6659, 6660, 6661};
constexpr int kT2[] = {6586, 6587, 6588, 6589, 6596, 6625, 6661, 6708, 6710};
constexpr int kT3[] = {6586, 6587, 6588, 6589};
constexpr int kT4[] = {6586, 6587, 6588, 6589, 6590, 6595, 6622, 6623, 6660};
constexpr int kR[] = {6589, 6595, 6596, 6597, 6598, 6599, 6600, 6601, 6612, 6613, 6614, 6617,
                      6620, 6621, 6622, 6623, 6624, 6625, 6659, 6660, 6661, 6688, 6689};
constexpr int kK[] = {6358, 6389, 6425, 6432, 6438, 6440, 6442, 6444, 6446, 6472, 6484,
                      6504, 6506, 6508, 6515, 6522, 6523, 6586, 6587, 6588, 6589, 6590,
                      6591, 6592, 6612, 6614, 6617, 6620, 6621, 6639, 6641, 6661};

template <std::size_t N>
bool In(const int (&set)[N], int c) {
  return std::find(std::begin(set), std::end(set), c) != std::end(set);
}

int Lead(int c) { return charlib::JapaneseClassLead(c); }

}  // namespace

bool IsSmallKana(int c) { return In(kSmall, c); }
bool IsFullKana(int c) { return In(kFull, c); }

// Removes stray ink pixels and one-pixel bumps in place. Decisions use unpacked copies of the
// unchanged rows, so removing one pixel does not set off the removal of the next. Crops outside
// the size limits are left as they are.
void Despeckle(std::uint8_t* crop, int width, int height) {
  if (!(width > 0 && width < 4000 && height > 0 && height < 200 && (width > 2 || height > 2))) return;
  const int rowBytes = (width + 7) / 8;
  // Three unpacked rows of the crop as it was: above, current, below (one white pixel each side).
  std::vector<std::uint8_t> rows[3];
  auto unpack = [&](int y, std::vector<std::uint8_t>& out) {
    // Rows outside the crop come out white, and the extra cell at each end lets the neighbour sum
    // below run without edge tests.
    out.assign(width + 2, 0);
    if (y < 0 || y >= height) return;
    const std::uint8_t* src = crop + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x) out[x + 1] = (src[x >> 3] >> (7 - (x & 7))) & 1;
  };
  unpack(-1, rows[0]);
  unpack(0, rows[1]);
  for (int y = 0; y < height; ++y) {
    unpack(y + 1, rows[2]);
    const auto &up = rows[0], &row = rows[1], &down = rows[2];
    std::uint8_t* dst = crop + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const int c = x + 1;
      if (!row[c]) continue;
      const int n = up[c - 1] + up[c] + up[c + 1] + row[c - 1] + row[c + 1] + down[c - 1] + down[c] + down[c + 1];
      bool remove = false;
      if (n < 3) {
        // With at most two neighbours a pixel survives only as a bridge, between left and right or
        // between above and below. A lone pixel goes, and so does the end pixel of a one-pixel
        // stroke.
        remove = !((row[c - 1] && row[c + 1]) || (up[c] && down[c]));
      } else if (n == 3 && x != 0 && x != width - 1) {
        // Three neighbours filling one whole side mark a bump on a straight edge. The first and
        // last columns are exempt.
        remove = (up[c - 1] && up[c] && up[c + 1]) || (down[c - 1] && down[c] && down[c + 1]) ||
                 (up[c - 1] && row[c - 1] && down[c - 1]) || (up[c + 1] && row[c + 1] && down[c + 1]);
      }
      // The leftmost pixel is the highest bit: x = 10 clears mask 0x20 in byte 1.
      if (remove) dst[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    }
    // Shifts the window down by one row. The current row moves up in its original state, although
    // the crop may already have lost pixels there; rows[2] is refilled on the next pass.
    rows[0].swap(rows[1]);
    rows[1].swap(rows[2]);
  }
}

// Gathers the row and column measures that Rescore tests. Only cells 1 to 62 are counted; the
// outer cells are read merely as the neighbours before the first row and column.
void ComputeShapeStats(const Glyph64& g, ShapeStats& st) {
  st = ShapeStats{};
  std::fill(std::begin(st.rowInk), std::end(st.rowInk), 0);
  std::fill(std::begin(st.colInk), std::end(st.colInk), 0);
  std::fill(std::begin(st.rowRuns), std::end(st.rowRuns), 0);
  std::fill(std::begin(st.colRuns), std::end(st.colRuns), 0);
  std::fill(std::begin(st.rowRunHist), std::end(st.rowRunHist), 0);
  std::fill(std::begin(st.colRunHist), std::end(st.colRunHist), 0);
  // Rows without ink keep 63 in both edge arrays, so they never pass a "small margin" test such as
  // x < 8.
  std::fill(std::begin(st.rowLeftEdge), std::end(st.rowLeftEdge), 63);
  std::fill(std::begin(st.rowRightEdge), std::end(st.rowRightEdge), 63);
  auto at = [&](int r, int c) { return g[r * 64 + c] != 0; };
  int ink = 0;
  for (int r = 1; r <= 62; ++r)
    for (int c = 1; c <= 62; ++c) {
      if (!at(r, c)) continue;
      ++ink;
      ++st.rowInk[r];
      ++st.colInk[c];
      // A run is counted at its first ink cell, where the cell before is white: ink at columns 5,
      // 6 and 9 makes two runs.
      if (!at(r, c - 1)) ++st.rowRuns[r];
      if (!at(r - 1, c)) ++st.colRuns[c];
    }
  st.inkCount = ink + 1;
  for (int k = 1; k <= 61; ++k) {
    ++st.rowRunHist[std::min(st.rowRuns[k], 15)];
    ++st.colRunHist[std::min(st.colRuns[k], 15)];
  }
  for (int r = 1; r <= 62; ++r) {
    for (int c = 1; c <= 62; ++c)
      if (at(r, c)) {
        st.rowLeftEdge[r] = c;
        break;
      }
    for (int c = 62; c >= 1; --c)
      if (at(r, c)) {
        // Measured from the right border, so left and right margins have the same scale: ink
        // ending at column 60 gives 3.
        st.rowRightEdge[r] = 63 - c;
        break;
      }
  }
  st.cornerInk = g[61 * 64 + 61] + g[61 * 64 + 62] + g[62 * 64 + 61] + g[62 * 64 + 62];
}

// Uses the box's place beside larger neighbours to choose which classes to measure, then leaves
// the sorted candidates in lib.cand and returns their count. It relies on the offsets from
// BuildLine and on lib.w and lib.h belonging to box i.
int SmallBoxRecognise(Library& lib, int i, int n) {
  const LineWork& line = lib.line;
  const LineMetrics& v = lib.view;
  const int w = lib.w, h = lib.h;
  bool raised = false, lowered = false, right = false;
  if (h <= v.halfAcross) {
    for (int j : {i - 1, i + 1}) {
      if (j < 0 || j >= n) continue;
      // Only a neighbour at least one and a half times as large across can serve as a reference: a
      // box of 10 needs one of 15.
      if (3 * line.acrossSize[i] / 2 > line.acrossSize[j]) continue;
      if (!lib.vertical) {
        // A neighbour of size 40 at offset 0 has its middle at 23. A box of size 10 at offset 2
        // ends at 11 and is raised; one at offset 28 is lowered. If the two neighbours disagree,
        // raised wins in the choices below.
        if (line.farOffset[i] < line.midOffset[j]) raised = true;
        if (line.offset[i] > line.midOffset[j]) lowered = true;
      } else if (line.farOffset[i] < line.midOffset[j]) {
        // Offsets in a vertical line grow leftwards from its right edge, so ending before the
        // neighbour's middle means lying on the right.
        right = true;
      }
    }
  }
  std::vector<int> classes;
  int divisor = 4;
  auto add = [&](const auto& list) { classes.insert(classes.end(), std::begin(list), std::end(list)); };
  std::vector<int> cls, dist;
  if (w < 8 && h < 8) {
    divisor = 16;
    if (raised)
      add(kT1);
    else if (right)
      add(kT2);
    else if (lowered)
      add(kT3);
    else
      add(kT4);
  } else if (!raised && !right) {
    if (lowered) {
      add(kK);
    } else {
      RECG_CANDIDATES rec = RequestRecord(line, i);
      // Without a position clue the recogniser proposes the classes itself, and its distances are
      // taken undivided. The clamp turns a negative result into no candidates.
      const int got = std::clamp(RVKX_JGLYPHB_SYMB_RECG(lib.features, short(w), short(h), &rec, lib.vertical ? 'V' : 'H'), 0, 10);
      for (int k = 0; k < got; ++k) cls.push_back(rec.cls[k]), dist.push_back(rec.dist[k]);
    }
  } else if (raised) {
    add(kR);
  } else {
    add(kT2);
    // A box that is not too small may also be a small kana. With a character size of 30 both ways
    // the bound is min(15, 12), so both sides must be at least 13.
    if (w > std::min(line.m.charAcross / 2, 12) && h > std::min(line.m.charAlong / 2, 12)) add(kSmall);
  }
  for (int c : classes) cls.push_back(c), dist.push_back(RVKX_JGLYPHB_GETDISTANCE(lib.features, c) / divisor);
  // Class -1 closes the list; Rescore stops at the same mark.
  cls.push_back(-1);
  dist.push_back(0);
  const int count = SortCandidates(cls.data(), dist.data(), kMaxCandidates);
  // Cleared first so that a shorter list leaves no candidates of the previous box behind.
  lib.cand.Clear();
  for (int k = 0; k < count; ++k) lib.cand.cls[k] = cls[k], lib.cand.dist[k] = dist[k];
  return count;
}

// Corrects classes and distances by box size and ink shape; a smaller distance is better. The
// rules run in order and later ones see a class changed by earlier ones, so reordering them
// changes results. The list is not sorted here: FinishBox does that afterwards.
void Rescore(int* cls, int* dist, const LineMetrics& v, const ShapeStats& st, int w, int h, bool vertical, bool L) {
  int n = 0;
  while (n < kMaxCandidates && cls[n] != -1) ++n;
  // Counts the entries from one index to another, both included, that meet a condition.
  auto rows = [&](const int* a, int from, int to, auto pred) {
    int m = 0;
    for (int k = from; k <= to; ++k) m += pred(a[k]) ? 1 : 0;
    return m;
  };
  for (int k = 0; k < n; ++k) {
    int& F = cls[k];
    int& d = dist[k];
    // The next candidate has not been rescored yet, so these are its incoming values. At the end
    // of the list N is -1, which matches no class.
    const int N = k + 1 < n ? cls[k + 1] : -1;
    const int dN = k + 1 < n ? dist[k + 1] : 0;
    if (Lead(F) == '1' && w >= h) d += 14;                                   // 1
    if (In(kSymbolSet, F) && h >= v.twoThirdsAcross) d += 14;               // 2
    // The small form is put just behind its full form: if the full form follows with distance 40,
    // the small one gets 41 and sorting reverses them. Rule 4 does the opposite when L is set.
    if (IsSmallKana(F) && !L) {                                             // 3
      if (N == F + 1)
        d = dN + 1;
      else if (F == 6523 && N == 6454)                                      // 3a
        d = dN + 1;
      else if (F == 6522 && (N == 6448 || N == 2866))                       // 3b
        F = 6448;
    }
    if (L && (IsFullKana(F) || F == 6454) &&                                // 4
        (N == F - 1 || (F == 6448 && N == 6522) || (F == 6454 && N == 6523)))
      d = dN + 1;
    if (F == 6569 && st.cornerInk > 1) F = 6568;                            // 5
    // Nearly all rows, at least 55 of 61, have at most one run.
    if (F == 6618 && st.rowRunHist[0] + st.rowRunHist[1] > 54) F = 6619;    // 5a
    if (F == 6531) d += 10;                                                 // 5b
    if (F == 6524 && L) d += 6;                                             // 5c
    if (vertical && F >= 6595 && F <= 6600) d += 15;                        // 6
    // Bin 0 holds the rows without ink, so this hits glyphs with 20 or more blank rows.
    if ((Lead(F) == 'i' || Lead(F) == 'j') && st.rowRunHist[0] > 19) d += 100;  // 7
    if (F == 6591 && st.rowRunHist[0] == 0) d += 10;                        // 8
    // For h = 20 the penalty is 40 from w = 20, 20 from 16, 10 from 10, and nothing below.
    if (F == 6594) d += w >= h ? 40 : w >= 4 * h / 5 ? 20 : w >= h / 2 ? 10 : 0;  // 8a
    if (F == 6524 && vertical) {                                            // 9
      if (h < v.twoThirdsAcross + 3) d += 10;
    } else if (F == 6681 && w < v.halfAcross && h < v.halfAcross) {         // 9a
      F = 6590;
    } else if (F == 6681 && rows(st.rowInk, 0, 63, [](int x) { return x > 50; }) < 50) {  // 9b
      d += 30;
    }
    if ((F == 6456 || F == 6506) && w < v.halfAlong && h < v.halfAcross) d += 20;  // 9c
    if (F == 6529) {                                                        // 9d
      // Looks for ink that comes within 7 cells of the right border near the top; blank rows hold
      // 63 and do not count.
      const int m = rows(st.rowRightEdge, 0, 10, [](int x) { return x < 8; });
      if (std::abs(h - w) < w / 3 && m == 0)
        d += 20;
      else if (4 * w < h)
        d += 30;
    }
    if (F == 6693 && vertical && 2 * w < h && w > 5) {                      // 10
      if (rows(st.colInk, 0, 63, [](int x) { return x > 50; }) < 30 && st.colRunHist[3] > 12) F = 6694;
    } else if (F == 6640 || F == 6641 || F == 6710 || F == 6711) {          // 10a
      if (!vertical) {
        const int s = st.rowRunHist[0] + st.rowRunHist[1];
        // Out of 61 rows, 56 or more with at most one run cost 50, and 46 to 55 cost 20.
        d += s >= 56 ? 50 : s >= 46 ? 20 : 0;
      } else if (st.colRunHist[0] + st.colRunHist[1] >= 46) {
        d += 20;
      }
    }
    if ((F == 6531 || F == 6533) && rows(st.rowInk, 30, 59, [](int x) { return x == 0; }) > 2 && N == 6593)
      d = dN + 10;                                                          // 10b
    if (F == 6620 && 3 * h < w && rows(st.colInk, 1, 62, [](int x) { return x == 0; }) < 5) {
      // Once the class is changed here, rules 10d to 10f are passed over.
      F = 6613;                                                             // 10c
    } else {
      if (F == 6620 && w < 2 * h) d += 50;                                  // 10d
      if ((F == 6565 || F == 6579 || F == 6568) && 3 * w < h && vertical) d += 30;  // 10e
      if ((F == 6624 || F == 6625) && (h > v.twoThirdsAcross || w > v.twoThirdsAcross)) d += 30;  // 10f
    }
    if (vertical && (F == 75 || F == 6613 || F == 6612) && rows(st.rowInk, 0, 62, [](int x) { return x > 50; }) < 10)
      d += 30;                                                              // 11
    // Rules 12 to 12h form a chain: when 12 applies the rest are skipped, and 12b likewise skips
    // 12c to 12h.
    if (F == 6365 && rows(st.rowRightEdge, 1, 24, [](int x) { return x > 20; }) < 5) {
      d += 20;                                                              // 12
    } else {
      if ((F == 6542 || F == 6571) && 2 * h < 3 * w) d += 30;               // 12a
      if (F == 6579 && std::abs(h - w) < 5 && 3 * v.charAcross < 4 * h) {
        d += 50;                                                            // 12b
      } else {
        if ((F == 75 || F == 6613 || F == 6612) && 2 * w < 3 * h) d += 30;  // 12c
        if (F == 6607 && ((2 * h <= v.charAcross && 2 * w <= v.charAlong) || w > h + 5)) d += 30;  // 12d
        if (F == 6577 && 3 * h > 2 * v.charAcross && 3 * w > 2 * v.charAlong) d += 20;  // 12e
        if (F == 6483 && std::abs(w - h) < 4) d += 20;                      // 12f
        if (F == 6511 && st.rowRunHist[3] > 15) d += 20;                    // 12g
        if ((F == 6456 || F == 6507 || F == 6506) && rows(st.rowRuns, 50, 62, [](int x) { return x == 2; }) > 8)
          d += 40;                                                          // 12h
      }
    }
    if (!vertical && F == 6565 &&                                            // 13
        (st.rowRunHist[2] > 40 || rows(st.rowLeftEdge, 0, 62, [](int x) { return x < 10; }) > 50))
      d = dN + 1;
    if (!vertical && (F == 6565 || F == 6578 || F == 6543 || F == 6525 || F == 6569) && st.rowRunHist[2] > 50)
      d += 30;                                                              // 13a
    if (!vertical && F == 6638 && st.rowRunHist[2] > 50) {
      F = 6640;                                                             // 13b
      // Goes straight to the next candidate, so rules 14 to 17 do not touch the new class.
      continue;
    }
    if (F == 6481 && rows(st.rowLeftEdge, 0, 11, [](int x) { return x < 32; }) < 3 && st.colRunHist[3] == 0)
      F = 6502;                                                             // 14
    if (F == 1438 && st.colRunHist[0] + st.colRunHist[1] + st.colRunHist[2] > 50) d += 20;  // 14a
    if (F == 2985) {                                                        // 14b
      // Counts the well-filled bins of both histograms; many of them mean that the number of
      // strokes varies much from line to line.
      const int busy = rows(st.rowRunHist, 0, 15, [](int x) { return x > 2; }) +
                       rows(st.colRunHist, 0, 15, [](int x) { return x > 2; });
      d += (5 * h < w || busy > 15) ? 40 : 10;
    }
    if ((F == 6622 || F == 6623) && 2 * h < w) d += 50;                     // 14c
    if (vertical && F == 6621) F = 6591;                                    // 15
    if (vertical && F == 6618) {
      F = 6649;                                                             // 15a
    } else if ((F == 6580 || F == 6554) && rows(st.rowLeftEdge, 30, 61, [](int x) { return x > 20; }) > 10) {
      d += 15;                                                              // 16
    }
    if (!vertical && F == 6614 && w < h) d += 20;                           // 17
  }
  // Letters whose two cases share one shape: the box height decides.
  static constexpr int kCasePairs[][2] = {{6536, 6562}, {6548, 6574}, {6552, 6578}, {6555, 6581},
                                          {6556, 6582}, {6557, 6583}, {6559, 6585}};
  if (n > 0)
    for (const auto& p : kCasePairs)
      if (cls[0] == p[0] || cls[0] == p[1]) {
        // With twoThirdsAcross at 24, a height of 27 or more selects the first id of the pair.
        // Only entry 0 is changed, as the list stands before the caller sorts it again.
        cls[0] = h >= v.twoThirdsAcross + 3 ? p[0] : p[1];
        break;
      }
}

}  // namespace jglyphset
