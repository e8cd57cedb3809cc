#include "Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace zdv {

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

int HistogramThreshold(const int h[256]) {
  int64_t n = 0, s = 0;
  for (int v = 0; v < 256; ++v) {
    n += h[v];
    s += static_cast<int64_t>(v) * h[v];
  }
  int64_t nj = 0, sj = 0;
  double best = 0;
  bool any = false;
  int threshold = 0;
  for (int j = 0; j < 256; ++j) {
    nj += h[j];
    sj += static_cast<int64_t>(j) * h[j];
    if (nj == 0) continue;
    if (nj > 7 * n / 10) break;
    const double a = static_cast<double>(sj);
    const double b = static_cast<double>(s - sj);
    const double value = a * a / static_cast<double>(nj) + b * b / static_cast<double>(n - nj);
    if (!any || value > best) {
      best = value;
      threshold = j;
      any = true;
    }
  }
  return threshold;
}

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
        if (label >= capacity) return false;
        boxes[label] = ComponentBox{s.start, s.end, r, r, length};
        used[label] = 1;
        s.label = label;
        continue;
      }
      const int k = touching.front();
      for (size_t t = 1; t < touching.size(); ++t) {
        const int f = touching[t];
        if (!used[f]) continue;
        ComponentBox& a = boxes[k];
        const ComponentBox& b = boxes[f];
        a.x1 = std::max(a.x1, b.x1);
        a.y0 = std::min(a.y0, b.y0);
        a.x0 = std::min(a.x0, b.x0);
        a.count += b.count;
        used[f] = 0;
        freed.insert(f);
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
  const size_t stride = static_cast<size_t>(BitStride(width));
  return LabelRuns(
      width, height,
      [&](int r, std::vector<Run>& runs) {
        const uint8_t* row = bits + static_cast<size_t>(r) * stride;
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
      if (row[i] > a) {
        b = a;
        a = row[i];
      } else if (row[i] > b) {
        b = row[i];
      }
    }
    if (a + b > bestScore) {
      bestScore = a + b;
      bestAngle = k;
    }
  }
  if (bestScore <= 4) return 1;
  angle = first + step * (bestAngle + 0.5);
  return 0;
}

GreyImage RotateImage(const GreyImage& image, double angle, int mode) {
  const bool turn = std::fabs(angle) >= 0.0034906585 &&
                    (mode == 2 ? (angle > -0.05 && angle < 0.08) : (angle > -0.042 && angle < 0.08));
  if (!turn) return image;
  const double s = std::sin(angle), c = std::cos(angle);
  const int w = image.width, h = image.height;
  const int nw = static_cast<int>(w * std::fabs(c) + h * std::fabs(s) + 0.5);
  const int nh = static_cast<int>(h * std::fabs(c) + w * std::fabs(s) + 0.5);
  GreyImage out(nw, nh, 255);
  const int w2 = w >> 1, h2 = h >> 1, W2 = nw >> 1, H2 = nh >> 1;
  for (int row = 0; row < nh; ++row) {
    uint8_t* dst = out.row(row);
    for (int col = 0; col < nw; ++col) {
      const int x = static_cast<int>(w2 + (col - W2) * c - (row - H2) * s + 0.5);
      const int y = static_cast<int>(h2 + (col - W2) * s + (row - H2) * c + 0.5);
      if (x >= 0 && x < w && y >= 0 && y < h) dst[col] = image.at(x, y);
    }
  }
  return out;
}

