// TitleSearch.cpp - SplitLevel and the six stages of SearchTitle.
//
//   SplitLevel
//   RemoveBlankRows        stage 1
//   BinarisePicture        stage 2 (twenty overlapping bands), BinariseTemplate
//   SearchBand             stage 3
//   MatchCharacters        stage 4
//   FitSkew                stage 5 (least squares over the matched characters)
//   LevelAndRefine         stage 6
#include "TitleSearch.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace titleseek {
namespace {

// Finds a line of characters in a grey picture with the help of a template image of that line, and
// measures its slant. SearchTitle works on copies: it whitens empty rows at both ends, reduces
// picture and template to dark and light, picks the best band by column profiles, then places the
// template's characters one by one. Those placements serve only to fit the skew; the reported box
// is the band's, turned by that skew and trimmed. The order matters, because the blank-row stage
// needs grey values and the later ones count pixels equal to kDark. Low row numbers are the bottom
// of the picture.
constexpr uint8_t kDark = 0;
constexpr uint8_t kLight = 255;
constexpr int kMinStrongPerRow = 5;
constexpr int kBands = 20;
constexpr int kThresholdLift = 20;
constexpr int kSparseLevel = 40;
constexpr int kClampMargin = 10;
// In radians, about 11.5 degrees; FitSkew treats a steeper fit as no skew.
constexpr double kMaxSkew = 0.2;

using Histogram = std::array<int, 256>;

// Row-major pixels. at does no range check, so callers keep x and y inside.
struct Grid {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

int RoundHalfUp(double v) { return int(std::trunc(v + 0.5)); }

// Rows are judged by how many strong steps between horizontal neighbours they hold, with the limit
// for a strong step taken from the picture's own histogram of steps.
void RemoveBlankRows(Grid& p) {
  Histogram hist{};
  hist[0] += p.height;  // column 0 has no gradient
  for (int y = 0; y < p.height; ++y) {
    for (int x = 1; x < p.width; ++x) ++hist[size_t(std::abs(p.at(x, y) - p.at(x - 1, y)))];
  }
  const int t = SplitLevel(hist);
  std::vector<int> strong(size_t(p.height), 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 1; x < p.width; ++x) strong[size_t(y)] += std::abs(p.at(x, y) - p.at(x - 1, y)) > t;
  }
  auto whiten = [&](int y) { std::fill_n(&p.at(0, y), p.width, kLight); };
  // Whitening runs inwards from each end and stops at the first row with enough strong steps, so
  // blank rows between text lines stay as they are. If no row qualifies, the whole picture turns
  // white.
  for (int y = 0; y < p.height && strong[size_t(y)] < kMinStrongPerRow; ++y) whiten(y);
  for (int y = p.height - 1; y >= 0 && strong[size_t(y)] < kMinStrongPerRow; --y) whiten(y);
}

void BinarisePicture(Grid& p) {
  // Bands overlap, so a later band revisits pixels already set to 0 or 255; its histogram and
  // comparison must use the grey values kept here.
  const Grid r = p;
  const int h = p.height, e = h / 6;
  for (int k = 1; k <= kBands; ++k) {
    // Each band is widened by a sixth of the height on both sides. For h = 512 and k = 10, a =
    // 230, b = 256 and e = 85, so the band covers rows 145 to 341.
    const int a = (k - 1) * h / kBands, b = k * h / kBands;
    const int lo = std::max(a - e, 0), hi = std::min(b + e, h - 1);
    Histogram hist{};
    for (int y = lo; y <= hi; ++y) {
      for (int x = 0; x < p.width; ++x) ++hist[r.at(x, y)];
    }
    const int s = SplitLevel(hist) + kThresholdLift;
    int c = s;
    // Raises the threshold through the run of sparsely used levels above s, up to just below the
    // first busy one. With s = 120 and level 140 the first to hold 40 pixels, c becomes 139.
    for (int level = s + 1; level <= 255 && hist[size_t(level)] < kSparseLevel; ++level) ++c;
    for (int y = lo; y < hi; ++y) {
      for (int x = 0; x < p.width; ++x) {
        // Dark wins: a pixel made dark by one band stays dark, while a light one can still be
        // turned dark by a later band.
        if (p.at(x, y) != kDark) p.at(x, y) = r.at(x, y) < c ? kDark : kLight;
      }
    }
  }
}

void BinariseTemplate(Grid& t) {
  Histogram hist{};
  for (uint8_t v : t.pixels) ++hist[v];
  const int level = SplitLevel(hist);
  // A single threshold without lift serves the template; the level itself counts as dark, so at
  // level 100 a value of 100 is dark and 101 light.
  for (uint8_t& v : t.pixels) v = v > level ? kLight : kDark;
}

// Stage 3: the band of the template's height whose column profile fits the template's first
// three characters best; nothing when no band can be tried.
bool SearchBand(const Grid& p, const Grid& t, int n, TitleBox& title) {
  const int W = p.width, H = p.height, tw = t.width, th = t.height;
  // The number of columns compared, three character widths: tw = 100 and n = 7 give 3 * 14 = 42.
  const int d = 3 * (tw / n);
  std::vector<int> T(size_t(std::max(tw - 1, d)), 0);
  for (int x = 0; x + 1 < tw; ++x) {
    // The profile counts dark pixels per column and leaves out the last row. The picture's profile
    // below also sums th - 1 rows, which keeps the two comparable.
    for (int y = 0; y + 1 < th; ++y) T[size_t(x)] += t.at(x, y) == kDark;
  }
  std::vector<int> Q(size_t(W), 0);
  bool found = false;
  int bestScore = INT_MAX;
  for (int yHigh = H - 1; yHigh >= th + 1; --yHigh) {
    const int yLow = yHigh - th + 1;
    std::fill(Q.begin(), Q.end(), 0);
    for (int y = yLow; y < yHigh; ++y) {
      for (int x = 0; x + 1 < W; ++x) Q[size_t(x)] += p.at(x, y) == kDark;
    }
    // A template almost as wide as the picture leaves no shift to try; the band then keeps shift 0
    // and this starting score.
    int shift = 0, score = kNoMatchScore;
    for (int s = 0; s <= W - tw - 2; ++s) {
      int distance = 0;
      // Sum of the column differences, lower is better: counts 5, 9 against 7, 6 give 2 + 3 = 5.
      for (int k = 0; k < d; ++k) distance += std::abs(Q[size_t(s + k)] - T[size_t(k)]);
      if (distance < score) {
        score = distance;
        shift = s;
      }
    }
    if (score <= bestScore) {  // equal scores: the lower band
      bestScore = score;
      title.x0 = shift;
      // The right edge is inclusive, so the box is normally one column wider than the template:
      // shift 50 and tw = 100 give columns 50 to 150, width 101.
      title.x1 = std::min(shift + tw, W - 1);
      title.yHigh = yHigh;
      title.yLow = yLow;
      title.height = th;
      title.width = title.x1 - title.x0 + 1;
      title.score = score;
      found = true;
    }
  }
  return found;
}

// The box is filled in even without a match, because the next character's window is placed from
// it; matched decides whether FitSkew gets to see it.
struct Character {
  TitleBox box;
  bool matched = false;
};

// Stage 4.
std::vector<Character> MatchCharacters(const Grid& p, const Grid& t, int n, const TitleBox& title) {
  const int W = p.width, H = p.height, tw = t.width, th = t.height, cw = tw / n;
  const int winX0 = title.x0, winX1 = std::min(title.x0 + tw, W - 1);
  const int winW = winX1 - winX0 + 1;
  // The first window is the band itself, exactly th rows high, so the first character can move
  // only sideways.
  int winLow = title.yLow, winHigh = title.yHigh;
  std::vector<Character> chars(static_cast<size_t>(n));
  std::vector<std::pair<int, int>> dark;  // dark pixels of the slice, (column, row)
  for (int i = 0; i < n; ++i) {
    dark.clear();
    // Slices are cw + 1 columns wide and share a column with the next one; the last slice can
    // therefore reach column tw, which the test below skips.
    for (int j = 0; j <= cw; ++j) {
      const int column = i * cw + j;
      if (column >= tw) continue;  // past the template: light
      for (int r = 0; r < th; ++r) {
        if (t.at(column, r) == kDark) dark.emplace_back(j, r);
      }
    }
    const int winH = winHigh - winLow + 1;
    const int maxOx = winW - (cw + 1), maxOy = winH - th;
    int best = 0, bestOx = 0, bestOy = 0;
    for (int oy = 0; oy <= maxOy; ++oy) {
      for (int ox = 0; ox <= maxOx; ++ox) {
        int score = 0;
        // Counts the template's dark pixels that fall on dark picture pixels. Extra dark pixels in
        // the picture cost nothing.
        for (const auto& [j, r] : dark) score += p.at(winX0 + ox + j, winLow + oy + r) == kDark;
        // A tie keeps the earlier placement, which is the lowest row and then the leftmost column.
        if (score > best) {
          best = score;
          bestOx = ox;
          bestOy = oy;
        }
      }
    }
    Character& c = chars[size_t(i)];
    c.matched = best > 0;
    // A score of 0 arises, for example, from a slice without dark pixels. The estimated place
    // keeps the following windows on the line.
    if (!c.matched && i > 0) {  // continue the line from the previous character
      const TitleBox& prev = chars[size_t(i - 1)].box;
      // std::clamp needs a lower bound no greater than the upper one, hence the max with 0.
      bestOx = std::clamp(prev.x0 + cw - winX0, 0, std::max(maxOx, 0));
      bestOy = std::clamp(prev.yLow - winLow, 0, std::max(maxOy, 0));
    }
    c.box.x0 = winX0 + bestOx;
    c.box.x1 = c.box.x0 + cw;
    c.box.yLow = winLow + bestOy;
    c.box.yHigh = c.box.yLow + th - 1;
    // The next character may sit up to half a height above or below this one, which lets the
    // search follow a slanted line. With th = 30 and yLow = 100 the window is rows 85 to 144.
    winLow = std::max(c.box.yLow - th / 2, 0);
    winHigh = std::min(c.box.yHigh + th / 2, H - 1);
  }
  return chars;
}

// Stage 6.
void LevelAndRefine(const Grid& p, int th, float skew, TitleBox& box) {
  const int W = p.width, H = p.height;
  const double cosine = std::cos(double(skew)), sine = std::sin(double(skew));
  // Starts all light, because the forward turn below doesn't reach every target pixel and the rest
  // must not count as text.
  Grid turned{std::vector<uint8_t>(p.pixels.size(), kLight), W, H};
  for (int x = 0; x < W; ++x) {
    for (int y = 0; y < H; ++y) {
      int tx = 0, ty = 0;
      TurnPoint(x, y, W, H, cosine, sine, tx, ty);
      if (tx >= 0 && tx < W && ty >= 0 && ty < H) turned.at(tx, ty) = p.at(x, y);
    }
  }
  int x0 = 0, yLow = 0;
  // The box corner goes through the same turn as the pixels, so the box stays on its text in the
  // levelled picture.
  TurnPoint(box.x0, box.yLow, W, H, cosine, sine, x0, yLow);
  const int width = box.width;
  x0 = std::max(x0, 0);
  // Keeps the box clear of the right edge: W = 512 and width = 101 allow x0 up to 401.
  x0 = std::min(x0, W - width - kClampMargin);
  yLow = std::max(yLow, 0);
  yLow = std::min(yLow, H - th - kClampMargin);
  x0 = std::max(x0, 0);  // a template that leaves no margin: keep the box in the picture
  yLow = std::max(yLow, 0);
  box.x0 = x0;
  box.x1 = x0 + width - 1;
  box.yLow = yLow;
  box.yHigh = yLow + th - 1;
  const int lastColumn = std::min(box.x1, W - 1);
  // Kept apart because the loop raises box.yLow while it still counts rows from the original
  // start.
  const int firstRow = box.yLow;
  for (int r = 0; r < th && firstRow + r < H; ++r) {
    int longest = 0, run = 0;
    for (int x = box.x0; x <= lastColumn; ++x) {
      run = turned.at(x, firstRow + r) == kDark ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    // A row counts as empty when one unbroken light run exceeds half the width, at width 101 more
    // than 50 pixels. Trimming goes upwards from the bottom and ends at the first row that fails
    // this.
    if (longest <= width / 2) break;
    ++box.yLow;
  }
}

}  // namespace

// Least-squares line through the box centres and lower edges, measured from the first box. Centres
// 0, 20, 40 with lower edges 0, 2, 4 give num = 80, den = 800, slope 0.1 and a skew of about
// -0.0997.
float FitSkew(std::span<const TitleBox> characters) {
  if (characters.size() < 2) return 0.0f;
  const TitleBox& first = characters.front();
  const int refX = (first.x0 + first.x1) / 2, refY = first.yLow;
  double meanX = 0;
  for (const TitleBox& c : characters) meanX += double((c.x0 + c.x1) / 2 - refX);
  meanX /= double(characters.size());
  double num = 0, den = 0;
  for (const TitleBox& c : characters) {
    const double X = double((c.x0 + c.x1) / 2 - refX), Y = double(c.yLow - refY);
    num += Y * (X - meanX);
    den += (X - meanX) * (X - meanX);
  }
  // Happens when the centres share one column, where no slope exists.
  if (den == 0) return 0.0f;
  // Negated, so that turning by the result through TurnPoint brings the line level.
  const float skew = float(-std::atan(num / den));
  return std::fabs(double(skew)) > kMaxSkew ? 0.0f : skew;
}

// Finds the level that best separates a histogram into two groups, in the manner of Otsu: the
// group sizes times the squared distance of their means. Level i itself belongs to neither group.
// Ten pixels at 50 and ten at 200 score 10 * 10 * 150 * 150 for i from 51 to 199, and the first
// wins, so 51 is returned.
int SplitLevel(std::span<const int, 256> h) {
  float bestScore = 0;
  int best = 0;
  for (int i = 2; i <= 253; ++i) {
    float wA = 0, sA = 0, wB = 0, sB = 0;
    for (int l = 0; l < i; ++l) {
      wA += float(h[size_t(l)]);
      sA += float(l) * float(h[size_t(l)]);
    }
    for (int l = i + 1; l < 256; ++l) {
      wB += float(h[size_t(l)]);
      sB += float(l) * float(h[size_t(l)]);
    }
    float mA = 0, mB = 0;
    // Weights are whole counts, so this tests for at least one pixel. It avoids a division by
    // zero, and an empty side makes the score 0; with a single grey level the result stays 0.
    if (wA > 0.4f) mA = sA / wA; else wA = 0;
    if (wB > 0.4f) mB = sB / wB; else wB = 0;
    const float difference = mA - mB;
    const float score = float(double(wA) * double(wB) * double(difference) * double(difference));
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// Turns a point about the centre (W / 2, H / 2). The result can lie outside the picture, so
// callers have to test or clamp it.
void TurnPoint(int x, int y, int W, int H, double cosine, double sine, int& tx, int& ty) {
  const double dx = x - W / 2, dy = y - H / 2;
  tx = W / 2 + RoundHalfUp(dx * cosine - dy * sine);
  ty = H / 2 + RoundHalfUp(dx * sine + dy * cosine);
}

int SearchTitle(std::span<const uint8_t> picture, int W, int H, TitleSearchRecord& record,
                std::span<const uint8_t> templ, int tw, int th) {
  if (W < 1 || H < 1 || tw < 1 || th < 1 || picture.size() < size_t(W) * size_t(H) ||
      templ.size() < size_t(tw) * size_t(th)) {
    return 0;
  }
  if (tw > W || th > H) return 0;
  int n = record.n;
  // Takes characters to be about as wide as high: a 120 x 30 template gives 4.
  if (n <= 0) n = tw / th;
  if (n <= 3 || n > kMaxCharacters) return 0;
  if (th >= H - 1) return 0;  // no band to try
  record.tw = tw;
  record.th = th;
  record.n = n;

  // Copies, since the stages overwrite their pixels; the caller's buffers stay as they were.
  Grid p{std::vector<uint8_t>(picture.begin(), picture.begin() + ptrdiff_t(W) * H), W, H};
  Grid t{std::vector<uint8_t>(templ.begin(), templ.begin() + ptrdiff_t(tw) * th), tw, th};
  RemoveBlankRows(p);
  BinarisePicture(p);
  BinariseTemplate(t);
  TitleBox title;
  if (!SearchBand(p, t, n, title)) return 0;
  const std::vector<Character> chars = MatchCharacters(p, t, n, title);
  std::vector<TitleBox> matched;
  for (const Character& c : chars) {
    // Estimated boxes are left out so they can't bend the fit; with fewer than two real matches
    // the skew is 0.
    if (c.matched) matched.push_back(c.box);
  }
  record.skew = FitSkew(matched);
  LevelAndRefine(p, th, record.skew, title);
  // The box is stored only on success, whereas tw, th and n are already set when the search
  // begins.
  record.box = title;
  return 1;
}

}  // namespace titleseek
