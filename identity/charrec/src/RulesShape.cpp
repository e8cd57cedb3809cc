// Digit and letter shape rules: the first-pass shape corrections, the number-line corrections
// and the learned digit templates and image measures they use.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Rules.h"

namespace zdv::charrec {

// ---- learned templates -----------------------------------------------------------------

void LearnedDigits::Clear() {
  for (auto& m : mean) m.fill(0);
  count.fill(0);
}

// Keeps a running mean per digit without storing the samples. Both the old mean and the count g
// must be read before the count goes up, so the increment comes after the loop.
void LearnedDigits::Fold(int digit, const Feature& f) {
  if (digit < 0 || digit > 9) return;
  Feature& t = mean[digit];
  const int g = count[digit];
  // Adding (g + 1) / 2 rounds to nearest instead of down. With g = 1, an old mean of 10 and a new
  // value of 13 this gives (1 + 10 + 13) / 2 = 12. With g = 0 the first sample is copied as it is.
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(((g + 1) / 2 + g * t[i] + f[i]) / (g + 1));
  ++count[digit];
}

// Sum of squared differences to the mean, so 0 is a perfect match. The result -1 means there is no
// template to compare with. It is smaller than any real distance, so a caller that needs a
// template has to test for it.
int LearnedDigits::Distance(const Feature& f, int digit) const {
  if (digit < 0 || digit > 9 || count[digit] == 0) return -1;
  int sum = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const int d = int(f[i]) - int(mean[digit][i]);
    sum += d * d;
  }
  return sum;
}

void learn_digit_template(LearnedDigits& learned, int first, int last, const Candidates& result,
                          const Feature& cellFeature) {
  // Only a character read from a single cell teaches a template, and only when its first candidate
  // is a digit. Other results leave the templates as they were.
  if (first != last || result.count == 0 || !IsDigit(result.code(0))) return;
  learned.Fold(DigitOf(result.code(0)), cellFeature);
}

int learned_digit_distance(const LearnedDigits& learned, const Feature& f, int digit) {
  return learned.Distance(f, digit);
}

// Returns 3 or 8, or -1 for no decision. The nearer template wins only below 8000: distances 7000
// to 3 and 9000 to 8 give 3, while 9000 and 8500 give -1, as does a tie.
int match_learned_3_or_8(const LearnedDigits& learned, const Feature& f) {
  const int a = learned.Distance(f, 3);
  if (a < 0) return -1;
  const int b = learned.Distance(f, 8);
  // With no 8 learned yet, a shape very far from the learned 3 is taken as an 8. A nearer one
  // stays undecided, because there is nothing to compare it with.
  if (b < 0) return a >= 22001 ? 8 : -1;
  if (b < a && b < 8000) return 8;
  if (a < b && a < 8000) return 3;
  return -1;
}

// ---- image measures --------------------------------------------------------------------

int count_holes(uint8_t* image, int width, int rows, int minSize) {
  // Writes the closed gaps into the caller's image, so a caller that needs the pixels unchanged
  // must pass a copy. Only the first `rows` rows are looked at: a loop that crosses the last of
  // them opens into the frame below and is not counted as a hole.
  if (width < 1 || rows < 1) return 0;
  // Close diagonal gaps, tested on the unchanged image.
  const std::vector<uint8_t> orig(image, image + size_t(width) * rows);
  // Reading the copy keeps a pixel filled in this pass from causing further fills to its right or
  // below.
  auto ink = [&](int y, int x) { return orig[size_t(y) * width + x] != 0; };
  for (int y = 1; y <= rows - 2; ++y)
    for (int x = 1; x <= width - 2; ++x)
      if (!ink(y, x) && ink(y, x + 1) && ink(y - 1, x) && !ink(y - 1, x + 1)) image[size_t(y) * width + x] = 1;

  // Label the background inside a one-pixel background frame, 8-connected. Labels are ints,
  // so a noisy image with many background pieces still counts right.
  const int bw = width + 2, bh = rows + 2;
  // The frame joins all background that reaches the image edge into one outer region, even where
  // ink touches the border and would otherwise split it.
  std::vector<int> label(size_t(bw) * bh, 0);  // -1 ink, 0 unlabelled background
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      if (image[size_t(y) * width + x]) label[size_t(y + 1) * bw + x + 1] = -1;
  int regions = 0;
  std::vector<int> stack;
  for (int start = 0; start < bw * bh; ++start) {
    if (label[start] != 0) continue;
    int size = 0;
    // A pixel is marked when it is pushed, not when it is popped. Otherwise several neighbours
    // could push it and `size` would count it more than once.
    label[start] = 1;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      ++size;
      const int py = p / bw, px = p % bw;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int y = py + dy, x = px + dx;
          if (y < 0 || y >= bh || x < 0 || x >= bw) continue;
          int& l = label[size_t(y) * bw + x];
          if (l == 0) l = 1, stack.push_back(y * bw + x);
        }
    }
    // Specks of up to minSize pixels are ignored, so with minSize 4 a hole needs at least 5
    // pixels.
    if (size > minSize) ++regions;
  }
  // One region is the outside. With a large minSize the outside may itself be too small to count:
  // the frame of a 64 by 64 image has just 260 pixels, so with minSize 800 regions can be 0, and
  // the clamp keeps the result from being -1.
  return std::max(0, regions - 1);
}

