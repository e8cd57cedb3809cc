// Shape rules for Hangul syllables the classifier confuses (제/졔, 러/저, 범/법, 말/만, 밭/갇 ...):
// each rule looks at the profiles of the box's 64 x 64 glyph and penalises the candidate,
// turns it into its look-alike or changes a neighbouring candidate.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "Recognition.h"

namespace kglyphset {
namespace {

using Pred = std::function<bool(int)>;

// Scanning helpers over the 64-entry row and column profiles. A walk returns the first index where
// its condition fails, or the bound if it never does, so callers chain walks to step over one band
// after another.
struct Profiles {
  const GlyphFeatures& g;
  // Walks stop at 0 and 63 (or the bound given).
  static int Left(int k, const Pred& p, int bound = 0) {
    // Callers pass values such as x + 1, which can be 64; clamping keeps the condition within the
    // profile.
    int i = std::clamp(k, 0, 63);
    while (i > bound && p(i)) --i;
    return i;
  }
  static int Right(int k, const Pred& p, int bound = 63) {
    int i = std::clamp(k, 0, 63);
    while (i < bound && p(i)) ++i;
    return i;
  }
  static int Count(int a, int b, const Pred& p) {
    int n = 0;
    // Both ends are inclusive and clipped to the profile, so ranges such as r - 6 to r are allowed
    // near the edge, and a reversed range counts 0.
    for (int i = std::max(a, 0); i <= std::min(b, 63); ++i) n += p(i) ? 1 : 0;
    return n;
  }
  // A neighbour beyond either end reads as 0, which lets rules look at x - 1 or r + 1 without a
  // test.
  int At(const std::int32_t* f, int i) const { return i >= 0 && i < 64 ? f[i] : 0; }
};

bool Is(int c, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), c) != set.end(); }

}  // namespace

