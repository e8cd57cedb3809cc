/*
 * Grey rows become histograms and thresholds, thresholds become ink runs, and runs become
 * component boxes or labels that the skew and line finding work on. The functions keep no state
 * between calls, so the caller passes each result on: the boxes FindComponents fills are the input
 * of EstimateSkew, and the angle from there is what RotateImage takes. Both component finders
 * differ only in how they read a row's runs and leave the joining to LabelRuns. Failure is told by
 * return value or by leaving the argument unchanged, and several functions catch a failed
 * allocation themselves.
 */
#include "Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace zdv {

// The bounds are inclusive and are clamped to the image, so a region wholly outside leaves all 256
// counts at zero instead of reading out of range.
void RegionHistogram(const GreyImage& image, int c0, int c1, int r0, int r1, int histogram[256]) {
  std::fill(histogram, histogram + 256, 0);
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, image.width - 1);
  r1 = std::min(r1, image.height - 1);
  for (int r = r0; r <= r1; ++r) {
    const uint8_t* row = image.row(r);
    for (int c = c0; c <= c1; ++c) ++histogram[row[c]];
  }
}

// Picks the level that maximises the between-class variance, as Otsu's method does. Only an end
// past the right or last row is refused; negative starts are clamped by RegionHistogram. A region
// with a single grey level, or with no pixels, writes 0.
void RectThreshold(const GreyImage& image, const Rect& rect, int& threshold) {
  if (rect.y1 >= image.height || rect.x1 >= image.width) return;
  int h[256];
  RegionHistogram(image, rect.x0, rect.x1, rect.y0, rect.y1, h);
  int64_t n = 0, s = 0;
  for (int v = 0; v < 256; ++v) {
    n += h[v];
    s += static_cast<int64_t>(v) * h[v];
  }
  int64_t f = 0, sf = 0;
  double best = 0;
  int result = 0;
  // The dark class may hold at most 80% of the pixels. With 30 pixels at 50 and 70 at 200 the
  // limit is 80: level 50 scores 150 * 150 * 30 * 70, levels 51 to 199 only tie, and level 200
  // brings the count to 100 and ends the search, so the result is 50.
  const int64_t limit = static_cast<int64_t>(static_cast<double>(n) * 0.8);
  for (int i = 0; i < 256; ++i) {
    f += h[i];
    sf += static_cast<int64_t>(i) * h[i];
    if (limit < f) break;
    if (f > 0 && f < n) {
      const double m1 = static_cast<double>(sf) / static_cast<double>(f);
      const double m2 = static_cast<double>(s - sf) / static_cast<double>(n - f);
      const double measure = (m1 - m2) * (m1 - m2) * static_cast<double>(f) *
                             static_cast<double>(n - f);
      if (measure > best) {
        best = measure;
        result = i;
      }
    }
  }
  threshold = result;
}

