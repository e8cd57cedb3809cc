// The text bands of a binarised field window.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "charrec/Window.h"

using namespace zdv::charrec;

namespace {

// A window W x H (rows from the top) with ink rows in the given bands.
std::vector<uint8_t> Window(int W, int H, std::vector<std::pair<int, int>> inkRows) {
  std::vector<uint8_t> w(static_cast<size_t>(W) * H, 0);
  for (auto [a, b] : inkRows)
    for (int r = a; r <= b; ++r)
      for (int c = 10; c < W - 60; c += 3) w[static_cast<size_t>(r) * W + c] = 1;
  return w;
}

}  // namespace

TEST(FieldWindow, BandsSeparatedByEmptyRows) {
  struct Case {
    const char* what;
    int W, H;
    std::vector<std::pair<int, int>> ink;
    LineContextView ctx;
    std::vector<std::pair<int, int>> bands;  // y0, y1
  };
  const std::vector<Case> cases = {
      {"taller than 200 rows", 300, 201, {{10, 60}, {100, 150}}, {2, 5, 1}, {{0, 200}}},
      {"low window", 300, 50, {{10, 40}}, {2, 5, 1}, {{0, 49}}},
      {"two tall bands", 300, 150, {{10, 50}, {90, 130}}, {2, 5, 1}, {{10, 50}, {90, 130}}},
      {"a short band is dropped", 300, 150, {{10, 50}, {90, 100}}, {2, 5, 1}, {{10, 50}}},
      {"three bands", 300, 180, {{5, 40}, {60, 100}, {130, 170}}, {2, 5, 1}, {{0, 179}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> w = Window(c.W, c.H, c.ink);
    const auto bands = SplitFieldRows(w, c.W, c.H, c.ctx);
    ASSERT_EQ(bands.size(), c.bands.size()) << c.what;
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].y0, c.bands[i].first) << c.what;
      EXPECT_EQ(bands[i].y1, c.bands[i].second) << c.what;
      EXPECT_EQ(bands[i].x0, 0);
      EXPECT_EQ(bands[i].x1, c.W - 1);
    }
  }
}

TEST(FieldWindow, EvenBandsFollowTheExpectedLineHeight) {
  std::vector<uint8_t> w = Window(200, 90, {{2, 26}, {32, 56}, {62, 86}});
  const auto three = SplitEvenRows(w, 200, 90, 30, {2, 5, 1});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].y0, 0);
  EXPECT_GE(three[0].y1, 27);
  EXPECT_LE(three[0].y1, 31);
  EXPECT_EQ(three[1].y0, three[0].y1 + 1);
  EXPECT_EQ(SplitEvenRows(w, 200, 90, 9, {2, 5, 1}).size(), 1u);   // no usable height
  EXPECT_EQ(SplitEvenRows(w, 200, 90, 100, {2, 5, 1}).size(), 1u);  // one line high
}

TEST(FieldWindow, TallBoxesInTheMiddleOfTheCardAreCutByTheExpectedHeight) {
  // Three lines of 25 rows, 5 apart: too low for bands of their own, so the finder by empty
  // rows answers the whole window, the finder by height three bands.
  const struct {
    int low, expectedHeight;
    size_t lines;
  } cases[] = {{250, 30, 3},   // in the middle of the card, more than one and a half lines high
               {150, 30, 1},   // low on the card
               {400, 30, 1},   // reaching the top of the card (high row 489)
               {250, 60, 1}};  // about one line of the expected height
  for (const auto& c : cases) {
    std::vector<uint8_t> w = Window(300, 90, {{2, 26}, {32, 56}, {62, 86}});
    zdv::RecogniserContext context;
    context.lineIndex = 3;
    context.lastLineIndex = 6;
    context.expectedLineHeight = c.expectedHeight;
    const zdv::PageBox box{100, 399, c.low, c.low + 89};
    EXPECT_EQ(FieldBoxLines(w, box, context).size(), c.lines) << c.low << " " << c.expectedHeight;
  }
}

TEST(FieldWindow, OneThresholdForTheWindowAndWhiteOutsideThePage) {
  // A page of 60 x 40 grey 230 with a mid-grey stroke (rows 10..14, stored rows) and a dark one
  // (rows 25..29): one threshold between background and ink takes both.
  std::vector<uint8_t> page(60 * 40, 230);
  for (int y = 10; y <= 14; ++y)
    for (int x = 5; x <= 50; ++x) page[size_t(y) * 60 + x] = 120;
  for (int y = 25; y <= 29; ++y)
    for (int x = 5; x <= 50; ++x) page[size_t(y) * 60 + x] = 20;
  const zdv::PageView view{page.data(), 60, 40, 60};
  std::vector<uint8_t> out;
  ThresholdWindow(view, 0, 0, 69, 39, out);  // ten columns past the page's right edge
  ASSERT_EQ(out.size(), 70u * 40u);
  auto at = [&](int x, int storedRow) { return out[size_t(39 - storedRow) * 70 + x]; };  // top row first
  EXPECT_EQ(at(20, 12), 1);
  EXPECT_EQ(at(20, 27), 1);
  EXPECT_EQ(at(20, 20), 0);
  EXPECT_EQ(at(65, 12), 0);  // outside the page
}
