// The digit and letter shape rules, the number rules, their image measures and the learned
// digit templates, on drawn 64 x 64 character images and scripted candidate lists.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "Rules.h"

using namespace zdv::charrec;
namespace cd = zdv::charrec::code;

namespace {

// A blank 64 x 64 canvas with one byte per pixel, 1 for ink. Calls chain and later ones overwrite
// earlier ones, so a hole has to be cleared after the block around it is filled.
struct Image {
  CharImage px{};
  // Both corners are inclusive, so Fill(1, 1, 62, 62) inks 62 columns and 62 rows and leaves a
  // blank frame one pixel wide. Coordinates must stay within 0..63: nothing is clipped, and x = 64
  // would land in the next row.
  Image& Fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) px[size_t(y) * 64 + x] = 1;
    return *this;
  }
  Image& Clear(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) px[size_t(y) * 64 + x] = 0;
    return *this;
  }
  // Not const, so a loop over drawn cases that calls it must hold them by plain reference; const
  // cases go through px instead.
  uint8_t* data() { return px.data(); }
};

// Drawn glyphs: a ring (one hole), two stacked rings (two holes), three holes, a solid block,
// two bars, two bars with a stem.
Image Ring() { return Image().Fill(1, 1, 62, 62).Clear(12, 12, 51, 51); }
// The holes take rows 10..27 and 36..53. The bar between them starts at row 28, so the first 32
// rows hold the upper hole complete and nothing of the lower one.
Image Eight() { return Image().Fill(1, 1, 62, 62).Clear(14, 10, 49, 27).Clear(14, 36, 49, 53); }
Image ThreeHoles() {
  return Image().Fill(1, 1, 62, 62).Clear(10, 8, 53, 16).Clear(10, 26, 53, 34).Clear(10, 44, 53, 52);
}
Image Solid() { return Image().Fill(1, 1, 62, 62); }
Image TwoBars() { return Image().Fill(1, 1, 62, 10).Fill(1, 50, 62, 62); }
// The stem crosses the empty rows 11..49 of the two bars, so each row from 1 to 62 has ink.
Image Gong() { return TwoBars().Fill(27, 1, 36, 62); }

// Keeps the items in the order written, without sorting them or checking a limit, so the caller
// puts the best guess first and keeps the list short enough for the array.
Candidates List(std::initializer_list<std::pair<int, int>> items) {
  Candidates c;
  for (auto [code, dist] : items) c.c[c.count++] = {code, dist};
  return c;
}

// With all components equal, the squared distance between two such features is easy to work out:
// 64 times the square of the difference of their values.
Feature Flat(uint8_t v) {
  Feature f;
  f.fill(v);
  return f;
}

}  // namespace

TEST(ImageMeasures, HolesAreCountedAfterDiagonalGapsClose) {
  struct {
    const char* what;
    Image image;
    int holes;
  } cases[] = {{"ring", Ring(), 1}, {"eight", Eight(), 2}, {"three", ThreeHoles(), 3},
               {"solid", Solid(), 0}, {"bars", TwoBars(), 0}};
  for (auto& c : cases) EXPECT_EQ(count_holes(c.image.data(), 64, 64, 4), c.holes) << c.what;

  // A one-pixel ring broken only at its upper-right corner leaks through the diagonal until
  // the gap is closed.
  Image thin = Image().Fill(10, 10, 30, 30).Clear(11, 11, 29, 29).Clear(30, 10, 30, 10);
  EXPECT_EQ(count_holes(thin.data(), 64, 64, 4), 1);
  // Small holes fall under the minimum size; the upper rows alone see only the upper hole.
  Image specks = Image().Fill(1, 1, 62, 62).Clear(20, 20, 21, 21);
  // The hole is 2 x 2, exactly 4 pixels, and the minimum passed is 4: a hole has to be larger than
  // the minimum to count.
  EXPECT_EQ(count_holes(specks.data(), 64, 64, 4), 0);
  EXPECT_EQ(count_holes(Eight().data(), 64, 32, 4), 1);
  // Many noise holes still count (no one-byte label wrap).
  Image noise = Solid();
  // Even coordinates 2..60 give 30 x 30 single-pixel holes, each walled off by ink. That is 900,
  // well above what one byte holds, and the minimum of 0 lets holes of one pixel count.
  for (int y = 2; y < 62; y += 2)
    for (int x = 2; x < 62; x += 2) noise.Clear(x, y, x, y);
  EXPECT_EQ(count_holes(noise.data(), 64, 64, 0), 900);
}