GreyImage Turn180(const GreyImage& image) {
  GreyImage out(image.width, image.height, 0);
  for (int r = 0; r < image.height; ++r) {
    const uint8_t* src = image.row(image.height - 1 - r);
    uint8_t* dst = out.row(r);
    for (int c = 0; c < image.width; ++c) dst[c] = src[image.width - 1 - c];
  }
  return out;
}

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
  const int W = x1 - x0 + 1, H = y1 - y0 + 1;
  out.assign(static_cast<size_t>(std::max(W, 0)) * std::max(H, 0), 0);
  if (W <= 0 || H <= 0 || W > 1500) return;
  if (x0 < 0 || y0 < 0 || x1 >= image.width || y1 >= image.height) return;
  // Work copy in stored order: row 0 is the window's lowest row.
  std::vector<uint8_t> win(static_cast<size_t>(W) * H);
  for (int r = 0; r < H; ++r) std::memcpy(&win[static_cast<size_t>(r) * W], image.row(y0 + r) + x0, W);
  auto px = [&](int c, int r) { return win[static_cast<size_t>(r) * W + c]; };
  auto hist = [&](int c0, int c1, int h[256]) {
    std::fill(h, h + 256, 0);
    c0 = std::max(c0, 0);
    c1 = std::min(c1, W - 1);
    for (int r = 0; r < H; ++r)
      for (int c = c0; c <= c1; ++c) ++h[px(c, r)];
  };
  int h[256];
  hist(0, W - 1, h);
  const int G = HistogramThreshold(h);
  std::vector<uint8_t> bin(static_cast<size_t>(W) * H, 0);
  for (int bs = 0; bs < W; bs += 64) {
    const int be = std::min(bs + 63, W - 1);
    hist(bs - 60, be + 60, h);
    const int T = HistogramThreshold(h);
    for (int r = 0; r < H; ++r)
      for (int c = bs; c <= be; ++c)
        if (px(c, r) <= T && px(c, r) <= G + 15) bin[static_cast<size_t>(r) * W + c] = 1;
  }
  // Column analysis: gaps of blank columns split the window into segments.
  std::vector<int> blank(W, 1);
  for (int c = 0; c < W; ++c)
    for (int r = 0; r < H; ++r)
      if (bin[static_cast<size_t>(r) * W + c]) {
        blank[c] = 0;
        break;
      }
  struct Span {
    int a, length;
  };
  std::vector<Span> gaps;
  for (int c = 0; c < W;) {
    if (!blank[c]) {
      ++c;
      continue;
    }
    const int a = c;
    while (c < W && blank[c]) ++c;
    const int L = c - a;
    if (L < 13 || (L < 21 && a < 6)) continue;
    gaps.push_back(Span{a, L});
  }
  std::vector<std::pair<int, int>> segments;
  int start = 0;
  for (const Span& g : gaps) {
    if (g.a > start) segments.emplace_back(start, g.a - 1);
    start = g.a + g.length;
  }
  if (start < W) segments.emplace_back(start, W - 1);
  std::vector<std::pair<int, int>> text;
  for (const auto& [a, b] : segments) {
    int lowest = H, highest = -1;
    for (int r = 0; r < H; ++r)
      for (int c = a; c <= b; ++c)
        if (bin[static_cast<size_t>(r) * W + c]) {
          lowest = std::min(lowest, r);
          highest = std::max(highest, r);
          break;
        }
    if (highest < 0) continue;
    const int span = highest - lowest;
    if (span > 12 || (span > 5 && b - a > 24 && b - a < 46 && a > W / 3 && b <= 4 * W / 5))
      text.emplace_back(a, b);
  }
  std::fill(bin.begin(), bin.end(), 0);
  for (const Span& g : gaps) {
    if (g.length < 15 || g.length > 55 || g.a + g.length >= W - 10) continue;
    hist(g.a - 5, g.a + g.length + 4, h);
    const int T = HistogramThreshold(h);
    for (int r = 0; r < H; ++r)
      for (int c = g.a; c < g.a + g.length; ++c)
        if (px(c, r) <= T - 5 && px(c, r) <= G + 20) bin[static_cast<size_t>(r) * W + c] = 1;
  }
  for (const auto& [a, b] : text) {
    for (int x = a; x <= b; x += 2) {
      for (int t = 0; t + 2 < H; t += 2) {
        const int c0 = std::max(x - 4, 0), c1 = std::min(x + 5, W - 1);
        const int r0 = std::max(t - 4, 0), r1 = std::min(t + 5, H - 1);
        int darkest = 255, sum = 0, count = 0;
        for (int r = r0; r <= r1; ++r)
          for (int c = c0; c <= c1; ++c) {
            darkest = std::min<int>(darkest, px(c, r));
            sum += px(c, r);
            ++count;
          }
        if (darkest >= G + 5) continue;
        const int mean = sum / count;
        for (int r = t; r <= t + 1; ++r)
          for (int c = x; c <= std::min(x + 1, W - 1); ++c)
            if (px(c, r) <= mean && px(c, r) < G + 15) bin[static_cast<size_t>(r) * W + c] = 1;
      }
    }
  }
  // Speck removal, in place, from the window's lowest row.
  auto b = [&](int c, int r) -> int { return bin[static_cast<size_t>(r) * W + c]; };
  for (int r = 1; r < H - 1; ++r) {
    for (int c = 1; c < W - 1; ++c) {
      if (!b(c, r)) continue;
      bool fewHorizontal;
      if (c == 1 || c == W - 2) {
        fewHorizontal = true;
      } else {
        fewHorizontal = b(c - 2, r) + b(c - 1, r) + b(c + 1, r) + b(c + 2, r) < 4;
      }
      const int weighted = 2 * (b(c - 1, r) + b(c + 1, r) + b(c, r - 1) + b(c, r + 1)) +
                           b(c - 1, r - 1) + b(c + 1, r - 1) + b(c - 1, r + 1) + b(c + 1, r + 1);
      if (fewHorizontal && weighted < 6) bin[static_cast<size_t>(r) * W + c] = 0;
    }
  }
  for (int r = 0; r < H; ++r)
    std::memcpy(&out[static_cast<size_t>(H - 1 - r) * W], &bin[static_cast<size_t>(r) * W], W);
}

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
      const int e = j + run[static_cast<size_t>(r) * W + j];
      int label = 0;
      if (get(j - 1, r - 1) > 1) label = get(j - 1, r - 1);
      else if (get(e, r - 1) > 1) label = get(e, r - 1);
      for (int c = j; c < e && label == 0; ++c) {
        if (get(c, r) > 1) label = get(c, r);
        else if (get(c, r - 1) > 1) label = get(c, r - 1);
      }
      if (label == 0) {
        if (next >= INT16_MAX) return highest;
        label = next++;
      }
      highest = std::max(highest, label);
      auto take = [&](int c, int row) {
        if (get(c, row) == 1) image.at(c, row) = static_cast<int16_t>(label);
      };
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

