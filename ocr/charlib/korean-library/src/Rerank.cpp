// The second stage's re-ranking of one box's candidates: the jamo stroke checks for Hangul,
// size and profile rules for marks, Latin letters and digits, and the letter case by height.
#include <algorithm>

#include "ClassSets.h"
#include "Recognition.h"
#include "charlib/korean_classes.h"

namespace kglyphset {

// Either member of a pair goes in and the height alone decides which comes out. With
// twoThirdsAcross at 20, a height of 22 gives the second member and 23 gives the first; classes
// outside the table pass through unchanged.
int FixLetterCase(int cls, const LineMetrics& m, int W, int H) {
  static_cast<void>(W);  // the case follows the height alone
  static const int kPairs[][2] = {{7250, 7276}, {7262, 7288}, {7266, 7292}, {7269, 7295},
                                  {7270, 7296}, {7271, 7297}, {7273, 7299}};
  for (const auto& p : kPairs)
    if (cls == p[0] || cls == p[1]) return H < m.twoThirdsAcross + 3 ? p[1] : p[0];
  return cls;
}

// Works in place on two parallel arrays, with up to ten candidates ended by class -1. Each pass
// changes a local class c through an ordered chain of rules and stores it only at its end, so
// later candidates see the finished earlier ones. Distances are raised or lowered where they stand
// and the list is not sorted again here.
void RerankCandidates(RecogCall& call, std::int32_t* classes, std::int32_t* distances, const LineMetrics& m,
                      const GlyphFeatures& glyph, int w, int h) {
  if (classes[0] >= 0 && classes[0] < charlib::kKoreanHangulCount) {
    // The stroke check gets its own copy, so nothing it does to the features can reach the
    // profiles that the rules below read.
    GlyphFeatures copy = glyph;
    CheckJamoStrokes(call, classes, distances, copy);
  }
  const bool vertical = call.lineVertical;
  // W is the extent held against the along-line metrics and H the one held against the across-line
  // metrics, hence the exchange for vertical lines. The glyph profiles are not exchanged with
  // them.
  const int W = vertical ? h : w, H = vertical ? w : h;
  // The bonus leaves the positions alone: distances 60 and 70 become 60 and 50 with the same class
  // still first.
  if (classes[0] > 2350 && classes[1] >= 0 && classes[1] < charlib::kKoreanHangulCount && classes[0] != -1)
    distances[1] -= 20;

  const auto& rh = glyph.rowRunHist;
  const auto& ch = glyph.colRunHist;
  const auto& rowInk = glyph.rowInk;
  auto rows = [&](int a, int b, auto&& p) {
    int n = 0;
    for (int r = a; r <= b; ++r) n += p(r) ? 1 : 0;
    return n;
  };
  auto inkSum = [&](int a, int b) {
    long s = 0;
    for (int r = a; r <= b; ++r) s += rowInk[r];
    return s;
  };
  auto is = [](int c, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), c) != set.end(); };
  // Exchange at position 0: the first of positions 1..8 whose class passes `want` changes
  // places with position 0 (distances stay); true when one was found.
  auto exchange = [&](auto&& want) {
    for (int j = 1; j <= 8 && classes[j] != -1; ++j)
      if (want(classes[j])) {
        std::swap(classes[0], classes[j]);
        // The distance belongs to the position, not to the class moved into it. A value of 120
        // drops to 40, while 30 or 1000 stays as it is.
        if (distances[0] >= 41 && distances[0] <= 999) distances[0] = 40;
        return true;
      }
    return false;
  };
  // Both bands hold 23 rows, so the difference compares ink directly; it is positive for a glyph
  // heavier above the middle.
  const long upperMinusLower = inkSum(9, 31) - inkSum(32, 54);
  const int twoRun = vertical ? ch[2] : rh[2];

  for (int i = 0; i < 10 && classes[i] != -1; ++i) {
    int c = classes[i];
    auto D = [&]() -> std::int32_t& { return distances[i]; };
    // Once set, the remaining rules are passed over, SyllableShapeRules included, but c is still
    // stored.
    bool done = false;
    if (c == 7239 && W >= H) D() += 14;
    if (InSmallMarkSet(c) && H >= m.twoThirdsAcross) D() += 14;
    // This must come before the next test: a 7283 renamed here goes on through the rules as 7282.
    if (c == 7283 && glyph.cornerInk >= 2) c = 7282;
    if ((c == 7282 || c == 7283) && rh[0] >= 20) D() += 100;
    if (c == 7305 && rh[0] == 0) D() += 10;
    if (c == 7308) {
      // The three steps add up: a square box pays 10 + 10 + 20 = 40, one half as wide as high pays
      // only the first 10.
      if (2 * W >= H) D() += 10;
      if (5 * W >= 4 * H) D() += 10;
      if (W >= H) D() += 20;
    }
    if (c >= 7407 && c <= 7427 && !vertical) D() += 40;
    if (InQuoteDotSet(c) && (H > m.halfAcross || W > m.halfAlong)) D() += 65;
    if (is(c, {7315, 7359, 7326, 7327, 7328, 7476, 5618}) && W < m.halfAlong) D() += 30;
    if (c == 7238 && vertical && H < m.twoThirdsAcross + 3) {
      D() += 10;
    } else {
      // The next rule can undo this one. With halfAcross 15 and charAcross 30, a 12 by 12 box goes
      // from 7316 to 7303 and on to 7395, while a 9 by 9 box stays 7303.
      if ((c == 7395 || c == 7316) && W < m.halfAcross && H < m.halfAcross) c = 7303;
      if (is(c, {7303, 7304, 7327, 7333}) && W > m.charAcross / 3 && H > m.charAcross / 3) c = 7395;
    }
    bool rule12 = false;
    if (i <= 2 && is(c, {7304, 7303, 7393, 7390}) && rh[2] > 2 && ch[2] > 2) c = 7301, rule12 = true;
    if (c == 7395 && !rule12 && rows(0, 63, [&](int r) { return rowInk[r] > 50; }) < 50) D() += 30;
    bool skip20to22 = false;
    if (i == 0 && (c == 7357 || c == 7345) && rows(0, 4, [&](int r) { return rowInk[r] > 50; }) <= 1) {
      c = 7353;
      skip20to22 = true;
    } else {
      if (i == 0 && (c == 7246 || c == 7249) && rows(20, 43, [&](int r) { return glyph.rowRuns[r] == 1; }) > 15)
        D() += 20;
      if (i == 0 && (c == 7337 || c == 7302) && H > m.halfAcross && D() < 170) {
        // c may have been renamed since it was read, and exchange moves what the array holds, so
        // it is stored first and read back after a success.
        classes[0] = c;
        if (exchange([](int x) { return x == 7341; })) c = classes[0];
      }
      bool rule16 = false;
      if (c == 7332 && H < m.halfAcross) c = 7338, rule16 = true;
      bool skip18 = false;
      if (!rule16 && (c == 7245 || c == 7247)) {
        // Three to nine blank rows in the band count as a gap; with two or ten the class goes on
        // to the next rule.
        const int empty = rows(30, 59, [&](int r) { return rowInk[r] == 0; });
        if (empty >= 3 && empty <= 9) c = 7307, skip18 = true;
      }
      if (!skip18 && c == 7245 && rows(0, 19, [&](int r) { return rowInk[r] > 20; }) < 5) c = 7349;
      if (i == 0 && c == 7283 && rows(0, 19, [&](int r) { return rowInk[r] == 0; }) < 3) {
        classes[0] = c;
        const bool tall = H > m.halfAcross;
        if (exchange([&](int x) { return ((x == 7349 || x == 7341) && tall) || x == 7302 || x == 7393; }))
          c = classes[0];
        else
          skip20to22 = true;
      }
    }
    if (!skip20to22) {
      if (c == 7393 && rows(20, 39, [&](int r) { return rowInk[r] > 30; }) < 5) c = 7349;
      bool fKept = false;
      if (i == 0 && c == 7279) {
        int steps = 0;
        // Counts the abrupt changes of ink between neighbouring rows at the top of the glyph. Only
        // with fewer than two is an exchange tried; otherwise, or when no partner is found, the
        // class is kept and marked by fKept.
        for (int r = 0; r <= 18; ++r) steps += std::abs(rowInk[r + 1] - rowInk[r]) > 10;
        classes[0] = c;
        if (steps < 2 && exchange([](int x) { return x == 7348 || x == 7340; })) c = classes[0];
        else fKept = true;
      }
      bool from22a = fKept, skip22 = false;
      if (!fKept) {
        if (c == 7406) D() += 10;
        if (c == 7334 && 3 * H < W && rows(1, 62, [&](int x) { return glyph.colInk[x] == 0; }) < 5) c = 7327;
        if (i == 0 && is(c, {7327, 7326, 7328}) && 2 * H < W && ch[2] > 40) {
          c = 7363;
          // The distance is set, not adjusted, so this can raise a value below 40 as well as lower
          // a larger one.
          D() = 40;
          skip22 = true;
        } else if (c == 7334) {
          if (W < 2 * H) D() += 50;
          skip22 = true;
        }
        from22a = c == 7279 || c == 7293 || c == 7282;
      }
      if (!skip22) {
        if (from22a && 3 * W < H && vertical) D() += 30;
        if ((c == 7338 || c == 7339) && (H > m.twoThirdsAcross || W > m.twoThirdsAcross)) D() += 30;
        if ((c == 7256 || c == 7285) && 2 * H < 3 * W) D() += 30;
        if (c == 7293 && std::abs(H - W) < 5 && 4 * H > 3 * m.charAcross) D() += 50;
        if (c == 7321 && ((2 * H <= m.charAcross && 2 * W <= m.charAlong) || H + 5 < W)) D() += 30;
        if (c == 7291 && 3 * H > 2 * m.charAcross && 3 * W > 2 * m.charAlong) D() += 20;
      }
    }
    if (!vertical && rh[2] > 50 && is(c, {7292, 7257, 7279, 7239, 7283, 7285})) D() += 30;
    if (c == 7352 && !vertical && rh[2] > 50) c = 7354;
    if ((c == 7374 || c == 7311) && vertical && W > m.halfAlong) c = 7329;
    bool rule26 = false;
    if (i <= 2 && c == 7301 && H < m.halfAcross && W < m.halfAlong && rh[2] < 10) c = 7302, rule26 = true;
    if (((c == 7301 && !rule26) || c == 7310 || c == 7373) && W > m.halfAlong) D() += 20;
    const bool rule27 = i <= 1 && (is(c, {7303, 7304, 7310, 7301, 7300, 7312, 7317, 7318}) ||
                                   ((c == 7327 || c == 7326) && W < m.halfAlong) ||
                                   (c == 7328 && (classes[1] == 7302 || W < m.halfAlong)));
    // A difference of 400 gives 7302 and -400 gives 7336; anything within 350 either way keeps the
    // class. The 30 is taken off only from a distance above 30, so the result stays positive.
    if (rule27 && (upperMinusLower > 350 || upperMinusLower < -350)) {
      c = upperMinusLower > 350 ? 7302 : 7336;
      if (D() > 30) D() -= 30;
    }
    if (!rule27 && i == 0 && (c == 7302 || c == 7337) && upperMinusLower < 100 && ch[2] < 5) {
      c = 7303;
      if (D() > 20) D() -= 20;
      done = true;
    }
    if (!done && i <= 2 && is(c, {7312, 7317, 7318}) && inkSum(32, 59) - inkSum(5, 31) > 350) D() += 20;
    if (!done && i == 0 && c == 7342) {
      if (rows(1, 5, [&](int r) { return rowInk[r] > 50; }) > 2) D() += 50;
      done = true;
    }
    if (!done) {
      if (is(c, {7399, 7395, 7390, 7325, 7478, 7393, 7450, 7444, 4975, 7372})) D() += 20;
      if (is(c, {7373, 7301, 7310}) && H > m.charAcross / 2) c = 7288;
      if (c == 7470) D() += 30;
    }
    if (!done && i == 0) {
      auto among = [&](std::initializer_list<int> set) {
        // Looks only at the next four candidates, so a switch to the look-alike needs support from
        // close behind as well as from the run histogram.
        for (int j = 1; j <= 4 && classes[j] != -1; ++j)
          if (is(classes[j], set)) return true;
        return false;
      };
      if (c == 7343) {
        if (inkSum(1, 9) - inkSum(54, 62) < -100) {
          c = 7353;
          if (rh[2] > 30) D() += 35;
        }
        done = true;
      } else if (is(c, {7419, 7366, 7349, 7411, 7341}) && twoRun > 5 && among({7421, 7351})) {
        c = 7421;
        done = true;
      } else if (is(c, {7418, 7365, 7348, 7410, 7340}) && twoRun > 1 && among({7420, 7350})) {
        c = 7420;
        done = true;
      } else if (c == 7355) {
        if (rh[2] < 5) D() += 20;
        done = true;
      } else if (c == 7353) {
        if (rh[2] > 30) D() += 35;
        done = true;
      } else if (is(c, {7312, 7317, 7318, 7321})) {
        D() += 20;
      }
    }
    // c goes by reference, so a new class reaches classes[i] on the next line; the arrays go along
    // because some rules also write to neighbouring candidates.
    if (!done) SyllableShapeRules(i, c, classes, distances, glyph);
    classes[i] = c;
  }
  // Done after the loop because the pass for candidate 1 can still replace the class at position
  // 0.
  classes[0] = FixLetterCase(classes[0], m, W, H);
}

}  // namespace kglyphset