TEST(ImageMeasures, RowBandRunsGapsAndWaist) {
  int firstEmpty = 0, nextInk = 0;
  Image er = TwoBars();
  find_row_band(er.data(), 64, 64, &firstEmpty, &nextInk);
  EXPECT_EQ(firstEmpty, 11);
  EXPECT_EQ(nextInk, 50);
  Image gong = Gong();
  find_row_band(gong.data(), 64, 64, &firstEmpty, &nextInk);
  // The stem leaves no empty row before 63. Both variables still hold 11 and 50 from the call
  // above, so the values expected here can only come from this call.
  EXPECT_EQ(firstEmpty, 63);
  EXPECT_EQ(nextInk, 1);  // no ink after the band

  Image ring = Ring();
  EXPECT_EQ(row_ink(ring.data(), 64, 1), 62);
  // Row 30 loses columns 12..51 to the opening, 40 of its 62 inked pixels, which leaves 11 on each
  // side.
  EXPECT_EQ(row_ink(ring.data(), 64, 30), 22);
  // Rows 12..51 of the ring cross two strokes; rows 1..11 one.
  EXPECT_EQ(count_two_run_rows(ring.data(), 64, 64, 64), 40);
  EXPECT_EQ(count_two_run_rows(ring.data(), 64, 12, 64), 0);

  EXPECT_EQ(has_wide_gap_lower_half(ring.data(), 64, 64), 0);
  // Ink stops at row 40, so rows 41..63 are empty. The ring above has ink down to row 62, and its
  // inner opening does not count as such a gap.
  Image top = Image().Fill(1, 1, 62, 40);
  EXPECT_EQ(has_wide_gap_lower_half(top.data(), 64, 64), 1);

  // A right margin is 63 minus the last inked column. The first case gives 63 - 40 = 23 against 63
  // - 50 = 13. In the fourth the other rows have 63 - 43 = 20, only 3 less. In the last the waist
  // has 63 - 55 = 8; the other rows have 3, so the difference would do and the width alone rules
  // it out.
  struct {
    int waistTop, waistBottom, waistRight, restRight;
    int expected;
  } waists[] = {{20, 30, 40, 50, 1},   // margin 23 at rows 20..30, 13 elsewhere
                {10, 18, 40, 50, 0},   // the waist starts above row 20
                {20, 40, 40, 50, 0},   // its run ends past row 35
                {20, 30, 40, 43, 0},   // the other rows are not 4 smaller
                {20, 30, 55, 60, 0}};  // the waist is not wider than 10
  for (const auto& w : waists) {
    Image img = Image().Fill(1, 1, w.restRight, 62).Clear(w.waistRight + 1, w.waistTop, 63, w.waistBottom);
    EXPECT_EQ(has_right_waist(img.data(), 64, 64), w.expected) << w.waistTop << ".." << w.waistBottom;
  }
}

