// The check of a character leaving the commit window against its two neighbours and the line
// geometry: bars and ones, dots, quotes and commas by their height in the line, round letters,
// confusable pairs and a few syllables that depend on a neighbour.
#include <algorithm>
#include <cstdlib>

#include "ClassSets.h"
#include "Recognition.h"
#include "charlib/korean_classes.h"

namespace kglyphset {
namespace {

constexpr int kOne = 7239, kUpperI = 7256, kLowerL = 7285, kBar = 7333, kLowerI = 7282, kUpperJ = 7257;
constexpr int kDash = 7327, kEllipsis = 7334, kTwoDots = 7335, kMiddleDot = 7304, kFullStop = 7303;
constexpr int kComma = 7302, kBackquote = 7312, kIdeoComma = 7300, kIdeoStop = 7301, kRightQuote = 7337;
constexpr int kLeftQuote = 7336;

bool IsAny(int cls, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), cls) != set.end(); }
// The low byte of a class code is its first byte, so an ASCII letter shows here as itself and a
// two-byte character as 0x80 or more.
std::uint8_t Lead(int cls) { return static_cast<std::uint8_t>(charlib::KoreanClassCode(cls) & 0xFF); }
bool LeadUpper(int cls) { return Lead(cls) >= 'A' && Lead(cls) <= 'Z'; }
bool LeadLower(int cls) { return Lead(cls) >= 'a' && Lead(cls) <= 'z'; }
bool LeadLetter(int cls) { return LeadUpper(cls) || LeadLower(cls); }
bool Latin(int cls) { return cls >= 7248 && cls <= 7299; }
bool Digit(int cls) { return cls >= 7238 && cls <= 7247; }
bool TwoByte(int cls) { return Lead(cls) >= 0x80; }
bool Hangul(int cls) { return cls >= 0 && cls < charlib::kKoreanHangulCount; }
bool Brackets(int cls) { return IsAny(cls, {7356, 7426, 7357, 7427}); }
bool NineBars(int cls) {
  return IsAny(cls, {kBar, kUpperI, kOne, kLowerI, kLowerL, 7478, 7458}) || Brackets(cls);
}

// Reads a box in page terms. Along and across swap in a vertical line, and there topL is taken as
// the far edge, so Y steps back by across. With topL 100 and across 20, Y is 100 and Centre 110 in
// a horizontal line, but 80 and 90 in a vertical one.
struct Neighbour {
  const WindowSlot& s;
  bool vertical;
  int Cls() const { return s.sorted[0]; }
  int PageWidth() const { return vertical ? s.box.across : s.box.along; }
  int PageHeight() const { return vertical ? s.box.along : s.box.across; }
  int Y() const { return vertical ? s.box.topL - s.box.across : s.box.topL; }
  int Centre() const { return Y() + s.box.across / 2; }
  int Bottom() const { return s.box.topL + s.box.across; }
};

}  // namespace