// Finds the first blank row and the next inked row below it. Row 0 is not examined. Without a
// blank row both results stay 1; when the blank rows run to the bottom only nextInk stays 1.
void find_row_band(const uint8_t* image, int width, int rows, int* firstEmpty, int* nextInk) {
  *firstEmpty = 1;
  *nextInk = 1;
  int y = 1;
  for (; y < rows; ++y)
    if (row_ink(image, width, y) == 0) break;
  if (y >= rows) return;
  *firstEmpty = y;
  for (; y < rows; ++y)
    if (row_ink(image, width, y) > 0) {
      *nextInk = y;
      return;
    }
}

int row_ink(const uint8_t* image, int width, int row) {
  int n = 0;
  for (int x = 0; x < width; ++x) n += image[size_t(row) * width + x] != 0;
  return n;
}

// Counts the rows with exactly two steps from blank to ink. Row 0 is skipped, and a stroke that
// starts in column 0 makes no step: 0 1 1 0 1 has two steps, 1 1 0 1 only one.
int count_two_run_rows(const uint8_t* image, int stride, int rows, int len) {
  int n = 0;
  for (int y = 1; y < rows; ++y) {
    const uint8_t* r = image + size_t(y) * stride;
    int steps = 0;
    for (int x = 1; x < len; ++x) steps += !r[x - 1] && r[x];
    n += steps == 2;
  }
  return n;
}

// Returns 1 when some row from the middle down to the second last has no ink in columns 1 to 32.
// This is the opening at the lower left of a 5 or a 9, which a closed 6 or 0 does not have.
int has_wide_gap_lower_half(const uint8_t* image, int width, int height) {
  for (int y = height / 2; y <= height - 2; ++y) {
    bool any = false;
    for (int x = 1; x <= 32 && x < width; ++x) any = any || image[size_t(y) * width + x];
    if (!any) return 1;
  }
  return 0;
}

// Looks for one notch in the right outline, like the waist of an 8. It measures the blank margin
// from the right edge, down to column 32 at most, in rows 8 to 55, and needs one clear peak near
// the middle.
int has_right_waist(const uint8_t* image, int width, int height) {
  if (height < 56 || width < 33) return 0;
  int margin[64] = {};
  for (int y = 8; y <= 55; ++y) {
    int m = 0;
    for (int x = width - 1; x >= 32 && !image[size_t(y) * width + x]; --x) ++m;
    margin[y] = m;
  }
  // The strict comparison keeps the topmost of equal rows, so `best` is where the widest stretch
  // begins and the loop after it finds where that stretch ends.
  int best = 8;
  for (int y = 9; y <= 55; ++y)
    if (margin[y] > margin[best]) best = y;
  const int top = margin[best];
  if (top <= 10 || best <= 19) return 0;
  int end = best;
  while (end + 1 <= 55 && margin[end + 1] == top) ++end;
  if (end < 25 || end > 35) return 0;
  // The rows outside the notch must be at least 4 columns fuller: with a notch of 14, a margin of
  // 11 elsewhere rejects the shape and 10 does not. A second notch of equal depth fails here too.
  for (int y = 8; y <= 55; ++y)
    if ((y < best || y > end) && margin[y] >= top - 3) return 0;
  return 1;
}