namespace {

std::vector<int> RowSums(const std::vector<uint8_t>& w, int W, int H, int c0, int c1) {
  std::vector<int> sums(static_cast<size_t>(std::max(H, 0)), 0);
  c0 = std::max(c0, 0);
  c1 = std::min(c1, W - 1);
  for (int r = 0; r < H; ++r)
    for (int c = c0; c <= c1; ++c) sums[r] += w[static_cast<size_t>(r) * W + c];
  return sums;
}

int FirstMinimum(const std::vector<int>& v, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(v.size()) - 1);
  int best = from;
  for (int i = from; i <= to; ++i)
    if (v[i] < v[best]) best = i;
  return best;
}

}  // namespace

std::vector<Rect> SplitFieldRows(std::vector<uint8_t>& window, int W, int H,
                                 const LineContextView& ctx) {
  const std::vector<Rect> whole = {Rect{0, W - 1, 0, H - 1}};
  if (W <= 0 || H <= 0 || window.size() < static_cast<size_t>(W) * H) return whole;
  if ((H < 60 && (H <= 54 || ctx.lineIndex <= 2)) || H > 200) return whole;
  if (ctx.lineIndex < 2 && H >= 80 && ctx.recognisedLines == 0 && W > 29) {
    bool quiet = true;
    for (int d = 10; d <= 28 && quiet; ++d) {
      int ink = 0;
      for (int r = 0; r < H; ++r) ink += window[static_cast<size_t>(r) * W + W - 1 - d];
      quiet = ink <= 1;
    }
    if (quiet)
      for (int r = 0; r < H; ++r)
        for (int d = 0; d < 9; ++d) window[static_cast<size_t>(r) * W + W - 1 - d] = 0;
  }
  int c0 = 0, c1 = W - 2;
  if (ctx.lineIndex == ctx.lastLineIndex && W > 700) c1 = W - 51;
  else if (ctx.lineIndex == 3 && H > 55) c0 = 100;
  const std::vector<int> sums = RowSums(window, W, H, c0, c1);
  std::vector<Rect> bands;
  for (int r = 0, start = -1; r <= H; ++r) {
    const bool ink = r < H && sums[r] > 0;
    if (ink && start < 0) start = r;
    if (!ink && start >= 0) {
      if (bands.size() == 6) return {Rect{0, W - 1, bands[0].y0, bands[0].y1}};
      bands.push_back(Rect{0, W - 1, start, r - 1});
      start = -1;
    }
  }
  if (bands.size() == 1) {
    const int y0 = bands[0].y0, y1 = bands[0].y1;
    bool split = false;
    int m = 0;
    if (ctx.lineIndex == 3 && y1 - y0 > 59) {
      m = FirstMinimum(sums, y0 + 10, y1 - 11);
      split = sums[m] <= 4 && m - y0 >= 30;
    } else if (y1 - y0 > 74 && y1 <= 200 && W >= 500) {
      m = FirstMinimum(sums, (y0 + y1) / 2 - 2, (y0 + y1) / 2 + 2);
      split = m >= 2 && m + 2 < H && sums[m] < 10 && sums[m - 1] > 9 && sums[m + 1] > 9 &&
              sums[m - 2] > 19 && sums[m + 2] > 19;
    }
    if (split) bands = {Rect{0, W - 1, y0, m - 1}, Rect{0, W - 1, m + 1, y1}};
  } else if (bands.size() > 1) {
    std::vector<Rect> tall;
    for (const Rect& b : bands)
      if (b.y1 - b.y0 >= 30) tall.push_back(b);
    bands = tall;
  }
  if (bands.empty() || bands.size() > 2) return whole;
  if (bands.size() == 1) {
    Rect band = bands[0];
    if (ctx.lineIndex > 1 || band.y0 > 25) {
      if (ctx.lineIndex == ctx.lastLineIndex && H > 90 && W > 550) {
        const std::vector<int> left = RowSums(window, W, H, 0, 99);
        int e = 0;
        for (int r = std::min(500, H - 2); r >= 0; --r)
          if (left[r] && left[r + 1]) {
            e = r + 1;
            break;
          }
        if (e > 40 && H - e > 40) band.y1 = e - 2;
      }
      return {band};
    }
    return H > 134 ? std::vector<Rect>{band} : whole;
  }
  return (ctx.lineIndex > 1 || H > 134) ? bands : whole;
}

