// The second stage's re-ranking of one box's candidates: the jamo stroke checks for Hangul,
// size and profile rules for marks, Latin letters and digits, and the letter case by height.
#include <algorithm>

#include "ClassSets.h"
#include "Recognition.h"
#include "charlib/korean_classes.h"

namespace kglyphset {

int FixLetterCase(int cls, const LineMetrics& m, int W, int H) {
  static_cast<void>(W);  // the case follows the height alone
  static const int kPairs[][2] = {{7250, 7276}, {7262, 7288}, {7266, 7292}, {7269, 7295},
                                  {7270, 7296}, {7271, 7297}, {7273, 7299}};
  for (const auto& p : kPairs)
    if (cls == p[0] || cls == p[1]) return H < m.twoThirdsAcross + 3 ? p[1] : p[0];
  return cls;
}

void RerankCandidates(RecogCall& call, std::int32_t* classes, std::int32_t* distances, const LineMetrics& m,
                      const GlyphFeatures& glyph, int w, int h) {
  if (classes[0] >= 0 && classes[0] < charlib::kKoreanHangulCount) {
    GlyphFeatures copy = glyph;
    CheckJamoStrokes(call, classes, distances, copy);
  }
  const bool vertical = call.lineVertical;
  const int W = vertical ? h : w, H = vertical ? w : h;
  if (classes[0] > 2350 && classes[1] >= 0 && classes[1] < charlib::kKoreanHangulCount && classes[0] != -1)
    distances[1] -= 20;

  const auto& rowHist = glyph.rowRunHist;
  for (int i = 0; i < 10 && classes[i] != -1; ++i) {
    int c = classes[i];
    std::int32_t& d = distances[i];
    if (c == 7239 && W >= H) d += 14;
    if (InSmallMarkSet(c) && H >= m.twoThirdsAcross) d += 14;
    if (c == 7283 && glyph.cornerInk >= 2) c = 7282;
    if ((c == 7282 || c == 7283) && rowHist[0] >= 20) d += 100;
    if (c == 7305 && rowHist[0] == 0) d += 10;
    if (c == 7308) {
      if (2 * W >= H) d += 10;
      if (5 * W >= 4 * H) d += 10;
      if (W >= H) d += 20;
    }
    if (c >= 7407 && c <= 7427 && !vertical) d += 40;
    if (InQuoteDotSet(c) && (H > m.halfAcross || W > m.halfAlong)) d += 65;
    if ((c == 7315 || c == 7359 || c == 7326 || c == 7327 || c == 7328 || c == 7476 || c == 5618) && W < m.halfAlong)
      d += 30;
    if (c == 7238 && vertical && H < m.twoThirdsAcross + 3) d += 10;
    if (c == 7332 && H < m.halfAcross) c = 7338;
    // Marks and letters by their proportions.
    if ((c == 7338 || c == 7339) && (H > m.twoThirdsAcross || W > m.twoThirdsAcross)) d += 30;
    if ((c == 7256 || c == 7285) && 2 * H < 3 * W) d += 30;
    if (c == 7293 && std::abs(H - W) < 5 && 4 * H > 3 * m.charAcross) d += 50;
    if (c == 7321 && ((2 * H <= m.charAcross && 2 * W <= m.charAlong) || H + 5 < W)) d += 30;
    if (c == 7291 && 3 * H > 2 * m.charAcross && 3 * W > 2 * m.charAlong) d += 20;
    if (!vertical && rowHist[2] > 50 &&
        (c == 7292 || c == 7257 || c == 7279 || c == 7239 || c == 7283 || c == 7285))
      d += 30;
    if (c == 7352 && !vertical && rowHist[2] > 50) c = 7354;
    if ((c == 7374 || c == 7311) && vertical && W > m.halfAlong) c = 7329;
    if (c == 7399 || c == 7395 || c == 7390 || c == 7325 || c == 7478 || c == 7393 || c == 7450 || c == 7444 ||
        c == 4975 || c == 7372)
      d += 20;
    if ((c == 7373 || c == 7301 || c == 7310) && H > m.charAcross / 2) c = 7288;
    if (c == 7470) d += 30;
    SyllableShapeRules(i, c, classes, distances, glyph);
    classes[i] = c;
  }
  classes[0] = FixLetterCase(classes[0], m, W, H);
}

}  // namespace kglyphset
