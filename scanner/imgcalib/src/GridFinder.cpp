/*
 * Prepares a chart frame in place and reads the checkerboard's corners from it into a distortion
 * block. FindGrid evens out the lighting, then stretches the contrast, because the corner
 * threshold is a fixed number. Grid works outward from one seed corner: four walks measure the
 * extent, a second row and column are walked strictly, and lines through placed neighbours predict
 * the remaining nodes. These stages share the node table and the limits left_, right_, down_ and
 * up_, so their order is fixed. The block is written only after all of them have succeeded.
 */
#include "GridFinder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "CalibrationData.h"
#include "picturefiles/bmp.h"

namespace imgcalib {

namespace {

constexpr int kRows = 27, kColumns = 35;
constexpr int kSeedRow = 14, kSeedColumn = 18;
constexpr int kStep = 50;
constexpr int kQuadrant = 10;
constexpr int kNodeWindow = 5;
// An ideal corner with a contrast of c levels responds with 2 * 100 * c: 80 levels give 16000 and
// pass, 79 give 15800 and fail.
constexpr int64_t kMinScore = 15999;
constexpr int kSeedX0 = 610, kSeedX1 = 670, kSeedY0 = 450, kSeedY1 = 510;

struct Point {
  int x, y;
};

class Frame {
 public:
  Frame(uint8_t* bits, int width, int height)
      : bits_(bits), width_(width), height_(height), stride_(static_cast<int>(picturefiles::BmpStride(width, 8))) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  uint8_t& At(int x, int y) { return bits_[static_cast<size_t>(y) * stride_ + x]; }
  int At(int x, int y) const { return bits_[static_cast<size_t>(y) * stride_ + x]; }

 private:
  uint8_t* bits_;
  int width_, height_, stride_;
};

enum class Polarity { kPositive, kNegative, kFree };

struct Detection {
  bool found = false;
  Point at{};
  int sign = 1;
};

// The corner detector over columns [x0, x1) and rows [y0, y1). `at` is the output position on
// entry (kept when the window leaves the frame).
Detection Detect(const Frame& f, int x0, int x1, int y0, int y1, Polarity polarity, Point at) {
  Detection d;
  d.at = at;
  // The quadrants reach 10 pixels past the window, so this test must come before the loops, or At
  // would read outside the frame.
  if (x0 - kQuadrant < 0 || x1 + kQuadrant >= f.Width() || y0 - kQuadrant < 0 ||
      y1 + kQuadrant >= f.Height())
    return d;
  int64_t best = 0;
  Point bestAt{};
  int bestSign = 1;
  for (int x = x0; x < x1; ++x) {
    for (int y = y0; y < y1; ++y) {
      int64_t r = 0;
      for (int k = 1; k <= kQuadrant; ++k) {
        for (int j = 1; j <= kQuadrant; ++j) {
          r += f.At(x - j, y - k) + f.At(x + j, y + k) - f.At(x + j, y - k) - f.At(x - j, y + k);
        }
      }
      int64_t score = 0;
      int sign = 1;
      switch (polarity) {
        case Polarity::kPositive: score = r; break;
        case Polarity::kNegative: score = -r; break;
        case Polarity::kFree:
          score = r < 0 ? -r : r;
          sign = r > 0 ? 1 : -1;
          break;
      }
      // Equal responses keep the first hit: the smallest x, then the smallest y.
      if (score > 0 && score > best) {
        best = score;
        bestAt = {x, y};
        bestSign = sign;
      }
    }
  }
  if (best > kMinScore) {
    d.found = true;
    d.at = bestAt;
    d.sign = bestSign;
  } else {
    d.at = {(x0 + x1) / 2, (y0 + y1) / 2};
  }
  return d;
}

Detection DetectAround(const Frame& f, Point p, Polarity polarity) {
  return Detect(f, p.x - kNodeWindow, p.x + kNodeWindow, p.y - kNodeWindow, p.y + kNodeWindow,
                polarity, p);
}

// Adds to each pixel what the white frame lacks there against its mean over the middle: with mean
// 180 and white 120, a grey of 90 becomes 150. The white frame is read with the chart frame's
// stride, so both must have the same size.
void FlattenAgainstWhite(Frame& grid, const uint8_t* white) {
  const int w = grid.Width(), h = grid.Height(), stride = grid.Stride();
  int64_t sum = 0, count = 0;
  for (int y = h / 3; y < 2 * h / 3; ++y) {
    for (int x = w / 3; x < 2 * w / 3; ++x) {
      sum += white[static_cast<size_t>(y) * stride + x];
      ++count;
    }
  }
  const int mean = count > 0 ? static_cast<int>(sum / count) : 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int v = grid.At(x, y) + mean - white[static_cast<size_t>(y) * stride + x];
      grid.At(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

void StretchContrast(Frame& grid) {
  const int w = grid.Width(), h = grid.Height();
  int64_t histogram[256] = {};
  for (int y = h / 10; y < h / 10 + (h - h / 5); ++y) {
    for (int x = w / 10; x < w / 10 + (w - w / 5); ++x) ++histogram[grid.At(x, y)];
  }
  // About a third of the pixels counted above, 279620 for 1280 x 1024. Cutting a third at each end
  // puts low among the dark fields and high among the bright ones.
  const int64_t cut = (int64_t{16} * w * h / 25) / 3;
  int low = 0;
  for (int64_t run = 0; low < 255; ++low) {
    run += histogram[low];
    if (run >= cut) break;
  }
  int high = 255;
  for (int64_t run = 0; high > 0; --high) {
    run += histogram[high];
    if (run >= cut) break;
  }
  // A flat frame gives low == high; returning here leaves it unchanged and avoids a division by
  // zero. With 60 and 160, a grey of 110 becomes (255 * 50 + 50) / 100 = 128.
  if (low >= high) return;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int v = grid.At(x, y);
      int out;
      if (v <= low)
        out = 0;
      else if (v >= high)
        out = 255;
      else
        out = (255 * (v - low) + (high - low) / 2) / (high - low);
      grid.At(x, y) = static_cast<uint8_t>(out);
    }
  }
}

class Grid {
 public:
  explicit Grid(const Frame& frame) : frame_(frame) {
    for (auto& row : nodes_) row.fill(Point{-1, -1});
  }