std::vector<Rect> SplitEvenRows(const std::vector<uint8_t>& window, int W, int H, int u,
                                const LineContextView& ctx) {
  const std::vector<Rect> whole = {Rect{0, W - 1, 0, H - 1}};
  if (u < 10 || W <= 0 || H <= 0) return whole;
  const int b = (H + u / 2) / u;
  if (b <= 1) return whole;
  const std::vector<int> sums = RowSums(window, W, H, 0, W - 1);
  std::vector<Rect> bands;
  int y0 = 0;
  for (int i = 0; i < b; ++i) {
    const int from = y0 + H / (2 * b);
    const int y1 = std::max(FirstMinimum(sums, from, from + H / b - 1), y0);
    bands.push_back(Rect{0, W - 1, y0, y1});
    y0 = y1 + 1;
  }
  if (u <= 34 && ctx.lineIndex == 3 && bands[0].y1 <= 15) return whole;
  return bands;
}

int TwoLineTest(const GreyImage& image, int left, int r0, int r1) {
  if (r1 - r0 > 200) return 0;
  int h[256];
  RegionHistogram(image, left, left + 120, r0, r1, h);
  const int T = HistogramThreshold(h);
  const int c0 = std::max(left, 0), c1 = std::min(left + 120, image.width - 1);
  int runs = 0, length = 0;
  for (int r = std::max(r0, 0); r <= std::min(r1, image.height - 1) + 1; ++r) {
    bool dark = false;
    if (r <= std::min(r1, image.height - 1)) {
      const uint8_t* row = image.row(r);
      for (int c = c0; c <= c1 && !dark; ++c) dark = row[c] < T;
    }
    if (dark) {
      ++length;
    } else {
      if (length > 34) ++runs;
      length = 0;
    }
  }
  return runs > 1 ? 1 : 0;
}

int FirstMaximum(const int* values, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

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

void RunLengths(std::vector<int>& s) {
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n; ++i)
    if (s[i]) s[i] = (i > 0 && s[i - 1] ? s[i - 1] : 0) + 1;
  for (int i = n - 2; i >= 0; --i)
    if (s[i] && s[i + 1]) s[i] = s[i + 1];
}

}  // namespace zdv