// ---- shape rules -----------------------------------------------------------------------

namespace {

int Code(const Candidates& w, int k) { return w.code(k); }
int Dist(const Candidates& w, int k) { return w.dist(k); }

// Extends a short list up to slot k with code -1 at distance 500, then sets the code. A slot added
// this way keeps distance 500, and a slot beyond the capacity is ignored.
void SetCode(Candidates& w, int k, int c) {
  if (k >= int(w.c.size())) return;
  while (w.count <= k) w.c[w.count].dist = 500, w.c[w.count++].code = -1;
  w.c[k].code = c;
}
void SetDist(Candidates& w, int k, int d) {
  if (k < w.count) w.c[k].dist = d;
}
// Only the codes trade places. The distances stay with their ranks, so the new first code takes
// over the distance of the old one.
void SwapFirstTwo(Candidates& w) {
  const int a = Code(w, 0), b = Code(w, 1);
  SetCode(w, 0, b);
  SetCode(w, 1, a);
}
// Puts code c first and the former first code second.
void First(Candidates& w, int c) {
  // The former second code is lost and the distances do not move: codes 0, 8, 9 with a 6 put first
  // become 6, 0, 9.
  const int a = Code(w, 0);
  SetCode(w, 0, c);
  SetCode(w, 1, a);
}

// Works on a copy because count_holes draws into its image. The image must hold 64 by 64 bytes
// even when fewer rows are counted.
int HolesOf(const uint8_t* image, int rows, int minSize) {
  std::vector<uint8_t> copy(image, image + 64 * 64);
  return count_holes(copy.data(), 64, rows, minSize);
}

}  // namespace