// Runs the rules in order on class c at position i, the first few positions getting most of them.
// A rule that renames c decides which later ones apply: 541 turned into 542 no longer meets the
// later rule for 541. Penalties add up when several rules match. A true result marks an early end,
// and the stored classes[i] is left for the caller to update from c.
bool SyllableShapeRules(int i, int& c, std::int32_t* classes, std::int32_t* distances, const GlyphFeatures& g) {
  const Profiles P{g};
  std::int32_t& d = distances[i];
  const auto& rowInk = g.rowInk;
  const auto& colInk = g.colInk;
  const auto& rowRuns = g.rowRuns;
  const auto& colRuns = g.colRuns;
  const auto& colTop = g.colFirstTop;
  const auto& colBottom = g.colFirstBottom;
  const auto& rowStart = g.rowFirstStart;
  const auto& rh = g.rowRunHist;
  const auto& ch = g.colRunHist;
  auto at = [&](const std::int32_t* f, int k) { return P.At(f, k); };

  // 1.
  if (c == 2342 && i <= 1) {
    // As first candidate the class plants 2208 behind itself; as second it puts 2208 in first
    // place, but only if its own distance is the smaller. No distance changes either way.
    if (i == 0 && classes[1] != -1) classes[1] = 2208;
    if (i == 1 && distances[1] < distances[0]) classes[0] = 2208;
    return true;
  }
  // 2 - 4.
  if (Is(c, {1155, 1256, 1144, 1104, 1118, 1173, 1166}) && P.Count(0, 14, [&](int x) { return colRuns[x] == 2; }) > 5) d += 20;
  if (c == 1618) {
    // x is where the columns starting near the top end, coming from the right, and y where the
    // thin ones among them end. With n = 6 columns between, up to four having more than two runs
    // turn the class into 1603, five leave it. The next rule for 1603 can then still add 20.
    const int x = P.Left(63, [&](int k) { return colTop[k] < 10; });
    const int y = P.Right(x + 1, [&](int k) { return colTop[k] < 10 && colInk[k] < 30; });
    const int n = y - x;
    if (n > 3 && P.Count(x + 1, y, [&](int k) { return colRuns[k] > 2; }) < n - 1) c = 1603;
  }
  if (c == 51 && rh[4] > 5) d += 20;
  // Candidates from the sixth on get only the rules above.
  if (i >= 5) return false;
  // 5 - 7.
  if (c == 1603 && i <= 1 && P.Count(33, 60, [&](int r) { return rowRuns[r] > 3; }) < 5) d += 20;
  if (Is(c, {1617, 1600}) && i <= 2 && P.Count(23, 35, [&](int r) { return rowRuns[r] == 3; }) < 5) d += 20;
  if (c == 46 && i <= 2 && P.Count(23, 35, [&](int r) { return rowRuns[r] == 3; }) > 5) d += 20;
  // 8.
  if (c == 1355 && i <= 2) {
    int x = 63;
    while (x >= 1 && colInk[x] <= 0) --x;
    // The rightmost inked column starts in the low part of the glyph. The distance is set to 20,
    // whatever it was before.
    if (x >= 1 && colTop[x] > 45) c = 1549, d = 20;
  }
  // 9.
  if (c == 2336 && i <= 2) {
    // Steps over the columns before the first with five runs, then over the five-run band and the
    // three-run band behind it. Five runs again before column 50 mean a 5-3-5 pattern, which costs
    // 20.
    int x = P.Right(0, [&](int k) { return colRuns[k] != 5; });
    x = P.Right(x, [&](int k) { return colRuns[k] == 5; });
    x = P.Right(x, [&](int k) { return colRuns[k] == 3; });
    if (x < 50 && colRuns[x] == 5) d += 20;
  }
  // 10 - 16.
  if (c == 1014 && i <= 2 && P.Count(33, 49, [&](int r) { return rowInk[r] == 0; }) < 2) d += 20;
  if (c == 548 && i <= 1) {
    // r is the lowest two-run row from row 60 upward; more than five single-run rows between row
    // 15 and r are needed to avoid the penalty.
    const int r = P.Left(60, [&](int k) { return rowRuns[k] != 2; });
    if (r > 15 && P.Count(15, r - 1, [&](int k) { return rowRuns[k] == 1; }) <= 5) d += 20;
  }
  if (c == 152 && i <= 2 && P.Count(15, 39, [&](int r) { return rowInk[r] == 0; }) < 3) d += 30;
  if (c == 151 && i <= 2 && ch[5] > 8) d += 20;
  if (c == 541 && i <= 2 && ch[6] > 5) c = 542;
  if (c == 1947 && i <= 2 && ch[4] < 5) d += 20;
  if (Is(c, {1945, 1937}) && i <= 1 && ch[3] < 10) d += 20;
  // 17.
  if (Is(c, {672, 1593}) && i <= 2) {
    int x = P.Left(63, [&](int k) { return colInk[k] < 40; });
    if (x > 0) x = P.Left(x, [&](int k) { return !(colTop[k] < 10 && colInk[k] < 40 && colRuns[k] > 1); });
    // The walk ends one column before the band, so adding 1 makes s its first column. With m = 10
    // columns the penalty needs nine or ten of them to have more than two runs.
    const int s = P.Left(x, [&](int k) { return colTop[k] < 10; }) + 1;
    const int m = x - s + 1;
    if (P.Count(s, x, [&](int k) { return colRuns[k] > 2; }) > m - 2) d += 20;
  }
  // 18, 19.
  if (c == 291 && i <= 1 && ch[2] > 15) d += 20;
  if (c == 140 && i <= 2 && ch[4] + ch[5] > 10) d += 20;
  // 20.
  if (c == 1107 && i <= 2) {
    int x = 63;
    while (x >= 1 && colBottom[x] <= 0) --x;
    // The first other class in the list takes over this position and its own entry drops to
    // distance 20. That class then stands in both places.
    if (x >= 1 && colTop[x] > 40)
      for (int j = 0; j <= 8 && classes[j] != -1; ++j)
        if (classes[j] != 1107) {
          c = classes[j];
          distances[j] = 20;
          break;
        }
  }
  // 21.
  if (c == 308 && i <= 2) {
    // Passes the light columns and then the heavy ones from column 5 on. If the heavy part ends in
    // the left half and more than 10 of the next 25 columns have several runs, the look-alike is
    // chosen.
    int x = P.Right(5, [&](int k) { return colInk[k] <= 15; });
    x = P.Right(x, [&](int k) { return colInk[k] > 15; });
    if (x < 32 && P.Count(x, x + 24, [&](int k) { return colRuns[k] > 1; }) > 10) c = 450;
  }
  // 22.
  if (Is(c, {541, 886, 758}) && i <= 2 && ch[7] > 5) c = 757, d -= 20;
  // 23, 24.
  auto lowBand = [&](int& r, int& t) {
    // Coming from the bottom, skips the light rows and the heavy band, leaving r just above it,
    // then climbs to t over rows that still hold ink. Rows t to r - 1 are thus the part resting on
    // the heavy band.
    r = P.Left(63, [&](int k) { return rowInk[k] < 30; });
    r = P.Left(r, [&](int k) { return rowInk[k] > 30; });
    t = P.Left(r, [&](int k) { return rowInk[k] > 1; });
  };
  if (Is(c, {1539, 763})) {
    int r, t;
    lowBand(r, t);
    // Here a single row starting right of column 35 counts against the class. The rule for class 4
    // is the reverse: it pays when fewer than two rows do so or when there is no such part at all.
    if (t < r && P.Count(t, r - 1, [&](int k) { return rowStart[k] > 35; }) >= 1) d += 20;
  }
  if (c == 4 && i <= 1) {
    int r, t;
    lowBand(r, t);
    if (!(t < r && P.Count(t, r - 1, [&](int k) { return rowStart[k] > 35; }) > 1)) d += 20;
  }
  // 25.
  if (Is(c, {1512, 140, 1513, 1543}) && i <= 2) {
    int x = P.Left(63, [&](int k) { return colInk[k] < 15; });
    if (x > 0) x = P.Left(x, [&](int k) { return colTop[k] <= 15; });
    // Class 1513 is measured with stricter limits, both for the ink that ends the band and for the
    // number of runs.
    const int T = c == 1513 ? 30 : 20;
    const int s = P.Left(x, [&](int k) { return colInk[k] < T; }) + 1;
    const int k = P.Count(s, x - 1, [&](int q) { return colRuns[q] > (c == 1513 ? 4 : 2); });
    if (k > (x - s) - 2) d += 20;
  }
  // 26.
  if (Is(c, {1495, 2299, 1856}) && i <= 1) {
    int x = P.Left(63, [&](int k) { return colInk[k] < 30; });
    x = P.Left(x, [&](int k) { return colInk[k] > 30; });
    const int s = P.Left(x, [&](int k) { return colTop[k] < 10; });
    // The limit never falls below 2, so a narrow band is not judged on one or two columns. With x
    // = 40 and s = 30 it is 8, and nine columns are needed.
    if (P.Count(s, x - 1, [&](int k) { return colRuns[k] < 3; }) > std::max(x - s - 2, 2)) d += 25;
  }
  // 27, 28.
  if (c == 860 && i <= 2 && ch[6] > 2) d += 20;
  if (c == 886 && i <= 2) {
    int empty = 0;
    // Climbs from row 40 until a heavy row and counts the blank rows passed; fewer than two mean
    // no clear gap.
    for (int r = 40; r >= 1 && rowInk[r] <= 50; --r) empty += rowInk[r] == 0;
    if (empty < 2) d += 20;
  }
  // 29, 30.
  auto topBand = [&] {
    // Returns the row just past the first group of rows with two or more runs, so the result tells
    // how far down that group reaches.
    int r = P.Right(0, [&](int k) { return rowRuns[k] < 2; });
    return P.Right(r, [&](int k) { return rowRuns[k] > 1; });
  };
  if (Is(c, {1600, 1561}) && i <= 2) {
    const int r = topBand();
    if (r < 15 && at(rowRuns, r + 1) == 1) d += 20;
  }
  if (Is(c, {1812, 1806, 1808, 1880, 1805}) && i <= 3 && topBand() > 25) d += 20;
  // 31.
  if (Is(c, {1612, 1822}) && i <= 1) {
    int x = P.Left(63, [&](int k) { return colInk[k] < 15 || colTop[k] > 15; });
    if (x > 0) x = P.Left(x, [&](int k) { return colTop[k] < 15 && colInk[k] >= 40; });
    int s = x, k;
    // The stop column may start high or low in the glyph, and the band to its left is followed on
    // the same side. High columns must have more than three runs, low ones more than two. Over ten
    // columns, fewer than eight such columns cost 25.
    if (colTop[x] < 15) {
      while (s > 0 && colTop[s - 1] < 15) --s;
      k = P.Count(s, x - 1, [&](int q) { return colRuns[q] > 3; });
    } else {
      while (s > 0 && colTop[s - 1] >= 15) --s;
      k = P.Count(s, x - 1, [&](int q) { return colRuns[q] > 2; });
    }
    if (k < (x - s) - 2) d += 25;
  }
  // 32, 49.
  auto rightStem = [&](int runs) {
    // Steps over the heavy column group nearest the right edge and measures the band left of it
    // that starts near the top. True means that too few of its columns have more than the given
    // number of runs.
    int x = P.Left(60, [&](int k) { return colInk[k] < 40; });
    x = P.Left(x, [&](int k) { return colInk[k] > 40; });
    const int s = P.Left(x, [&](int k) { return colTop[k] < 10; });
    return P.Count(s, x - 1, [&](int k) { return colRuns[k] > runs; }) < std::max(x - s - 2, 2);
  };
  if (c == 1167 && i <= 2 && rightStem(5)) d += 20;
  // 33.
  if (c == 931 && i <= 2) {
    // r is the lowest row with several runs, or 0 if there is none. At least three of the seven
    // rows ending there must be heavy.
    int r = 63;
    while (r >= 1 && rowRuns[r] <= 1) --r;
    if (r < 1) r = 0;
    if (!(P.Count(r - 6, r, [&](int k) { return rowInk[k] > 30; }) > 2)) d += 20;
  }
  // 34, 35.
  if (c == 500 && i <= 2 && ch[6] > 3) d += 20;
  if (c == 1480 && i <= 3) {
    int r = P.Right(0, [&](int k) { return rowRuns[k] != 2; });
    r = P.Right(r, [&](int k) { return rowRuns[k] == 2; });
    // Row r has just left the first two-run band, so the penalty is avoided only if two-run rows
    // soon come back.
    if (!(P.Count(r, r + 4, [&](int k) { return rowRuns[k] == 2; }) > 2)) d += 20;
  }
  // 36, 37.
  auto sixRuns = [&] {
    // Steps over the first six-run band and then over a five-run band directly behind it,
    // returning the column after both.
    int x = P.Right(0, [&](int k) { return colRuns[k] != 6; });
    x = P.Right(x, [&](int k) { return colRuns[k] == 6; });
    return P.Right(x, [&](int k) { return colRuns[k] == 5; });
  };
  if (c == 1530 && i <= 2) {
    const int x = sixRuns();
    if (colRuns[x] == 6 && colInk[x] <= at(colInk, x - 1)) d += 20;
  }
  if (c == 1444 && i <= 1) {
    const int x = sixRuns();
    int r = P.Right(0, [&](int k) { return rowRuns[k] != 2; });
    r = P.Right(r, [&](int k) { return rowRuns[k] == 2; });
    r = P.Right(r, [&](int k) { return rowRuns[k] < 2 && rowInk[k] < 25; });
    // All three conditions must hold to escape the penalty; failing one is enough.
    if (!(colRuns[x] >= 6 && r <= 32 && at(rowInk, r - 2) >= 6)) d += 20;
  }
  // 38 - 40.
  if (c == 1488 && P.Count(34, 39, [&](int r) { return rowInk[r] == 0; }) > 0) d += 20;
  if (Is(c, {1456, 775}) && i <= 2) {
    // Starts from the right and stops at the first column that has two runs or starts in the upper
    // part. More than 20 ink there selects the look-alike, and a 775 renamed to 891 also escapes
    // the later rule for 775.
    const int x = P.Left(62, [&](int k) { return colRuns[k] != 2 && colTop[k] > 35; });
    if (colInk[x] > 20) c = c == 1456 ? 1497 : 891;
  }
  // 41.
  if (Is(c, {2336, 1542}) && i <= 2) {
    int r = P.Left(63, [&](int k) { return rowRuns[k] != 2; });
    r = P.Left(r, [&](int k) { return rowStart[k] < 20; });
    // t climbs past the rows whose left edge lies within one column of row r. The penalty needs at
    // least two rows in line and no jump of four or more columns to the right in the row above
    // them.
    int t = r - 1;
    while (t >= 0 && std::abs(rowStart[t] - rowStart[r]) < 2) --t;
    if (t >= 0 && rowStart[t] < at(rowStart, t + 1) + 4 && r - t > 1) d += 20;
  }
  // 42, 43.
  if ((c == 1469 || c == 1542) && i <= 2) {
    int r = 15;
    while (r < 64 && !(r > 20 && rowStart[r] < 6)) ++r;
    const int k = P.Count(23, r - 1, [&](int q) { return rowStart[q] > 40; });
    if (c == 1469 && r > 34 && k >= 2) d += 35;
    if (c == 1542 && r > 34 && k < 2) d += 45;
  }
  // 44 - 50.
  if (c == 522 && i <= 2) {
    // r is the lowest row, from row 62 upward, that starts within the first eleven columns; at
    // least half of the ten rows from there down must be nearly blank.
    const int r = P.Left(62, [&](int k) { return rowStart[k] > 10; });
    if (!(P.Count(r, r + 9, [&](int k) { return rowInk[k] < 10; }) >= 5)) d += 20;
  }
  if (c == 3335 && i <= 2 && ch[3] < 15) d += 30;
  if (c == 76 && i <= 2 && rh[3] > 12) d += 20;
  if (c == 112 && i <= 2 && rh[3] < 13) d += 20;
  if (c == 1548 && i <= 2 && P.Count(20, 43, [&](int r) { return rowRuns[r] == 0; }) < 2) d += 20;
  if (c == 1166 && i <= 2 && rightStem(3)) d += 20;
  if (c == 2053 && i <= 2 && ch[4] < 10) d += 30;
  // 51.
  if (Is(c, {459, 1127, 798, 1378}) && i <= 1) {
    // From the middle to the right, passes the light columns and a heavy group, then measures how
    // far columns with several runs continue. Fewer than five cost 20.
    int x = P.Right(32, [&](int k) { return colInk[k] < 40; });
    x = P.Right(x, [&](int k) { return colInk[k] > 40; });
    const int y = P.Right(x, [&](int k) { return colRuns[k] > 1; });
    if (y - x < 5) d += 20;
  }
  // 52 - 54: the bowl of ㅁ / ㅂ under the vowel.
  auto bowl = [&](bool& emptyStop) {
    emptyStop = false;
    int r = 53;
    // Looks upward for a single-run row right below a two-run row, the place where two strokes
    // close into one. A blank row ends the search early and is reported through emptyStop; without
    // any match the result is 1.
    while (r > 1 && !(rowRuns[r] == 1 && rowRuns[r - 1] == 2)) {
      --r;
      if (rowRuns[r] == 0) {
        emptyStop = true;
        break;
      }
    }
    return r;
  };
  auto riseTo = [&](int r, bool absolute) {
    // Climbs while the left edge moves by less than 6 columns per row, so r minus the result is
    // the height of an even edge. The signed form stops only where the row above starts further
    // left, the absolute form at a jump either way.
    int t = r;
    while (t > 1 && (absolute ? std::abs(rowStart[t] - rowStart[t - 1]) : rowStart[t] - rowStart[t - 1]) < 6) --t;
    return t;
  };
  if (Is(c, {937, 154}) && i <= 2) {
    int r = 53;
    while (r > 1 && !(rowRuns[r] == 1 && rowRuns[r - 1] == 2)) --r;
    // Pays for a long even edge, while the rule for 938 and 155 pays for a short one; a height of
    // exactly 5 costs neither.
    if (r > 30 && r - riseTo(r, false) > 5) d += 20;
  }
  if (Is(c, {938, 155}) && i <= 2) {
    bool emptyStop = false;
    const int r = bowl(emptyStop);
    if (emptyStop) d += 20;
    if (r > 20 && r - riseTo(r, false) < 5) d += 20;
  }
  if (Is(c, {1113, 300, 166, 651, 770}) && i <= 2) {
    int r = 53;
    while (r > 1 && !(rowRuns[r] == 1 && rowRuns[r - 1] == 2)) --r;
    // When no closing row exists r is 1 and the height is 0, so the penalty applies in that case
    // too.
    if (r - riseTo(r, true) < 5) d += 20;
  }
  // 55, 56.
  if (c == 549 && ch[3] > 10) d += 20;
  if (c == 710 && i <= 2 && rowStart[6] - rowStart[5] < 20) {
    // Looks for the first jump of the left edge by 20 or more columns to the right; finding none
    // before row 31 costs 20.
    int r = 6;
    while (r < 62 && rowStart[r + 1] - rowStart[r] < 20) ++r;
    if (r > 30) d += 20;
  }
  // 57, 58.
  if (Is(c, {778, 775, 906}) && i <= 2) {
    int r = 25;
    while (r > 1 && !(rowRuns[r] == 2 && rowRuns[r - 1] == 3)) --r;
    // Measures the rows with several runs directly above the point where three runs become two.
    // Class 906 needs at least five of them, the other two at most five.
    const int t = P.Left(r, [&](int k) { return rowRuns[k] > 1; });
    if (c != 906 && r - t > 5) d += 20;
    if (c == 906 && r - t < 5) d += 20;
  }
  // 59, 60.
  if (c == 902 && i <= 1) {
    int r = P.Left(32, [&](int k) { return rowRuns[k] > 2 && rowInk[k] < 30; });
    r = P.Left(r, [&](int k) { return rowRuns[k] == 2; });
    const int t = P.Left(r, [&](int k) { return rowRuns[k] > 2; });
    if (r - t < 3) d += 20;
  }
  if (Is(c, {773, 788}) && i <= 1) {
    int x0 = 0;
    while (x0 <= 31 && colInk[x0] <= 20) ++x0;
    if (x0 <= 31)
      for (int x = x0; x <= 31; ++x)
        if (colInk[x] < 20 && colTop[x] - colTop[x0] > 4) {
          d += 20;
          break;
        }
  }
  // 61 - 68.
  if (c == 856 && i <= 2) {
    int runs = 0;
    // Only the rows above the first heavy one are looked at; more than three with several runs
    // cost 20.
    for (int r = 0; r < 64 && rowInk[r] <= 35; ++r) runs += rowRuns[r] > 1;
    if (runs > 3) d += 20;
  }
  if (c == 560 && i <= 1 && P.Count(24, 49, [&](int x) { return colInk[x] == 0; }) > 3) d += 20;
  if (Is(c, {2039, 2028}) && i <= 1) {
    int x = P.Right(1, [&](int k) { return colInk[k] < 32; });
    x = P.Right(x, [&](int k) { return colInk[k] > 32; });
    if (!(P.Count(x, x + 4, [&](int k) { return colRuns[k] > 2; }) > 2)) d += 20;
  }
  if (Is(c, {916, 3}) && i <= 1) {
    int r = P.Left(63, [&](int k) { return rowInk[k] < 32; });
    r = P.Left(r, [&](int k) { return rowInk[k] > 32; });
    // r - t is the height of the light gap above the lowest heavy band. Class 916 pays above 10
    // and class 3 below 10, so a gap of 10 costs neither.
    const int t = P.Left(r, [&](int k) { return rowInk[k] < 32; });
    if (c == 916 && r - t > 10) d += 20;
    if (c == 3 && r - t < 10) d += 20;
  }
  if (c == 1532 && i <= 1 && ch[6] > 3) d += 20;
  if (c == 1140 && i <= 2) {
    int x = P.Left(63, [&](int k) { return colInk[k] < 40; });
    x = P.Left(x, [&](int k) { return colInk[k] > 40; });
    const int s = P.Left(x, [&](int k) { return colTop[k] < 15; });
    // A band of one or two columns is too narrow to judge and is left out.
    if (x - s > 2 && P.Count(s, x - 1, [&](int k) { return colRuns[k] < 2; }) > std::max(x - s - 2, 2)) d += 20;
  }
  if (c == 1989 && i <= 2 && ch[3] < 5) d += 20;
  // 69 - 71.
  if (Is(c, {600, 591}) && i == 0) {
    if (ch[4] < 3) d += 20;
    // These two classes end here as first candidate, whether or not the penalty was added.
    return true;
  }
  // The last two checks apply only to the first two candidates.
  if (i >= 2) return true;
  if (c == 1950 && ch[5] < 10) d += 20;
  if (c == 2209 && ch[5] < 5) d += 20;
  return false;
}

}  // namespace kglyphset
