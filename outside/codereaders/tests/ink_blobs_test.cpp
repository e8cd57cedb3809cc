// The ink blobs by runs against a pixel-by-pixel flood fill of the same definition.
#include "codereaders/ink_blobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

using codereaders::InkBlob;

// 8-connected flood fill from each unlabelled ink pixel in raster order.
std::vector<InkBlob> FloodFill(const std::vector<uint8_t>& grey, int width, int height, int threshold,
                               std::vector<int>& label) {
  label.assign(grey.size(), -1);
  std::vector<InkBlob> blobs;
  std::vector<int> stack;
  for (int start = 0; start < int(grey.size()); ++start) {
    if (grey[size_t(start)] > threshold || label[size_t(start)] >= 0) continue;
    const int id = int(blobs.size());
    InkBlob blob{start % width, start / width, start % width, start / width, 0};
    label[size_t(start)] = id;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % width, y = at / width;
      ++blob.pixels;
      blob.left = std::min(blob.left, x), blob.right = std::max(blob.right, x);
      blob.top = std::min(blob.top, y), blob.bottom = std::max(blob.bottom, y);
      for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
          const int n = ny * width + nx;
          if (grey[size_t(n)] <= threshold && label[size_t(n)] < 0) label[size_t(n)] = id, stack.push_back(n);
        }
    }
    blobs.push_back(blob);
  }
  return blobs;
}

auto Fields(const InkBlob& b) { return std::tuple(b.left, b.top, b.right, b.bottom, b.pixels); }

// Random pictures of every ink density, thin and wide shapes, diagonal chains (joined only
// through corners), snakes that join a blob late (a run joining two blobs met earlier).
TEST(InkBlobs, RunsGiveTheBlobsAndLabelsOfTheFloodFill) {
  std::mt19937 random(7);
  struct Case {
    int width, height, inkPercent;
  };
  std::vector<Case> cases = {{1, 1, 100}, {1, 40, 50}, {40, 1, 50}, {2, 2, 50}, {64, 48, 5},
                             {64, 48, 30}, {64, 48, 45}, {64, 48, 60}, {64, 48, 95}, {333, 201, 40}};
  for (const Case& c : cases) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.inkPercent << "% #" << round);
      std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
      for (uint8_t& g : grey) g = int(random() % 100) < c.inkPercent ? uint8_t(random() % 100) : 200;
      std::vector<int> byRuns, byFill;
      const auto runs = codereaders::LabelInk(grey, c.width, c.height, 99, byRuns);
      const auto fill = FloodFill(grey, c.width, c.height, 99, byFill);
      ASSERT_EQ(runs.size(), fill.size());
      for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(Fields(runs[i]), Fields(fill[i])) << i;
      EXPECT_EQ(byRuns, byFill);
    }
  }
  // A diagonal line, a U whose arms meet only at its bottom, and a W.
  const int w = 9, h = 6;
  std::vector<uint8_t> grey(size_t(w * h), 255);
  for (int k = 0; k < 5; ++k) grey[size_t(k * w + k)] = 0;
  for (int y = 0; y < 6; ++y) grey[size_t(y * w + 6)] = grey[size_t(y * w + 8)] = 0;
  grey[size_t(5 * w + 7)] = 0;
  for (const int x : {1, 3}) grey[size_t(5 * w + x)] = 0;
  std::vector<int> byRuns, byFill;
  const auto runs = codereaders::LabelInk(grey, w, h, 10, byRuns);
  const auto fill = FloodFill(grey, w, h, 10, byFill);
  ASSERT_EQ(runs.size(), fill.size());
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(Fields(runs[i]), Fields(fill[i])) << i;
  EXPECT_EQ(byRuns, byFill);
  std::vector<int> none;
  EXPECT_TRUE(codereaders::LabelInk({}, 0, 0, 10, none).empty());
}

}  // namespace