TEST(LearnedDigits, TemplatesAreRunningRoundedMeans) {
  LearnedDigits learned;
  learned.Clear();
  // -1 means there is no distance to give, either because the digit has no samples yet or, as in
  // the next check, because 10 is not a digit. Callers must tell it apart from 0, which is a
  // perfect match.
  EXPECT_EQ(learned_digit_distance(learned, Flat(0), 0), -1);
  EXPECT_EQ(learned_digit_distance(learned, Flat(0), 10), -1);
  // Component 0 sees 10, 12 and 14, so its mean goes 10, 11, 12. Component 2 sees 0, 0 and 1, and
  // its third of a unit rounds down to 0.
  for (uint8_t v : {10, 12, 14}) {
    Feature f = Flat(v);
    f[1] = 0;
    f[2] = v == 14 ? 1 : 0;
    learn_digit_template(learned, 3, 3, List({{cd::Digit(0), 40}}), f);
  }
  EXPECT_EQ(learned.count[0], 3);
  EXPECT_EQ(learned.mean[0][0], 12);
  EXPECT_EQ(learned.mean[0][1], 0);
  EXPECT_EQ(learned.mean[0][2], 0);  // (1 + 0 + 1) / 3
  EXPECT_EQ(learned_digit_distance(learned, learned.mean[0], 0), 0);
  // The template is 12 in 62 components, each 1 away from 13, and 0 in components 1 and 2, each 13
  // away: 62 + 2 * 169 = 400.
  EXPECT_EQ(learned_digit_distance(learned, Flat(13), 0), 62 * 1 + 2 * 169);

  // Ranges of two cells and non-digits teach nothing.
  learn_digit_template(learned, 3, 4, List({{cd::Digit(5), 40}}), Flat(1));
  learn_digit_template(learned, 3, 3, List({{cd::kYi, 40}}), Flat(1));
  EXPECT_EQ(learned.count[5], 0);

  // 3 or 8 by the learned templates.
  LearnedDigits l38;
  l38.Clear();
  EXPECT_EQ(match_learned_3_or_8(l38, Flat(20)), -1);
  // Fold adds a sample straight to a digit's template, without the cell range and candidate list
  // that learn_digit_template checks first.
  l38.Fold(3, Flat(20));
  EXPECT_EQ(match_learned_3_or_8(l38, Flat(20)), -1);   // 8 unknown, 3 close
  // With 8 still unknown, a feature far enough from the learned 3 is taken for an 8, while a close
  // one leaves the question open.
  EXPECT_EQ(match_learned_3_or_8(l38, Flat(39)), 8);    // 64 * 19^2 = 23104 from 3
  l38.Fold(8, Flat(30));
  // 28 is 64 * 2^2 = 256 from the 8 template and 64 * 8^2 = 4096 from the 3. For 22 the two
  // figures change places, and 25 is 1600 from both, so neither wins.
  EXPECT_EQ(match_learned_3_or_8(l38, Flat(28)), 8);
  EXPECT_EQ(match_learned_3_or_8(l38, Flat(22)), 3);
  EXPECT_EQ(match_learned_3_or_8(l38, Flat(25)), -1);   // equally far
}