void fix_alnum_by_shape(int W, int H, Candidates& w, const uint8_t* image, const ShapeContext& ctx) {
  if (w.count == 0) return;
  // The rules test these values as they were on entry. The first rule that decides returns, so the
  // order of the rules is part of their meaning.
  const int c0 = Code(w, 0), c1 = Code(w, 1), c2 = Code(w, 2);
  const int d0 = Dist(w, 0), d1 = Dist(w, 1), d2 = Dist(w, 2);
  const int LDW = ctx.lastDigitWidth, LDH = ctx.lastDigitHeight, RW = ctx.runWidth;
  using namespace code;

  // 1. A "1" with a clear margin stays; flat or wide ones are something else.
  if (c0 == kOne) {
    // A less certain "1" needs a bigger lead: at d0 = 90 a gap of 50 is enough, at d0 = 120 it
    // must be over 75.
    if ((d1 - d0 > 45 && d0 < 100) || d1 - d0 > 75) return;
    if (2 * H < W && H < 11) return SetCode(w, 0, kYi);
    if (std::abs(W - LDW) <= 3 && LDW > 11 && 2 * H <= 5 * W && d0 > 80) {
      if (c1 >= kFirstDigit) SetCode(w, 0, c1);
      return;
    }
    if (W > 29) {
      if (H > 29 && c1 == kYi) {
        // Moves every candidate up together with its distance, so 一 becomes first with its own
        // distance, unlike SetCode, which would leave it the distance of the "1".
        for (int k = 0; k + 1 < w.count; ++k) w.c[k] = w.c[k + 1];
        --w.count;
        return;
      }
      if (W > 30) return SetCode(w, 0, c1);
    }
  }
  // 2. Thin cell.
  if ((W <= LDW / 2 + 1 && 5 * W / 2 < H) || 7 * W / 2 <= H || (3 * W <= H + 1 && W < 13)) {
    // These exceptions must come before the fallback, which turns every other thin cell into "1",
    // hanzi included. For example W = 10 and H = 36 is thin, since 7 * 10 / 2 = 35, and a 7 at
    // distance 110 survives while one at 111 does not.
    if ((c0 == Digit(3) || c0 == Digit(7) || c0 == Digit(5)) && d0 < 111) return;
    if (c0 == Digit(2) && d0 < 81 && H <= 4 * W && W > 10) return;
    if (c0 == Digit(7) && ctx.prevCode == kOne && d1 - d0 > 100 && d0 < 130 && W > ctx.prevWidth + 1) return;
    return SetCode(w, 0, kOne);
  }
  // 3. Narrow cell.
  if (W <= LDW - 5 && W < 13 && 5 * W <= 2 * H + 4) {
    if ((c0 == Digit(9) || c0 == Digit(0)) && d0 < 130) return;
    return SetCode(w, 0, kOne);
  }
  // 4. A narrow hanzi whose second guess is "1".
  if (W < LDW - 3 && W < 16 && IsHanzi(c0) && c1 == kOne && 2 * W < H) return First(w, kOne);
  // 5, 6. Flat cells are 一.
  if ((3 * H < W && H < 11) || (W >= 30 && H < 16 && d0 > 120)) {
    SetCode(w, 0, kYi);
    return SetDist(w, 0, 10);
  }
  // 7. A tall 一 is not one.
  if (H > 15 && c0 == kYi) {
    // Neither 一 nor "1" suits this cell when both lead the list, so the third guess is taken.
    if (c1 == kOne) return SetCode(w, 0, c2);
    if (c1 == kRi && c2 == Digit(4) && d2 - d0 < 3) return SetCode(w, 0, Digit(4));
    SetCode(w, 0, c1);
    return SetDist(w, 0, d1);
  }
  // 8. A tall cell with 一 second.
  if (c1 == kYi && H > 25) {
    // On a three-way tie the digit or letter in third place goes first, and the former first code
    // overwrites the 一. Otherwise 一 stays second and is only pushed 20 behind the first.
    if (IsAlnumNotOne(c2) && d0 == d1 && d1 == d2 && !IsOneByte(c0)) {
      SetCode(w, 1, c0);
      SetCode(w, 0, c2);
    }
    return SetDist(w, 1, Dist(w, 0) + 20);
  }
  // 9. A low wide 一 is confident.
  if (c0 == kYi && H < 8 && W > 15 && d0 > 80) return SetDist(w, 0, 50);
  // 10. 申 and 中 differ by their holes.
  if (c0 == kShen) {
    // 申 encloses four areas and 中 two, so two or fewer holes speak for 中.
    std::vector<uint8_t> copy(image, image + 64 * 64);
    if (count_holes(copy.data(), 64, 64, 4) <= 2) First(w, kZhong);
    return;
  }
  // 11. A small 8 after a confident digit is 日.
  if (c0 == Digit(8) && c1 == kRi && W <= LDW - 4 && H <= LDH - 6 && IsAlnumNotOne(ctx.prevCode) &&
      ctx.prevDist <= 60)
    return SwapFirstTwo(w);
  // 12. 5 and 6 by the hole.
  if (c0 == Digit(6) && c1 == Digit(5) && d1 - d0 < 4 && HolesOf(image, 64, 4) == 0) return SwapFirstTwo(w);
  if (c0 == Digit(5) && c1 == Digit(6) && d1 - d0 < 3 && HolesOf(image, 64, 4) == 1) return SwapFirstTwo(w);
  // 13. 9 against 号, a hanzi and 0.
  if (c0 == Digit(9)) {
    if (c1 == kHao && W >= LDW + 15 && LDW > 18 && H > LDH + 10 && d0 > 100) {
      SetCode(w, 0, kHao);
      return SetCode(w, 1, Digit(6));
    }
    if (W > 34 && H > 34 && std::abs(W - H) < 4 && IsHanzi(c1) && d1 - d0 < 20 && LDW == 0)
      return SetCode(w, 0, c1);
    if (d0 == d1 && c1 == Digit(0) && HolesOf(image, 32, 4) > 3) return SwapFirstTwo(w);
    return;
  }
  // 14. 二 against 工 and 2.
  if (c0 == kEr) {
    int firstEmpty = 1, nextInk = 1;
    find_row_band(image, 64, 64, &firstEmpty, &nextInk);
    if (c1 == kGong) {
      // The stem of 工 leaves no blank row between its bars. nextInk then keeps its default of 1,
      // which passes this test as well.
      if (nextInk <= 32) SwapFirstTwo(w);
      return;
    }
    if (c1 == Digit(2)) {
      if (firstEmpty > 32) SwapFirstTwo(w);
      return;
    }
    if (c2 == Digit(2) && c1 == Digit(3) && d2 - d0 < 5 && std::abs(LDW - W) < 2 && W < 22) {
      SetCode(w, 0, Digit(2));
      return SetCode(w, 2, kEr);
    }
    if (c1 == kYiHook && c2 == Digit(2) && LDW > 14 && W < 21 && RW > 40) {
      SetCode(w, 0, Digit(2));
      return SetCode(w, 2, kEr);
    }
    return;
  }
  // 15. 0 against a square hanzi and 8.
  if (c0 == Digit(0)) {
    if (IsHanzi(c1) && c1 != kYi && W > 30 && std::abs(W - RW) < 3 && std::abs(W - H) < 5 && LDW < 30)
      return SetCode(w, 0, c1);
    if (c1 == Digit(8)) {
      if (d1 - d0 < 2) {
        if (HolesOf(image, 64, 4) == 2) SwapFirstTwo(w);
        return;
      }
      // The upper loop of an 8 closes within the first 32 rows and counts as one hole. The single
      // loop of a 0 runs past the cut, opens into the frame and counts as none.
      if (d1 - d0 < 16 && HolesOf(image, 32, 4) == 1) {
        // One swap whichever of the two conditions holds, so 8 and 0 stay the first two.
        const bool afterTwoNines = ctx.charCount == 3 && ctx.prevCode == Digit(9) &&
                                   ctx.prev2Code == Digit(9) && ctx.lineIndex >= 5;
        if (LDW == 0 || afterTwoNines) SwapFirstTwo(w);
      }
    }
    return;
  }
  // 16. 直 and 王 read for a 1.
  if (c0 == kZhi3 && c1 == kOne && W < 20) return SwapFirstTwo(w);
  if (c0 == kWang && H > 2 * W && W < 20) {
    if (c1 == kOne) return SetCode(w, 0, kOne);
    if (c1 == kGong && c2 == kOne) return SetCode(w, 0, kOne);
  }
}