// The three slots form a ring indexed by counter: the newest is the right neighbour and the one
// before it is judged. With counter 7, rs is slot 1, ms slot 0 and ls slot 2. The rules run in
// order and many return early, so moving one changes which later rules still see the character.
void ContextFix(RecogCall& call, int counter) {
  WindowSlot& ms = call.slot[(counter + 2) % 3];
  WindowSlot& ls = call.slot[(counter + 1) % 3];
  WindowSlot& rs = call.slot[counter % 3];
  if (ms.sorted[0] < 0) return;
  const bool vertical = call.lineVertical;
  const Neighbour M{ms, vertical}, L{ls, vertical}, R{rs, vertical};
  // At the flush there is no right neighbour: the character ends its line.
  const int rIndex = call.flushing ? 0 : rs.box.index;
  // The neighbours' classes are read once, so a class written to the right slot further down does
  // not change r for this call.
  const int l = L.Cls();
  const int r = call.flushing ? -1 : R.Cls();
  // orig is what the later rules test, cls is the answer. A rule that sets only cls leaves later
  // rules judging the old class; one that sets both passes the new class on to them.
  int orig = ms.sorted[0];
  std::int32_t& cls = ms.sorted[0];
  std::int32_t& D = ms.dist[0];
  const int A = ms.box.across, G = ms.box.along, T = ms.box.topL, S = ms.box.lineStart, E = ms.box.lineExtent;
  const int pos = T - S;
  const int lineEnd = call.metrics.lineEnd;
  // Only ever lowers D, and leaves 1000 or more alone so that the 1000 added by rules 12 and 18
  // cannot be wiped out. atMost(20) turns 65 into 20 but keeps 15 and 1030.
  auto atMost = [&](int k) {
    if (k < D && D < 1000) D = k;
  };
  // A right index of 1 means ms starts its line and 0 means it ends it, so only the neighbour on
  // the same line is used. Otherwise the two centres are averaged: Y 10 with across 20 and Y 14
  // with across 16 give (10 + 8 + 10 + 14) / 2 = 21.
  auto refCentre = [&] {
    if (rIndex == 1) return R.Centre();
    if (rIndex == 0) return L.Centre();
    return (ls.box.across / 2 + rs.box.across / 2 + L.Y() + R.Y()) / 2;
  };
  // Offers c as the second reading and leaves the first in place. The sorted list takes c only
  // when it had no second, and is closed again with -1. With plus25 a D of 30 gives the second 55,
  // which is within the 30 the word check allows behind the best.
  auto second = [&](int c, bool plus25) {
    ms.committed[1] = c;
    if (ms.committed[2] == -1 || ms.committed[1] == -1) ms.committed[2] = -1;
    if (ms.sorted[1] == -1) ms.sorted[1] = c, ms.sorted[2] = -1;
    if (plus25) ms.dist[1] = D + 25;
  };
  auto neitherLetter = [&] { return !LeadLetter(l) && !LeadLetter(r); };

  // 1. Bars and ones.
  if (IsAny(orig, {kOne, kUpperI, kLowerL, kBar})) {
    // In a vertical line a dash runs down the page, so a box more than four times as high as wide
    // may be one: 4 by 20 passes, 5 by 20 does not. One neighbour must be as thin, the other a
    // class below 7238.
    if (vertical && M.PageWidth() * 4 < M.PageHeight() &&
        ((R.PageWidth() * 4 < R.PageHeight() && l < 7238) || (L.PageWidth() * 4 < L.PageHeight() && r < 7238)) &&
        neitherLetter())
      cls = kDash;
    if (neitherLetter() && cls == kLowerL && !vertical) cls = kOne;
  }
  // 2. Digits are trusted a little more.
  if (Digit(orig) && D > 20) D = std::max(20, D - 20);
  // 3. Ellipsis.
  if (((IsAny(orig, {kEllipsis, 7409}) && IsAny(r, {kTwoDots, kMiddleDot, kFullStop})) ||
       (orig == kTwoDots && IsAny(r, {kEllipsis, 7409}))) &&
      !IsAny(l, {kEllipsis, 7409})) {
    cls = kEllipsis;
    // The right slot gets the class too. On its own turn it then has an ellipsis on its left,
    // which keeps this rule from firing again.
    if (!call.flushing) rs.sorted[0] = kEllipsis;
    return;
  }
  // 4. The full-width bar by its neighbours.
  if (orig == kBar) {
    // Both neighbours must agree in case: between A and B the bar becomes a capital I, between a
    // and b a small l. A mixed pair falls through to the vertical test and the later rules.
    if (LeadUpper(l) && LeadUpper(r)) return void(cls = kUpperI);
    if (LeadLower(l) && LeadLower(r)) return void(cls = kLowerL);
    if (vertical) return void(cls = kDash);
  } else if (orig == 7309 && T < S + E / 3) {
    cls = orig = 7313;
  }
  // 5.
  if (vertical && IsAny(orig, {kUpperI, kLowerL}) && l == kDash) return void(cls = kDash);
  // 6, 7. Bars high or low in a horizontal line.
  if (!vertical && NineBars(orig) && A < E / 2 && pos < E / 3) {
    // orig moves along with cls, so rule 10 sees a backquote and can still turn it into a comma
    // when its lower edge is at the foot of the line.
    cls = orig = kBackquote;
  }
  if (!vertical && NineBars(orig) && A < E / 3 && pos > 2 * (E / 3)) {
    // With a line extent of 40 the mark must be under 13 high and start more than 26 below the
    // line's top. As a comma it still goes through the level check of rule 11.
    cls = orig = kComma;
  } else if (orig == kMiddleDot && S > 0 && A > G + G / 2) {
    cls = orig = kBackquote;
  } else if (orig == kLowerL && !Latin(l) && !Latin(r)) {
    cls = kOne;
  }
  // 8. Round letters small enough to be a full stop.
  if (Lead(orig) == 'o' || Lead(orig) == '0' || Lead(orig) == 'O') {
    // The size limit is the larger of a quarter of the line and a third of the left box plus 3.
    // With extent 40 and a left box of 30 by 24 it is max(10, 13) = 13, so a 12 by 12 circle
    // counts as a stop, given two-byte neighbours.
    const int k = std::max(ls.box.across / 3, ls.box.along / 3) + 3;
    const int m = std::max(E / 4, k);
    if (G <= m && A <= m) {
      if (TwoByte(l) && TwoByte(r)) return void(cls = kIdeoStop);
      if (rIndex == 0 && TwoByte(l)) return void(cls = kIdeoStop);
    }
  }
  // 9. Short bars: a quote or dot among the other candidates.
  if ((IsAny(orig, {kOne, kLowerL, kUpperI, kBar, kUpperJ, kLowerI}) || Brackets(orig)) &&
      ((!vertical && A < std::min(E / 3, 10)) || (vertical && G < std::min(E / 3, 10)))) {
    // Takes the first quote or dot in the list. The -1 end mark stops the scan, since entries
    // behind it are not candidates.
    for (int i = 1; i <= 8 && ms.sorted[i] != -1; ++i)
      if (InQuoteDotSet(ms.sorted[i])) {
        cls = orig = ms.sorted[i];
        atMost(40);
        break;
      }
  }

  // 10. Marks by their class and height; `next` is the rule that follows.
  int next = 12;
  // True when the mark's edge b lies at the foot of the line: near the neighbours' reference edge,
  // near lineEnd, or, for the last box of a line, near the line's far edge. The caller then reads
  // a comma. In a horizontal line, T 50 and A 8 give b 58, which hits a neighbour bottom of 60. A
  // miss by more than two thirds of the extent confirms the class as it stands.
  auto quoteTest = [&](bool lowBacktick) -> bool {
    // lowBacktick: the second form, for the backquote classes (b = T + A or T, ref R.topL).
    const int b = lowBacktick ? (vertical ? T : T + A) : (vertical ? T - A : T + A);
    int ref;
    if (vertical) ref = lowBacktick ? rs.box.topL : rs.box.topL - rs.box.across;
    else ref = rIndex == 0 ? L.Bottom() : std::max(L.Bottom(), R.Bottom());
    // At least 8 pixels, so that a very small mark keeps some tolerance against the line's edges.
    const int slack = std::max(A, 8);
    const bool hit = std::abs(b - ref) < A || std::abs(b - lineEnd) < slack ||
                     (rIndex == 0 && (lowBacktick ? std::abs(b - S - E) < slack
                                                  : std::abs(b - ls.box.lineExtent - ls.box.lineStart) < slack));
    if (hit) return true;
    if (std::abs(b - ref) > 2 * E / 3) atMost(20);
    return false;
  };
  bool decided = false;
  if (orig == kComma) {
    // A comma longer than a third of the line is doubtful, so its distance is raised to 85 while
    // its class stays.
    if (G > E / 3 && D < 85) D = 85;
    next = 11;
    decided = true;
  } else if (orig == 7307) {
    if (A < E / 3 && G < E / 3 && D < 85) D = 85;
    decided = true;
  } else if (orig == kLeftQuote && pos > E / 2) {
    // An opening quote in the lower half of the line cannot be one. orig changes too, so rules 14
    // and 17 go on to judge it as a full stop.
    cls = orig = kFullStop;
    decided = true;
  }
  if (!decided) {
    if (IsAny(orig, {kLeftQuote, 7338, kBackquote, 7317, 7318}) && A < E / 3 && G < E / 3) atMost(20);
    if (IsAny(orig, {kRightQuote, 7311, 7374, kBackquote}) && A < E / 2 && G < E / 3 && quoteTest(false)) {
      cls = kComma;
      atMost(20);
      next = 11;
      decided = true;
    }
  }
  if (!decided && IsAny(orig, {7317, 7318, kBackquote}) && A < E / 3 && G < E / 3 && quoteTest(true)) {
    cls = kIdeoComma;
    atMost(20);
    next = 11;
    decided = true;
  }
  if (!decided && orig == kIdeoComma) next = 11;

  // 11. Level check of commas: a comma high in the line is a closing quote.
  if (next == 11 && A < E / 3 && G < E / 3) {
    const bool lIn = InQuoteDotSet(l), rIn = InQuoteDotSet(r);
    // The reference height comes from a neighbour on the same line that is not itself a mark,
    // where there is one, because a quote or dot says little about the line's middle.
    if (!lIn || !rIn || rIndex == 0 || rIndex == 1) {
      int ref;
      if (rIndex == 1 || lIn) ref = R.Centre();
      else if (rIndex == 0 || rIn) ref = L.Centre();
      else ref = (ls.box.across / 2 + rs.box.across / 2 + L.Y() + R.Y()) / 2;
      // With a reference of 60, a comma at Y 40 and 8 high has its centre at 44, above the
      // reference, and becomes a closing quote; one at Y 62 stays a comma and is confirmed.
      if (ref >= 1 && ref > M.Y() + A / 2) {
        cls = kRightQuote;
        atMost(20);
      } else if (M.Y() > ref) {
        atMost(20);
      }
    } else if (l == kRightQuote && std::abs(ls.box.topL - T) < std::min(A, 8)) {
      // Between two marks there is no letter to measure against, so a closing quote on the left
      // whose top is level with this one decides.
      cls = kRightQuote;
    }
  }
  // 12. Doubled quotes.
  if (rIndex >= 2 && ((cls == kLeftQuote && l == kLeftQuote) ||
                      (IsAny(cls, {kRightQuote, kBackquote, 7317, 7318}) && IsAny(l, {kRightQuote, kBackquote, 7317, 7318})))) {
    // The second of two like single quotes is not accepted as a reading of its own. A right index
    // of 2 or more ensures that the left quote is on the same line.
    D += 1000;
    return;
  }
  // 13. A middle dot on the baseline is a full stop.
  bool skipTo17 = false;
  if (orig == kMiddleDot && A < E / 3 && G < E / 3) {
    const int b = vertical ? T - A : T + A;
    const int ref = vertical ? rs.box.topL - rs.box.across : rIndex == 0 ? L.Bottom() : std::max(L.Bottom(), R.Bottom());
    if (std::abs(b - ref) <= std::max(A, 6) || std::abs(b - lineEnd) < std::max(A, 8) ||
        (rIndex == 0 && std::abs(b - S - E) < std::max(A, 8)) || (Latin(l) && Latin(r))) {
      cls = kFullStop;
      atMost(20);
      return;
    }
    skipTo17 = true;
  }
  if (!skipTo17) {
    // 14. Dots at mid height.
    if ((orig == kFullStop || orig == 7316) && A < E / 2) {
      bool applies = true;
      int ref;
      if (InQuoteDotSet(l) && InQuoteDotSet(r)) {
        applies = rIndex == 1 && (r < 7238 || Lead(r) < 0x80);
        ref = R.Centre();
      } else {
        ref = rIndex == 1 || InQuoteDotSet(l) ? R.Centre() : rIndex == 0 || InQuoteDotSet(r) ? L.Centre() : refCentre();
      }
      if (applies && ref >= 1 && std::abs(M.Y() + A / 2 - ref) < std::min(A, 8)) {
        // A dot whose centre is within min(A, 8) of the reference height is raised: a 6 pixel dot
        // at Y 46 has its centre at 49 and passes against 52, being 3 off.
        cls = orig == kFullStop ? kMiddleDot : 7326;
        atMost(20);
        return;
      }
    }
    // 15. Degree signs low in the line.
    if (IsAny(orig, {7373, 7310}) &&
        ((vertical && S - T <= E / 2) || (!vertical && M.Bottom() - L.Bottom() <= E / 3) || (vertical && rIndex == 0)))
      cls = kIdeoStop;
    // 16.
    if (orig == 7315 && std::abs(M.Bottom() - R.Bottom()) <= E / 2) return void(cls = 7326);
    // 7352 must already be the second or third candidate. The test for -1 keeps an entry behind
    // the end mark from counting.
    if (orig == 7291 && TwoByte(l) && std::abs(pos) < E / 4 && (ms.sorted[1] == 7352 || (ms.sorted[1] != -1 && ms.sorted[2] == 7352)))
      return void(cls = 7352);
  }
  // 17. A low full stop after a syllable is a comma.
  if (!vertical && orig == kFullStop && TwoByte(l)) {
    const int ref = refCentre();
    // The mark must start more than half its height below the reference, and either have the comma
    // as second candidate or be at least 2 pixels higher than wide, as 5 by 7 is.
    if (ref > 0 && ref + A / 2 < T && (ms.sorted[1] == kComma || M.PageWidth() + 2 <= M.PageHeight()))
      return void(cls = kComma);
  }
  // 18, 19. Confusable neighbours.
  if (InConfusableSet(orig) && InConfusableSet(r) && !(ms.box.boxFlags & 0x60)) D += 1000;
  if (orig == 1804 && r == kBar) D += 1000;
  // 20. Bars next to digits.
  if (IsAny(orig, {7478, kBar})) {
    // A digit counts only on the same line: the left one is ignored when the bar starts its line,
    // the right one when it ends it.
    if (Digit(l) && rIndex != 1) cls = kOne;
    else if (Digit(r) && rIndex != 0) cls = kOne;
  }
  // 21.
  if ((IsAny(orig, {7377, 7401}) && Hangul(l) && Hangul(r)) || (orig == 6319 && Hangul(l))) {
    cls = 117;
    D = 20;
  } else if (orig == 6319) {
    return;
  }
  // 22. Syllables that depend on a neighbour.
  const bool afterNumeral = InNumeralSet(l);
  switch (orig) {
    case 1513:
      // The comma operator keeps both assignments under the if; as two statements, D would become
      // 20 after any left neighbour.
      if (afterNumeral) cls = 1498, D = 20;
      return;
    case 294:
      if (afterNumeral && D > 105) cls = 347, D = 20;
      return;
    case 154:
      // 154 is not lost: it becomes the second reading, so it can still be chosen later.
      if (afterNumeral) cls = 155, second(154, false);
      return;
    case kLowerL:
      if (InNumeralSet(l) || InNumeralSet(r)) cls = kOne;
      return;
    case 2344:
      if (IsAny(r, {118, 7331, 7326, 7327, 7328})) cls = 2210;
      second(2210, true);
      return;
    case 1174:
      if (r == 2018) cls = 1157, second(1174, false);
      return;
    default:
      break;
  }
  if (IsAny(orig, {1444, 1541, 1488, 1480, 1539, 1521, 1532}) && rIndex != 1) {
    const int gapL = ms.box.leftL - ls.box.along - ls.box.leftL;
    const int gapR = rs.box.leftL - G - ms.box.leftL;
    // Tests whether the syllable hangs on the word before it. At a line end the left gap must be
    // under a quarter of its own length, under 5 for 20; elsewhere under half the right gap, so 3
    // against 8 passes and 4 against 8 does not.
    if ((rIndex == 0 && gapL < G / 4) || (rIndex > 0 && 2 * gapL < gapR)) {
      // After one of the four listed syllables 1444 keeps first place and only gets 1530 as its
      // second reading.
      if (orig == 1444 && !IsAny(l, {1205, 1937, 963, 1353})) return void(cls = 1530);
      if (!(IsAny(l, {1405, 1616}) && orig == 1532)) second(1530, false);
    }
  }
  switch (orig) {
    case 1563: return second(1685, true);
    case 2342: return second(2208, true);
    case 2279: return second(2268, true);
    case 1543:
    case 1471: second(1497, true); break;
    default: break;
  }
  if (orig == 4 && ms.aux0 == 4) {
    if (r == 432) cls = 15;
    else second(15, true);
    return;
  }
  if (orig == 1469 && IsAny(l, {765, 1140, 1879, 1247})) cls = 1542;
}

}  // namespace kglyphset