TEST(ShapeRules, FirstPassCorrections) {
  const int one = cd::kOne;
  auto D = cd::Digit;
  // W and H are the size of the character in the line, independent of the 64 x 64 image: a solid
  // block can stand for a flat stroke or a thin one. c0, c1 and d0 are the first two codes and the
  // first distance expected afterwards.
  struct Case {
    const char* what;
    int W, H;
    Candidates list;
    Image image;
    ShapeContext ctx;
    int c0, c1, d0;
  };
  ShapeContext plain;
  ShapeContext digits;
  digits.lastDigitWidth = 18;
  digits.lastDigitHeight = 30;
  // Adds a 4 read at distance 50 just before the character, for the rule that depends on a
  // confident digit in front.
  ShapeContext afterDigit = digits;
  afterDigit.prevCode = D(4);
  afterDigit.prevDist = 50;
  // The first two cases lie on either side of the margin: 126 - 50 = 76 keeps the 1, 195 - 120 =
  // 75 does not. Distances often stay with the place, not the code: 中 moves ahead of 申 but shows
  // 60, not its own 70. The wide tall 1 is different: it drops out of the list, so 一 moves up with
  // its own 100 and 7 becomes second.
  const Case cases[] = {
      {"1 with a clear margin stays whatever its shape", 40, 8, List({{one, 50}, {cd::kYi, 126}}), Solid(), plain, one, cd::kYi, 50},
      {"a flat 1 without a clear margin is 一", 40, 8, List({{one, 120}, {cd::kYi, 195}}), Solid(), plain, cd::kYi, cd::kYi, 120},
      {"a wide tall 1 gives way to its 一 second", 35, 35, List({{one, 90}, {cd::kYi, 100}, {D(7), 110}}), Solid(), plain, cd::kYi, D(7), 100},
      {"a flat 3 is 一 at distance 10", 40, 8, List({{D(3), 90}, {D(2), 95}}), Solid(), plain, cd::kYi, D(2), 10},
      {"a thin poor 7 is 1", 6, 30, List({{D(7), 150}, {D(1), 160}}), Solid(), plain, one, one, 150},
      {"a thin good 7 stays", 6, 30, List({{D(7), 100}, {D(1), 160}}), Solid(), plain, D(7), one, 100},
      {"a narrow 5 among wider digits is 1", 10, 24, List({{D(5), 100}, {D(6), 120}}), Solid(), digits, one, D(6), 100},
      {"a narrow good 9 stays", 10, 24, List({{D(9), 100}, {D(6), 120}}), Solid(), digits, D(9), D(6), 100},
      {"a narrow hanzi with 1 second becomes 1", 14, 30, List({{cd::kGong, 90}, {one, 95}}), Solid(), digits, one, cd::kGong, 90},
      {"a tall 一 after 1 takes the third guess", 20, 20, List({{cd::kYi, 90}, {one, 95}, {D(7), 99}}), Solid(), plain, D(7), one, 90},
      {"申 with one hole is 中", 30, 30, List({{cd::kShen, 60}, {cd::kZhong, 70}}), Ring(), plain, cd::kZhong, cd::kShen, 60},
      {"申 with three holes stays", 30, 30, List({{cd::kShen, 60}, {cd::kZhong, 70}}), ThreeHoles(), plain, cd::kShen, cd::kZhong, 60},
      {"a small 8 after a confident digit is 日", 12, 22, List({{D(8), 70}, {cd::kRi, 75}}), Eight(), afterDigit, cd::kRi, D(8), 70},
      {"8 of full size stays", 18, 30, List({{D(8), 70}, {cd::kRi, 75}}), Eight(), afterDigit, D(8), cd::kRi, 70},
      {"6 without a hole is 5", 18, 30, List({{D(6), 70}, {D(5), 72}}), Solid(), digits, D(5), D(6), 70},
      {"6 with its hole stays", 18, 30, List({{D(6), 70}, {D(5), 72}}), Ring(), digits, D(6), D(5), 70},
      {"a large 9 read against 号 is 号", 40, 45, List({{D(9), 120}, {cd::kHao, 125}}), Solid(), {20, 30}, cd::kHao, D(6), 120},
      {"二 with a stem is 工", 30, 30, List({{cd::kEr, 60}, {cd::kGong, 62}}), Gong(), plain, cd::kGong, cd::kEr, 60},
      {"二 with its gap stays", 30, 30, List({{cd::kEr, 60}, {cd::kGong, 62}}), TwoBars(), plain, cd::kEr, cd::kGong, 60},
      {"二 without a gap in the upper half is 2", 30, 30, List({{cd::kEr, 60}, {D(2), 62}}), Gong(), plain, D(2), cd::kEr, 60},
      {"0 with two holes and 8 close is 8", 18, 30, List({{D(0), 60}, {D(8), 61}}), Eight(), digits, D(8), D(0), 60},
      {"0 with one hole stays", 18, 30, List({{D(0), 60}, {D(8), 61}}), Ring(), digits, D(0), D(8), 60},
      {"0 close to 8 with one upper hole at the line start is 8", 18, 30, List({{D(0), 60}, {D(8), 70}}), Eight(), plain, D(8), D(0), 60},
      {"直 narrow with 1 second is 1", 12, 30, List({{cd::kZhi3, 80}, {one, 85}}), Solid(), plain, one, cd::kZhi3, 80},
      {"a thin 王 is 1", 12, 30, List({{cd::kWang, 80}, {cd::kGong, 85}, {one, 90}}), Solid(), plain, one, cd::kGong, 80},
  };
  for (const auto& c : cases) {
    // The rule edits the list in place, so each case works on a copy.
    Candidates w = c.list;
    fix_alnum_by_shape(c.W, c.H, w, c.image.px.data(), c.ctx);
    EXPECT_EQ(w.code(0), c.c0) << c.what;
    EXPECT_EQ(w.code(1), c.c1) << c.what;
    EXPECT_EQ(w.dist(0), c.d0) << c.what;
  }
}