// ---- number rules ----------------------------------------------------------------------

void fix_digit_in_number(int first, int last, int W, int H, Candidates& w, uint8_t* image,
                         const Feature& feature, const LearnedDigits& learned, const ShapeContext& ctx) {
  if (w.count == 0) return;
  using namespace code;
  const int c0 = Code(w, 0), c1 = Code(w, 1), c2 = Code(w, 2);
  const int d0 = Dist(w, 0), d1 = Dist(w, 1), d2 = Dist(w, 2);
  const int LDW = ctx.lastDigitWidth;
  auto L = [&](int codeOrDigit) {
    // Takes either a digit code or a plain digit 0 to 9. The result is -1 for an unlearned digit,
    // and also for a code that is no digit, which is why many tests below add >= 0 or 0 <.
    return learned.Distance(feature, codeOrDigit >= kFirstDigit ? codeOrDigit - kFirstDigit : codeOrDigit);
  };
  auto learnedCode = [&](int c) { return IsDigit(c) && L(c) >= 0; };
  // Unlike HolesOf this works on the caller's image, so the closed gaps stay in it. Run counts and
  // outline tests made after a call see the filled pixels, and moving a test across such a call
  // can change its result.
  auto holes = [&](int rows, int minSize) { return count_holes(image, 64, rows, minSize); };
  // Two-run rows among `count` rows starting at `from` over columns 1..len-1.
  auto twoRuns = [&](int from, int count, int len) {
    // Starts one row early because count_two_run_rows skips its row 0. For from = 32 and count =
    // 10 the pointer is at row 31 and rows 32 to 41 are counted.
    return count_two_run_rows(image + size_t(from - 1) * 64, 64, count + 1, len);
  };
  const int gap = d1 - d0;

  // 1. A "1" with a close second guess.
  if (c0 == kOne && LDW > 0 && gap < 100 && W > 10) {
    const bool bothLearned04 = L(0) >= 0 && L(4) >= 0;
    if (last - first == 1 && ctx.firstCellHeight > 19 && bothLearned04 &&
        ((ctx.firstCellWidth < 7 && c1 == Digit(0) && c2 == Digit(4)) ||
         (ctx.firstCellWidth < 5 && c1 == Digit(4) && c2 == Digit(0))))
      return SetCode(w, 0, Digit(0));
    if ((c1 == CodeOfAlnum('Y') || c1 == Digit(4)) && 3 * W <= H + 4 && W < 14) return;
    if (gap > 50) {
      if (ctx.charCount == 0 && W < 23) return;
      if (ctx.charCount == 6) return;
      if (gap > 60 && d1 > 190 && c1 == Digit(3)) return;
      // A 1 matched that closely is no other digit, however narrow the digit before it (a 5
      // of 15 columns makes a serifed 1 of 12 look wide).
      if (gap > 60 && d0 < 40) return;
      if (first == last && ctx.fullColumns > 2) return;
    }
    if (gap > 40 && d1 > 220 && c1 == Digit(2)) return;
    // The templates may overrule the order of the second and third guess, but only with a lead of
    // 1000 and a reasonably near match for the third.
    if (learnedCode(c1) && learnedCode(c2) && L(c1) - L(c2) >= 1000 && L(c2) < 12000 && W >= LDW - 4)
      return SetCode(w, 0, c2);
    // The limit grows with how badly "1" matched: d0 = 150 allows a template distance below 64 *
    // 150 - 1000 = 8600.
    if (c1 == Digit(4) && L(c1) < 64 * d0 - 1000 && W >= LDW - 5 && W > 14) return SetCode(w, 0, Digit(4));
    if (W > LDW - 4 && H <= 3 * W) {
      if (c2 == Digit(3) && d2 - d1 < 2 && L(c2) < 12000 && !learnedCode(c1)) return SetCode(w, 0, Digit(3));
      if (last - first == 1 && ctx.cellsEqualHeight && d2 - d1 < 21) return SetCode(w, 0, c2);
      return SetCode(w, 0, c1);
    }
    // A cell still here is either at least 4 columns narrower than the last digit or more than
    // three times as tall as wide, so a switch away from "1" needs a close second guess.
    if (gap < 50) {
      if (W > 14 && W >= LDW - 4 && c1 == Digit(0)) return SetCode(w, 0, Digit(0));
      if (W > 18 && W >= LDW - 4 && c1 == Digit(4)) return SetCode(w, 0, Digit(4));
    }
    if (gap <= 30 && W >= 14 && W >= 2 * LDW / 3 && c1 == Digit(4)) return SetCode(w, 0, Digit(4));
  }
  // 2. Narrow cell.
  if (W < LDW - 6 && (W < 22 || LDW < 30)) {
    if (d0 < 106 && W > 13) return;
    if (c0 == Digit(3) && (d0 < 120 || (ctx.charCount == 14 && d0 < 125))) return;
    // The narrower the cell, the larger the lead a 4 or 5 needs: over 49 from 9 columns on, over
    // 29 from 13 columns on.
    if ((c0 == Digit(4) || c0 == Digit(5)) && ((gap > 49 && W > 8) || (gap > 29 && W > 12))) return;
    return SetCode(w, 0, kOne);
  }
  // 3. Thin cells are "1".
  if ((W <= LDW - 6 && W < 12 && gap < 10 && c1 == kOne) || (W < 11 && LDW > 13 && d0 > 150 && 5 * W < 2 * H) ||
      (W < 9 && LDW > 12 && d0 > 150 && 3 * W < H))
    return SetCode(w, 0, kOne);
  // 4. Very narrow against wide digits.
  if (W < 13 && LDW > 14 && c0 != Digit(4) && (W < 22 || LDW < 30)) {
    if ((c0 == Digit(2) || c0 == Digit(9)) && d0 < 90) return;
    if ((c0 == Digit(7) || c0 == Digit(8)) && d0 < 70) return;
    if (c0 == Digit(3) && gap > 20) return;
    return SetCode(w, 0, kOne);
  }
  // 5. 8 against 3, 0, 2, 4, 1 and 6.
  if (c0 == Digit(8)) {
    const int l8 = L(8);
    if (c1 == Digit(3) && gap < 20) {
      const int l3 = L(3);
      if (l8 >= 0 && l3 >= 0 && l8 < l3 - 1000) return;
      // Without a learned 8, a large distance to the learned 3 is used as evidence against 3. The
      // weaker the match for 8, the larger that distance has to be.
      if (l3 > 9200 && l8 < 0 && d0 < 91) return;
      if (l3 > 11000 && l8 < 0 && d0 < 111) return;
      // Two holes confirm the 8. With fewer, 3 takes its place if it is within 15.
      if (holes(64, 4) > 1 || gap > 15) return;
      return SwapFirstTwo(w);
    }
    if (c1 == Digit(0) && gap < 15) {
      const int l0 = L(0);
      if (l0 < l8 && l0 < 10000) return SwapFirstTwo(w);
      if (l0 > 14000 && l8 < 0) return;
      if (holes(64, 4) == 1) SwapFirstTwo(w);
      return;
    }
    if ((c1 == Digit(2) || c1 == Digit(4)) && gap < 15 && L(c1) >= 0 && l8 >= 0 && L(c1) < l8 - 2000)
      return SwapFirstTwo(w);
    if (c1 == kOne && d0 > 240 && l8 > 16000 && W <= LDW - 5 && W < 14) return SwapFirstTwo(w);
    if (c1 == Digit(6) && gap < 15 && l8 > 10000 && d1 < 60 && L(6) < 0) {
      bool column = true;
      // Requires unbroken ink in column 1 from row 29 to 35, the straight left side of a 6; the
      // waist of an 8 draws in there.
      for (int y = 29; y <= 35; ++y) column = column && image[y * 64 + 1];
      if (column) SwapFirstTwo(w);
    }
    return;
  }
  // 6. 3 against a learned 8.
  if (c0 == Digit(3)) {
    if (c1 == Digit(8) && gap < 17 && match_learned_3_or_8(learned, feature) == 8) SwapFirstTwo(w);
    return;
  }
  // 7. 0 against 8, 9 and 6.
  if (c0 == Digit(0)) {
    // When 0 fills both leading places, the 9 moves up from third with its distance, since
    // swapping 0 with 0 would change nothing. k1 and e1 carry the updated second guess because c1
    // and d1 still hold the old one.
    int k1 = c1, e1 = d1;
    if (c1 == Digit(0) && c2 == Digit(9)) {
      SetCode(w, 1, Digit(9));
      SetDist(w, 1, d2);
      k1 = Digit(9), e1 = d2;
    }
    const int g = e1 - d0;
    const int l = L(0), r = L(k1);
    // Since r must be above 0 and below l - 500, both digits have to be learned. With l = 6000, r
    // = 5400 swaps and r = 5600 does not.
    if (k1 == Digit(8) && g < 25 && r < l - 500 && 0 < r && r < 8000) return SwapFirstTwo(w);
    if (k1 == Digit(9) && ((g < 35 && r < l - 2600 && 0 < r && r < 8000) || (g < 25 && r < l - 500 && 0 < r && r < 2500)))
      return SwapFirstTwo(w);
    if (k1 == Digit(6) && g < 40 && r < l - 4000 && 0 < r && r < 11000) return SwapFirstTwo(w);
    // Both templates are far off here, as l must be at least 10976. The 6 goes first even if it
    // was not the second guess.
    if (L(6) <= l + 25 && L(6) > 11000 && g < 30) return First(w, Digit(6));
    if (holes(64, 4) >= 6 && l > 15000 && k1 == Digit(8) && g < 60) return SwapFirstTwo(w);
    if (k1 == Digit(8) && g < 3 && has_right_waist(image, 64, 64)) return SwapFirstTwo(w);
    if (k1 == Digit(9) && holes(64, 800) == 0) {
      // A 9 closes its loop within the upper 40 rows and has a single stroke lower down, while a 0
      // still shows two sides there. So one closed upper loop, or few two-run rows below the
      // middle, speaks for 9.
      if ((holes(40, 24) == 1 && g < 30) || (g < 4 && twoRuns(32, 10, 64) < 3) || (g < 5 && twoRuns(40, 15, 64) < 3))
        return SwapFirstTwo(w);
    }
    return;
  }
  // 8. 6 against a learned 0.
  if (c0 == Digit(6) && c1 == Digit(0) && gap < 5 && 0 < L(0) && L(0) < 3000 && L(6) < 0) return SwapFirstTwo(w);
  // 9. 9 against 8 and 0.
  if (c0 == Digit(9) && gap < 15) {
    const int a = L(9), b = L(c1), h = holes(64, 4);
    if (h == 2 && gap < 10 && c1 == Digit(8)) return SwapFirstTwo(w);
    if (a < 2000 && b >= 5501 && h <= 1) return;
    if (c1 == Digit(0) && b < 9500 && (h == 2 || b + 1000 < a)) return SwapFirstTwo(w);
    if (c1 == kOne && c2 == Digit(0) && L(0) < 7200 && a < 0 && d2 - d0 < 10) return First(w, Digit(0));
    // With 0 in both second and third place, a lower left side without a blank row rules out the
    // open shape of a 9.
    if (c1 == Digit(0) && c2 == Digit(0) && !has_wide_gap_lower_half(image, 64, 64)) return SwapFirstTwo(w);
    return;
  }
  // 10. 4 against a learned 0.
  if (c0 == Digit(4) && c1 == Digit(0) && gap < 51 && L(4) >= 0 && L(0) >= 0 && L(4) - L(0) > 1000)
    return SwapFirstTwo(w);
  // 11. 5 against 6.
  if (c0 == Digit(5) && c1 == Digit(6) && gap < 26) {
    const int l5 = L(5), l6 = L(6);
    if (l5 >= 0 && l6 >= 0 && l5 - l6 > 2000 && gap < 16) return SwapFirstTwo(w);
    if (l5 < 0 && l6 < 0 && gap < 2 && twoRuns(1, 23, 64) > 5) return SwapFirstTwo(w);
    // A 6 has a closed lower left side and no long bar on top. With both signs present, the
    // two-run rows near the top decide, and more than 9 of them is enough even for a gap of 16 to
    // 25.
    if (!has_wide_gap_lower_half(image, 64, 64) && row_ink(image, 64, 1) < 40) {
      if (row_ink(image, 64, 2) < 40 && row_ink(image, 64, 3) < 40 && gap < 16) return SwapFirstTwo(w);
      const int e = twoRuns(1, 19, 61);
      if ((e > 4 && gap < 16) || e > 9) return SwapFirstTwo(w);
    }
    return;
  }
  // 12. 6 against 5 by the top rows.
  if (c0 == Digit(6) && c1 == Digit(5) && gap < 36) {
    // e counts rows with two separate strokes near the top, which favour 6. f and g measure ink in
    // rows 2 and 4, where the bar of a 5 lies. The closer the two guesses are, the less ink the
    // swap needs.
    const int e = twoRuns(1, 23, 64), f = row_ink(image, 64, 2), g = row_ink(image, 64, 4);
    if (e > 7) return;
    if (f > 41 || (e < 5 && f > 39 && g > 41 && ctx.charCount == 0) || (f > 34 && g > 49 && gap < 21) ||
        (f > 24 && g > 40 && gap < 10) || (f > 20 && g > 40 && gap < 6 && e < 7))
      return SwapFirstTwo(w);
    if (0 < L(5) && L(5) < 5000 && L(6) > 15000) return SwapFirstTwo(w);
    return;
  }
  // 13. A poor 7 that looks like a learned 5.
  if (c0 == Digit(7) && d0 > 150 && 0 < L(5) && L(5) < 12000) SetCode(w, 0, Digit(5));
}

}  // namespace zdv::charrec