  Point& Node(int row, int column) { return nodes_[row][column]; }
  // Neighbouring corners of a checkerboard have opposite signs. The seed's indices add up to 32,
  // an even number, so s_ is the seed's own sign.
  Polarity Expected(int row, int column) const {
    const int sign = ((row + column) % 2 == 0) ? s_ : -s_;
    return sign > 0 ? Polarity::kPositive : Polarity::kNegative;
  }

  int Find(zdv_calibrate_param& block);

 private:
  struct Direction {
    int dx, dy, dColumn, dRow;
  };
  static constexpr Direction kLeft{-kStep, 0, -1, 0}, kRight{kStep, 0, 1, 0},
      kDown{0, kStep, 0, 1}, kUp{0, -kStep, 0, -1};

  // Walks from (row, column) in a direction; returns the index where it stopped. With `strict`
  // set, a node not found before the limits is a failure (ok = false).
  int Walk(int row, int column, const Direction& d, bool strict, bool& ok);
  bool InWalkRange(int row, int column) const;
  bool FillQuadrant(int columnStart, int columnStep, int rowStart, int rowStep);

  const Frame& frame_;
  std::array<std::array<Point, kColumns>, kRows> nodes_;
  int s_ = 1;
  bool firstWalk_ = true;
  int left_ = 0, right_ = 0, down_ = 0, up_ = 0;
};

bool Grid::InWalkRange(int row, int column) const {
  if (firstWalk_) return column >= 1 && column <= kColumns - 2 && row >= 1 && row <= kRows - 2;
  return column > left_ && column < right_ && row >= up_ && row <= down_ - 1;
}

// Predicts each node by repeating the last step: after (640, 480) and (688, 481) the next guess is
// (736, 482), so the walk follows a bent line. The first step is a plain 50 pixels. A walk that
// ends on a miss returns the missed index, not the last one found.
int Grid::Walk(int row, int column, const Direction& d, bool strict, bool& ok) {
  ok = true;
  Point current = nodes_[row][column];
  Point previous{current.x - d.dx, current.y - d.dy};
  while (true) {
    const int nextRow = row + d.dRow, nextColumn = column + d.dColumn;
    if (firstWalk_) {
      // Testing the present node leaves room for one more step, so row and column stay within the
      // table.
      if (!InWalkRange(row, column)) break;
    } else if (!InWalkRange(nextRow, nextColumn)) {
      break;
    }
    row = nextRow;
    column = nextColumn;
    const Point p{2 * current.x - previous.x, 2 * current.y - previous.y};
    const Detection found = DetectAround(frame_, p, Expected(row, column));
    if (!found.found) {
      if (strict) ok = false;
      break;
    }
    nodes_[row][column] = found.at;
    previous = current;
    current = found.at;
    // Nineteen rows ending at down_ - 1 are enough, so down_ must be known before the upward walk
    // starts.
    if (firstWalk_ && d.dRow < 0 && row == down_ - kGridRows) break;
  }
  return d.dColumn != 0 ? column : row;
}

// Fills one quarter outward from the walked lines. A node is where the line through its two row
// neighbours meets the line through its two column neighbours: (640, 430), (690, 430) and (590,
// 480), (590, 530) give the denominator 2500 and the crossing (590, 430).
bool Grid::FillQuadrant(int columnStart, int columnStep, int rowStart, int rowStep) {
  for (int c = columnStart; c > left_ && c < right_; c += columnStep) {
    for (int r = rowStart; r >= up_ && r <= down_ - 1; r += rowStep) {
      const Point p1 = nodes_[r][c - columnStep], p2 = nodes_[r][c - 2 * columnStep];
      const Point q1 = nodes_[r - rowStep][c], q2 = nodes_[r - 2 * rowStep][c];
      const int64_t denominator = int64_t{p1.x - p2.x} * (q1.y - q2.y) -
                                  int64_t{p1.y - p2.y} * (q1.x - q2.x);
      if (denominator == 0) return false;
      const int64_t a = int64_t{p1.x} * p2.y - int64_t{p1.y} * p2.x;
      const int64_t b = int64_t{q1.x} * q2.y - int64_t{q1.y} * q2.x;
      const Point cross{static_cast<int>((a * (q1.x - q2.x) - int64_t{p1.x - p2.x} * b) / denominator),
                        static_cast<int>((a * (q1.y - q2.y) - int64_t{p1.y - p2.y} * b) / denominator)};
      const Detection found = DetectAround(frame_, cross, Expected(r, c));
      // A corner too faint to detect keeps the computed crossing, so one weak node does not fail
      // the whole grid.
      const Point at = found.found ? found.at : cross;
      if (at.x < 0 || at.x >= frame_.Width() || at.y < 0 || at.y >= frame_.Height()) return false;
      nodes_[r][c] = at;
    }
  }
  return true;
}

int Grid::Find(zdv_calibrate_param& block) {
  const Detection seed = Detect(frame_, kSeedX0, kSeedX1, kSeedY0, kSeedY1, Polarity::kFree,
                                Point{(kSeedX0 + kSeedX1) / 2, (kSeedY0 + kSeedY1) / 2});
  if (!seed.found) return kGridNotFound;
  nodes_[kSeedRow][kSeedColumn] = seed.at;
  s_ = seed.sign;

  bool ok = true;
  left_ = Walk(kSeedRow, kSeedColumn, kLeft, false, ok);
  right_ = Walk(kSeedRow, kSeedColumn, kRight, false, ok);
  down_ = Walk(kSeedRow, kSeedColumn, kDown, false, ok);
  up_ = Walk(kSeedRow, kSeedColumn, kUp, false, ok);
  // left_ and right_ are the columns just outside the corners, so 25 corners make a difference of
  // 26, while up_ counts as a kept row.
  if (right_ - left_ != kGridColumns + 1 || down_ != up_ + kGridRows) return kGridNotFound;

  firstWalk_ = false;
  const Point guess{nodes_[kSeedRow][kSeedColumn + 1].x, nodes_[kSeedRow + 1][kSeedColumn].y};
  const Detection second = DetectAround(frame_, guess, Expected(kSeedRow + 1, kSeedColumn + 1));
  if (!second.found) return kGridNotFound;
  nodes_[kSeedRow + 1][kSeedColumn + 1] = second.at;
  // The strict walks also catch a chart of 18 rows: the upward walk from the seed then misses at
  // down_ - 19, which satisfies the count above, but here that row is missed again and ends the
  // search.
  for (const Direction& d : {kLeft, kRight, kDown, kUp}) {
    Walk(kSeedRow + 1, kSeedColumn + 1, d, true, ok);
    if (!ok) return kGridNotFound;
  }

  // The lower quarters start at row 15 and need row 13, which the upper ones fill, so the upper
  // calls come first.
  if (!FillQuadrant(kSeedColumn - 1, -1, kSeedRow - 1, -1) ||
      !FillQuadrant(kSeedColumn + 2, 1, kSeedRow - 1, -1) ||
      !FillQuadrant(kSeedColumn - 1, -1, kSeedRow + 1, 1) ||
      !FillQuadrant(kSeedColumn + 2, 1, kSeedRow + 1, 1))
    return kGridNotFound;

  block.tag = kTag;
  block.width = static_cast<int16_t>(frame_.Width());
  block.height = static_cast<int16_t>(frame_.Height());
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      const Point& p = nodes_[up_ + r][left_ + 1 + c];
      block.x[r][c] = static_cast<int16_t>(p.x);
      block.y[r][c] = static_cast<int16_t>(p.y);
    }
  }
  return kOk;
}

}  // namespace

int FindGrid(uint8_t* grid, const uint8_t* white, int width, int height,
             zdv_calibrate_param& block) {
  Frame frame(grid, width, height);
  FlattenAgainstWhite(frame, white);
  StretchContrast(frame);
  Grid finder(frame);
  return finder.Find(block);
}

}  // namespace imgcalib