TEST(NumberRules, LearnedDistancesDecideOnlyOnceLearned) {
  auto D = cd::Digit;
  ShapeContext ctx;
  ctx.lastDigitWidth = 18;
  ctx.lastDigitHeight = 30;
  ctx.charCount = 4;
  LearnedDigits learned;
  learned.Clear();
  // Lies 64 * 1^2 = 64 from the 8 template folded in below and 64 * 19^2 = 23104 from the 0, so
  // the learned distances clearly favour 8.
  const Feature near8 = Flat(31);

  // Nothing learned: a 0 close to 8 with one hole stays 0.
  Candidates w = List({{D(0), 100}, {D(8), 110}});
  Image ring = Ring();
  fix_digit_in_number(2, 2, 18, 30, w, ring.data(), near8, learned, ctx);
  EXPECT_EQ(w.code(0), D(0));

  // Learned 8 near the cell and 0 far: 8 first.
  learned.Fold(8, Flat(30));
  learned.Fold(0, Flat(50));
  w = List({{D(0), 100}, {D(8), 110}});
  // Drawn afresh so that this call starts from the same pixels as the first, and only the learned
  // templates differ.
  ring = Ring();
  fix_digit_in_number(2, 2, 18, 30, w, ring.data(), near8, learned, ctx);
  EXPECT_EQ(w.code(0), D(8));
  EXPECT_EQ(w.code(1), D(0));

  // A poor 7 close to a learned 5 is 5; without a learned 5 it stays.
  w = List({{D(7), 160}, {D(1), 170}});
  Image solid = Solid();
  fix_digit_in_number(2, 2, 18, 30, w, solid.data(), near8, learned, ctx);
  EXPECT_EQ(w.code(0), D(7));
  // 35 is 64 * 4^2 = 1024 from the feature. The 8 template is nearer at 64, yet 5 is expected, so
  // the nearest template alone does not decide what replaces a 7.
  learned.Fold(5, Flat(35));
  fix_digit_in_number(2, 2, 18, 30, w, solid.data(), near8, learned, ctx);
  EXPECT_EQ(w.code(0), D(5));
}

TEST(NumberRules, ShapeCases) {
  auto D = cd::Digit;
  ShapeContext ctx;
  ctx.lastDigitWidth = 20;
  ctx.lastDigitHeight = 30;
  ctx.charCount = 5;
  // With no templates there are no learned distances, so these cases rest on size, image and
  // candidate list alone.
  LearnedDigits none;
  none.Clear();
  // The height passed is 30, the same as the last digit's, so W is the only size that varies. The
  // last two cases differ only in the distance of the 1: at 16 it stays, at 45 it gives way. The
  // second guess is then copied over the first, not swapped with it, so the same code is expected
  // in both places.
  struct {
    const char* what;
    int W;
    Candidates list;
    Image image;
    int c0, c1;
  } cases[] = {
      {"a narrow poor 6 is 1", 8, List({{D(6), 150}, {D(5), 160}}), Solid(), cd::kOne, D(5)},
      {"a narrow good 3 stays", 8, List({{D(3), 110}, {D(5), 160}}), Solid(), D(3), D(5)},
      {"8 with one hole close to 3 is 3", 18, List({{D(8), 120}, {D(3), 130}}), Ring(), D(3), D(8)},
      {"8 with two holes stays", 18, List({{D(8), 120}, {D(3), 130}}), Eight(), D(8), D(3)},
      {"9 close to 8 with two holes is 8", 18, List({{D(9), 120}, {D(8), 125}}), Eight(), D(8), D(9)},
      {"a 1 read wide with a close second takes the second", 19, List({{cd::kOne, 100}, {D(7), 130}, {D(2), 140}}), Solid(), D(7), D(7)},
      {"a 1 read wide but matched closely stays", 19, List({{cd::kOne, 16}, {D(3), 111}, {D(7), 140}}), Solid(), cd::kOne, D(3)},
      {"a 1 read wide and matched less closely takes the second", 19, List({{cd::kOne, 45}, {D(3), 111}, {D(7), 140}}), Solid(), D(3), D(3)},
  };
  for (auto& c : cases) {
    Candidates w = c.list;
    fix_digit_in_number(3, 3, c.W, 30, w, c.image.data(), Flat(0), none, ctx);
    EXPECT_EQ(w.code(0), c.c0) << c.what;
    EXPECT_EQ(w.code(1), c.c1) << c.what;
  }
}