namespace {

constexpr int kMaxRunsPerRow = 999;
constexpr int kMaxLabels = 40000;

struct Run {
  int start, end, label;  // end inclusive
};

// The run-based 8-connected labelling shared by the grey and the one-bit finders. `rowRuns`
// lists the foreground runs of one stored row.
template <typename RowRuns>
bool LabelRuns(int width, int height, RowRuns rowRuns, std::vector<ComponentBox>& out) {
  out.clear();
  // With 8-connectivity a 2x2 block can hold pixels of only one component, so a 5x3 image has at
  // most 3 * 2 = 6. Label kMaxLabels caps this for large images and bounds the memory taken below.
  const int64_t capacity =
      std::min<int64_t>(static_cast<int64_t>((width + 1) / 2) * ((height + 1) / 2), kMaxLabels);
  std::vector<ComponentBox> boxes;
  std::vector<uint8_t> used;
  try {
    boxes.resize(static_cast<size_t>(capacity) + 1);
    used.assign(static_cast<size_t>(capacity) + 1, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Labels given up in merges are reused, lowest first, which keeps the numbers under the
  // capacity. The output order is therefore label order and need not follow the row in which a
  // component first appears.
  std::set<int> freed;
  int nextUnused = 0;
  std::vector<Run> previous, current;
  std::vector<int> touching;
  for (int r = 0; r < height; ++r) {
    current.clear();
    if (!rowRuns(r, current)) return false;
    if (static_cast<int>(current.size()) > kMaxRunsPerRow) return false;
    for (size_t si = 0; si < current.size(); ++si) {
      Run& s = current[si];
      touching.clear();
      for (const Run& p : previous) {
        // The -1 admits diagonal contact: runs 3..5 and 6..8 give 5 - 6 = -1 and touch, while 3..5
        // and 7..8 give -2 and do not.
        if (std::min(p.end, s.end) - std::max(p.start, s.start) >= -1) {
          if (std::find(touching.begin(), touching.end(), p.label) == touching.end())
            touching.push_back(p.label);
        }
      }
      const int length = s.end - s.start + 1;
      if (touching.empty()) {
        int label;
        if (!freed.empty() && *freed.begin() < nextUnused) {
          label = *freed.begin();
          freed.erase(freed.begin());
        } else {
          label = nextUnused++;
        }
        // `out` was cleared at the start and is filled only after the last row, so a failure here
        // leaves it empty.
        if (label >= capacity) return false;
        boxes[label] = ComponentBox{s.start, s.end, r, r, length};
        used[label] = 1;
        s.label = label;
        continue;
      }
      // The run joins the first component it touches, and the others it touches are folded into
      // that one. This is how the two arms of a U become one box at the row where they meet.
      const int k = touching.front();
      for (size_t t = 1; t < touching.size(); ++t) {
        const int f = touching[t];
        if (!used[f]) continue;
        ComponentBox& a = boxes[k];
        const ComponentBox& b = boxes[f];
        // y1 is left out of the merge because the surviving box gets y1 = r below, and no box can
        // reach further than the current row.
        a.x1 = std::max(a.x1, b.x1);
        a.y0 = std::min(a.y0, b.y0);
        a.x0 = std::min(a.x0, b.x0);
        a.count += b.count;
        used[f] = 0;
        freed.insert(f);
        // Runs of the previous row and those already handled in this row must take the surviving
        // label at once. Label f is free from here on and may go to a new component in the same
        // row, which would otherwise be mixed up with the old one.
        for (Run& p : previous)
          if (p.label == f) p.label = k;
        for (size_t q = 0; q < si; ++q)
          if (current[q].label == f) current[q].label = k;
      }
      ComponentBox& a = boxes[k];
      a.y1 = r;
      a.x0 = std::min(a.x0, s.start);
      a.x1 = std::max(a.x1, s.end);
      a.count += length;
      s.label = k;
    }
    std::swap(previous, current);
  }
  for (int label = 0; label < nextUnused; ++label)
    if (used[label]) out.push_back(boxes[label]);
  return true;
}

}  // namespace

// Ink is strictly darker than the threshold, so a pixel equal to it is background and a threshold
// of 0 finds nothing.
bool FindComponents(const GreyImage& image, int threshold, std::vector<ComponentBox>& out) {
  if (image.empty()) {
    out.clear();
    return false;
  }
  return LabelRuns(
      image.width, image.height,
      [&](int r, std::vector<Run>& runs) {
        const uint8_t* row = image.row(r);
        int c = 0;
        while (c < image.width) {
          if (row[c] < threshold) {
            const int start = c;
            while (c < image.width && row[c] < threshold) ++c;
            runs.push_back(Run{start, c - 1, -1});
            if (static_cast<int>(runs.size()) > kMaxRunsPerRow) return false;
          } else {
            ++c;
          }
        }
        return true;
      },
      out);
}

bool FindComponentsBits(const uint8_t* bits, int width, int height,
                        std::vector<ComponentBox>& out) {
  if (bits == nullptr || width <= 0 || height <= 0) {
    out.clear();
    return false;
  }
  // The buffer must hold `height` rows of this stride, padding included; the stride is not simply
  // width / 8.
  const size_t stride = picturefiles::BmpStride(width, 1);
  return LabelRuns(
      width, height,
      [&](int r, std::vector<Run>& runs) {
        const uint8_t* row = bits + static_cast<size_t>(r) * stride;
        // The leftmost pixel is the highest bit of its byte: column 10 is byte 1, shifted right by
        // 7 - 2 = 5.
        auto set = [&](int c) { return (row[c >> 3] >> (7 - (c & 7))) & 1; };
        int c = 0;
        while (c < width) {
          if (set(c)) {
            const int start = c;
            while (c < width && set(c)) ++c;
            runs.push_back(Run{start, c - 1, -1});
            if (static_cast<int>(runs.size()) > kMaxRunsPerRow) return false;
          } else {
            ++c;
          }
        }
        return true;
      },
      out);
}

// A Hough-style vote: for each trial angle every component centre is projected along that slope to
// its intercept cy - cx * tan, and intercepts are counted in bins of binSize. Centres on one
// printed line fall into one bin when the angle fits. `first` must not exceed `last`, and `angle`
// is written only on success.
int EstimateSkew(const std::vector<ComponentBox>& components, double first, double last,
                 double step, int binSize, double& angle) {
  if (components.empty() || binSize <= 0 || step <= 0) return 1;
  int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
  for (const ComponentBox& c : components) {
    const int cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
    minX = std::min(minX, cx);
    maxX = std::max(maxX, cx);
    minY = std::min(minY, cy);
    maxY = std::max(maxY, cy);
  }
  const double tf = std::tan(first), tl = std::tan(last);
  int low, high;
  // The smallest and largest intercepts depend on the signs of the slopes. For centres with x >=
  // 0, a positive slope lowers the intercept most at maxX and a negative one raises it most at
  // maxX, hence three cases. The bin test in the voting loop drops centres that rounding still
  // puts outside.
  if (first >= 0) {
    low = static_cast<int>(minY - tl * maxX);
    high = static_cast<int>(maxY - tf * minX);
  } else if (last >= 0) {
    low = static_cast<int>(minY - tl * maxX);
    high = static_cast<int>(maxY - tf * maxX);
  } else {
    low = static_cast<int>(minY - tl * minX);
    high = static_cast<int>(maxY - tf * maxX);
  }
  const int bins = (high - low) / binSize + 1;
  const int angles = static_cast<int>((last - first) / step) + 1;
  if (bins <= 0 || angles <= 0) return 1;
  std::vector<int> accumulator;
  try {
    accumulator.assign(static_cast<size_t>(bins) * angles, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  for (int k = 0; k < angles; ++k) {
    const double t = std::tan(first + k * step);
    int* row = accumulator.data() + static_cast<size_t>(k) * bins;
    for (const ComponentBox& c : components) {
      const int cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
      const int bin = (static_cast<int>(cy - cx * t) - low) / binSize;
      if (bin >= 0 && bin < bins) ++row[bin];
    }
  }
  int bestScore = -1, bestAngle = 0;
  for (int k = 0; k < angles; ++k) {
    const int* row = accumulator.data() + static_cast<size_t>(k) * bins;
    int a = 0, b = 0;
    for (int i = 0; i < bins; ++i) {
      // The score is the sum of the two fullest bins, so two lines agreeing on an angle count for
      // more than one. A new maximum passes the old one down to second place, and an equal bin
      // also lands there.
      if (row[i] > a) {
        b = a;
        a = row[i];
      } else if (row[i] > b) {
        b = row[i];
      }
    }
    // On a tie the earlier angle stays, since only a higher score replaces it.
    if (a + b > bestScore) {
      bestScore = a + b;
      bestAngle = k;
    }
  }
  if (bestScore <= 4) return 1;
  // The answer is the middle of the winning step: first = -0.1, step = 0.01 and bestAngle = 3 give
  // -0.065.
  angle = first + step * (bestAngle + 0.5);
  return 0;
}

// Angles under 0.2 degrees (0.0034906585 radians) return a plain copy, and so do angles outside
// the accepted range, whose lower end is -0.05 for mode 2 and -0.042 otherwise. The caller cannot
// tell from the result's type which happened; only a turned image can change size.
GreyImage RotateImage(const GreyImage& image, double angle, int mode) {
  const bool turn = std::fabs(angle) >= 0.0034906585 &&
                    (mode == 2 ? (angle > -0.05 && angle < 0.08) : (angle > -0.042 && angle < 0.08));
  if (!turn) return image;
  const double s = std::sin(angle), c = std::cos(angle);
  const int w = image.width, h = image.height;
  // The new size is the bounding box of the turned picture, so no corner is cut off. A 1000x600
  // image at 0.05 radians becomes 1029x649.
  const int nw = static_cast<int>(w * std::fabs(c) + h * std::fabs(s) + 0.5);
  const int nh = static_cast<int>(h * std::fabs(c) + w * std::fabs(s) + 0.5);
  GreyImage out(nw, nh, 255);
  const int w2 = w >> 1, h2 = h >> 1, W2 = nw >> 1, H2 = nh >> 1;
  for (int row = 0; row < nh; ++row) {
    uint8_t* dst = out.row(row);
    for (int col = 0; col < nw; ++col) {
      // Works backwards from each target pixel to its nearest source pixel, which leaves no holes;
      // targets that map outside the source keep the white fill.
      const int x = static_cast<int>(w2 + (col - W2) * c - (row - H2) * s + 0.5);
      const int y = static_cast<int>(h2 + (col - W2) * s + (row - H2) * c + 0.5);
      if (x >= 0 && x < w && y >= 0 && y < h) dst[col] = image.at(x, y);
    }
  }
  return out;
}

// Both the row order and the column order are reversed; reversing just one would give a mirror
// image.
GreyImage Turn180(const GreyImage& image) {
  GreyImage out(image.width, image.height, 0);
  for (int r = 0; r < image.height; ++r) {
    const uint8_t* src = image.row(image.height - 1 - r);
    uint8_t* dst = out.row(r);
    for (int c = 0; c < image.width; ++c) dst[c] = src[image.width - 1 - c];
  }
  return out;
}

// When Turn180 runs out of memory the image stays unturned, and the caller gets no signal.
void Turn180InPlace(GreyImage& image) {
  try {
    image = Turn180(image);
  } catch (const std::bad_alloc&) {
  }
}

void Smooth3x3(GreyImage& image) {
  if (image.width < 3 || image.height < 3) return;
  std::vector<uint8_t> copy;
  try {
    // The sums must read unsmoothed neighbours, so they come from a copy. The outermost rows and
    // columns are left as they are, as is the whole image when it is under 3 pixels either way or
    // the copy fails.
    copy = image.pixels;
  } catch (const std::bad_alloc&) {
    return;
  }
  const int stride = image.stride();
  for (int r = 1; r < image.height - 1; ++r) {
    for (int c = 1; c < image.width - 1; ++c) {
      int sum = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) sum += copy[(r + dr) * stride + c + dc];
      image.row(r)[c] = static_cast<uint8_t>((sum + 5) / 9);
    }
  }
}

void BinariseWindow(const GreyImage& image, int x0, int y0, int x1, int y1,
                    std::vector<uint8_t>& out) {
  charrec::BinariseWindow(image.view(), x0, y0, x1, y1, out);
}

// The box must not be reversed, as w and h size the buffer. A box 10..14 by 3..5 gives a 7x5 image
// whose window starts at (1, 1).
LineImageBuffer CutLineImage(const GreyImage& image, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> window;
  BinariseWindow(image, x0, y0, x1, y1, window);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  LineImageBuffer line;
  line.width = w + 2;
  line.height = h + 2;
  line.pixels.assign(static_cast<size_t>(line.width) * line.height, 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) line.at(c + 1, r + 1) = window[static_cast<size_t>(r) * w + c];
  return line;
}

// Expects ink as 1 and empty as 0, and rewrites the ink in place. The result is the highest label
// handed out, not a count, because later merging can retire labels; it is 1 when there is no ink
// or no image.
int LabelLineImage(LineImageBuffer& image) {
  const int W = image.width, H = image.height;
  if (W <= 0 || H <= 0) return 1;
  auto get = [&](int c, int r) -> int {
    if (c < 0 || c >= W || r < 0 || r >= H) return 0;
    return image.at(c, r);
  };
  // Run lengths: ink pixels from each pixel to the end of its run.
  std::vector<int> run(static_cast<size_t>(W) * H, 0);
  for (int r = 0; r < H; ++r)
    for (int c = W - 1; c >= 0; --c)
      if (image.at(c, r)) run[static_cast<size_t>(r) * W + c] = (c + 1 < W ? run[static_cast<size_t>(r) * W + c + 1] : 0) + 1;
  int next = 2, highest = 1;
  for (int r = 0; r < H; ++r) {
    for (int j = 0; j < W; ++j) {
      if (image.at(j, r) != 1) continue;
      // `e` is the column just past the run, so (j - 1, r - 1) and (e, r - 1) are the diagonal
      // neighbours above its two ends. These are tried for an existing label before the pixels in
      // and directly above the run.
      const int e = j + run[static_cast<size_t>(r) * W + j];
      int label = 0;
      if (get(j - 1, r - 1) > 1) label = get(j - 1, r - 1);
      else if (get(e, r - 1) > 1) label = get(e, r - 1);
      for (int c = j; c < e && label == 0; ++c) {
        if (get(c, r) > 1) label = get(c, r);
        else if (get(c, r - 1) > 1) label = get(c, r - 1);
      }
      if (label == 0) {
        // Labels must fit int16_t. Stopping here leaves the remaining ink at 1 and skips the
        // merging pass.
        if (next >= INT16_MAX) return highest;
        label = next++;
      }
      highest = std::max(highest, label);
      auto take = [&](int c, int row) {
        if (get(c, row) == 1) image.at(c, row) = static_cast<int16_t>(label);
      };
      // Spreads the label up and down through unbroken ink in each column of the run, taking side
      // neighbours along. `take` changes only pixels still at 1, so parts labelled earlier keep
      // their number until the pass below joins them.
      for (int c = j; c < e; ++c) {
        for (int row = r; row >= 0 && get(c, row) != 0; --row) {
          take(c, row);
          take(c - 1, row);
          take(c + 1, row);
        }
        for (int row = r + 1; row < H && get(c, row) != 0; ++row) {
          take(c, row);
          take(c - 1, row);
          take(c + 1, row);
        }
      }
    }
  }
  // Joins touching parts that ended up with different labels by looking right and along both right
  // diagonals. Each join rewrites the whole image, so its cost grows with the number of splits.
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const int own = get(c, r);
      if (own <= 1) continue;
      for (const int dr : {0, -1, 1}) {
        const int other = get(c + 1, r + dr);
        if (other > 1 && other != own) {
          for (int16_t& p : image.pixels)
            if (p == other) p = static_cast<int16_t>(own);
        }
      }
    }
  }
  return highest;
}

int TwoLineTest(const GreyImage& image, int left, int r0, int r1) {
  if (r1 - r0 > 200) return 0;
  int h[256];
  RegionHistogram(image, left, left + 120, r0, r1, h);
  const int T = HistogramThreshold(h);
  const int c0 = std::max(left, 0), c1 = std::min(left + 120, image.width - 1);
  int runs = 0, length = 0;
  // The loop runs one row past the region; that extra row counts as not dark and closes a run that
  // reaches the last row.
  for (int r = std::max(r0, 0); r <= std::min(r1, image.height - 1) + 1; ++r) {
    bool dark = false;
    if (r <= std::min(r1, image.height - 1)) {
      const uint8_t* row = image.row(r);
      for (int c = c0; c <= c1 && !dark; ++c) dark = row[c] < T;
    }
    if (dark) {
      ++length;
    } else {
      // A run needs at least 35 rows in which some pixel is below the threshold; shorter ones are
      // ignored.
      if (length > 34) ++runs;
      length = 0;
    }
  }
  return runs > 1 ? 1 : 0;
}

// The strict comparison keeps the earliest of equal values. A count of 0 answers 0 without reading
// anything, so the caller must rule out an empty array.
int FirstMaximum(const int* values, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

// Clears ink with two or fewer ink neighbours. It works in place, so a cleared pixel no longer
// supports the ones visited after it: a one-pixel-wide stroke vanishes, while a 2x2 block stays
// because each pixel has three neighbours. The outer border is not changed.
void RemoveSpecks(std::vector<int16_t>& b, int width, int height) {
  for (int r = 1; r < height - 1; ++r) {
    for (int c = 1; c < width - 1; ++c) {
      int16_t& p = b[static_cast<size_t>(r) * width + c];
      if (p != 1) continue;
      int n = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if ((dr || dc) && b[static_cast<size_t>(r + dr) * width + c + dc] == 1) ++n;
      if (n <= 2) p = 0;
    }
  }
}

// Replaces each non-zero entry by the length of its run. The first pass counts up and the second
// carries the final count back: 0 1 1 1 0 1 becomes 0 1 2 3 0 1, then 0 3 3 3 0 1.
void RunLengths(std::vector<int>& s) {
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n; ++i)
    if (s[i]) s[i] = (i > 0 && s[i - 1] ? s[i - 1] : 0) + 1;
  for (int i = n - 2; i >= 0; --i)
    if (s[i] && s[i + 1]) s[i] = s[i + 1];
}

}  // namespace zdv
