// The field window of a card page as a two-level image, and the text bands of that image.
#include "charrec/Window.h"

#include <algorithm>
#include <cstring>

namespace zdv::charrec {

// Splits the histogram into a dark and a light class and returns the highest level of the dark
// one. Maximising the two squared sums over their counts gives the same level as maximising the
// variance between the classes. An empty histogram returns 0.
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
    // The dark class may hold at most 70 per cent of the pixels: with n = 1000 the search ends
    // once nj passes 700. This also keeps n - nj above zero in the division.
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

// Ink comes out as 1 with the top row first. A first thresholding by strips only finds which
// columns hold text; the pixels are then cleared and set again, by small tiles inside text and by
// one threshold in each accepted gap, before specks are removed.
void BinariseWindow(const PageView& image, int x0, int y0, int x1, int y1,
                    std::vector<uint8_t>& out) {
  const int W = x1 - x0 + 1, H = y1 - y0 + 1;
  // Sized and zeroed before the checks, so a window that is refused for its width or for crossing
  // the page edge comes back blank and not clipped.
  out.assign(static_cast<size_t>(std::max(W, 0)) * std::max(H, 0), 0);
  if (W <= 0 || H <= 0 || W > 1500) return;
  if (x0 < 0 || y0 < 0 || x1 >= image.width || y1 >= image.height) return;
  // Work copy in stored order: row 0 is the window's lowest row.
  std::vector<uint8_t> win(static_cast<size_t>(W) * H);
  for (int r = 0; r < H; ++r) std::memcpy(&win[static_cast<size_t>(r) * W],
                image.pixels + static_cast<size_t>(y0 + r) * image.stride + x0, W);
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
    // Each strip of 64 columns takes its histogram from 60 more on either side; in a wide enough
    // window the strip at 128 uses columns 68 to 251.
    hist(bs - 60, be + 60, h);
    const int T = HistogramThreshold(h);
    // The cap at G + 15 keeps a strip of bare paper, whose own threshold falls among the paper
    // greys, from turning into ink.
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
    // Shorter gaps count as spacing inside the text and do not end a segment; one that starts in
    // the first 6 columns needs 21 instead of 13.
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
    // A segment counts as text if its outermost ink rows lie more than 12 apart; a flatter one
    // needs a span over 5, a width of 26 to 46 columns and a place right of the first third.
    const int span = highest - lowest;
    if (span > 12 || (span > 5 && b - a > 24 && b - a < 46 && a > W / 3 && b <= 4 * W / 5))
      text.emplace_back(a, b);
  }
  std::fill(bin.begin(), bin.end(), 0);
  for (const Span& g : gaps) {
    if (g.length < 15 || g.length > 55 || g.a + g.length >= W - 10) continue;
    // Ink in a gap of this size may have been too faint for the first pass, so the gap gets its
    // own threshold, with 5 columns of context on each side.
    hist(g.a - 5, g.a + g.length + 4, h);
    const int T = HistogramThreshold(h);
    for (int r = 0; r < H; ++r)
      for (int c = g.a; c < g.a + g.length; ++c)
        if (px(c, r) <= T - 5 && px(c, r) <= G + 20) bin[static_cast<size_t>(r) * W + c] = 1;
  }
  for (const auto& [a, b] : text) {
    for (int x = a; x <= b; x += 2) {
      for (int t = 0; t + 2 < H; t += 2) {
        // Each 2 x 2 tile is judged against the 10 x 10 area around it, so x = 20 looks at columns
        // 16 to 25.
        const int c0 = std::max(x - 4, 0), c1 = std::min(x + 5, W - 1);
        const int r0 = std::max(t - 4, 0), r1 = std::min(t + 5, H - 1);
        int darkest = 255, sum = 0, count = 0;
        for (int r = r0; r <= r1; ++r)
          for (int c = c0; c <= c1; ++c) {
            darkest = std::min<int>(darkest, px(c, r));
            sum += px(c, r);
            ++count;
          }
        // Without a pixel darker than G + 5 the area is taken as paper, where a threshold at the
        // mean could mark its grain as ink.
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
  // Removal in place means a cleared pixel no longer supports the pixels tested after it. The
  // border rows and columns are left alone, since the test needs all eight neighbours.
  for (int r = 1; r < H - 1; ++r) {
    for (int c = 1; c < W - 1; ++c) {
      if (!b(c, r)) continue;
      bool fewHorizontal;
      if (c == 1 || c == W - 2) {
        fewHorizontal = true;
      } else {
        fewHorizontal = b(c - 2, r) + b(c - 1, r) + b(c + 1, r) + b(c + 2, r) < 4;
      }
      // Side neighbours count 2 and diagonal ones 1: one side and two diagonals make 4 and fall
      // short, while three sides make 6 and keep the pixel.
      const int weighted = 2 * (b(c - 1, r) + b(c + 1, r) + b(c, r - 1) + b(c, r + 1)) +
                           b(c - 1, r - 1) + b(c + 1, r - 1) + b(c - 1, r + 1) + b(c + 1, r + 1);
      if (fewHorizontal && weighted < 6) bin[static_cast<size_t>(r) * W + c] = 0;
    }
  }
  for (int r = 0; r < H; ++r)
    std::memcpy(&out[static_cast<size_t>(H - 1 - r) * W], &bin[static_cast<size_t>(r) * W], W);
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

// Looks for empty rows between lines and gives one or two bands, or the whole window when no
// usable division is found. It can also wipe ink at the right edge of the caller's window.
std::vector<WindowBand> SplitFieldRows(std::vector<uint8_t>& window, int W, int H,
                                 const LineContextView& ctx) {
  const std::vector<WindowBand> whole = {WindowBand{0, W - 1, 0, H - 1}};
  if (W <= 0 || H <= 0 || window.size() < static_cast<size_t>(W) * H) return whole;
  if ((H < 60 && (H <= 54 || ctx.lineIndex <= 2)) || H > 200) return whole;
  if (ctx.lineIndex < 2 && H >= 80 && ctx.recognisedLines == 0 && W > 29) {
    bool quiet = true;
    for (int d = 10; d <= 28 && quiet; ++d) {
      int ink = 0;
      for (int r = 0; r < H; ++r) ink += window[static_cast<size_t>(r) * W + W - 1 - d];
      quiet = ink <= 1;
    }
    // If columns 10 to 28 from the right are almost empty, ink in the last 9 columns is separate
    // from the text and could otherwise fill the empty rows between lines.
    if (quiet)
      for (int r = 0; r < H; ++r)
        for (int d = 0; d < 9; ++d) window[static_cast<size_t>(r) * W + W - 1 - d] = 0;
  }
  int c0 = 0, c1 = W - 2;
  if (ctx.lineIndex == ctx.lastLineIndex && W > 700) c1 = W - 51;
  else if (ctx.lineIndex == 3 && H > 55) c0 = 100;
  const std::vector<int> sums = RowSums(window, W, H, c0, c1);
  std::vector<WindowBand> bands;
  // r runs one past the last row so that a band touching the bottom is closed.
  for (int r = 0, start = -1; r <= H; ++r) {
    const bool ink = r < H && sums[r] > 0;
    if (ink && start < 0) start = r;
    if (!ink && start >= 0) {
      if (bands.size() == 6) return {WindowBand{0, W - 1, bands[0].y0, bands[0].y1}};
      bands.push_back(WindowBand{0, W - 1, start, r - 1});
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
      // Two touching lines need a sharp valley near the middle: under 10 at m, over 9 beside it
      // and over 19 two rows away.
      m = FirstMinimum(sums, (y0 + y1) / 2 - 2, (y0 + y1) / 2 + 2);
      split = m >= 2 && m + 2 < H && sums[m] < 10 && sums[m - 1] > 9 && sums[m + 1] > 9 &&
              sums[m - 2] > 19 && sums[m + 2] > 19;
    }
    if (split) bands = {WindowBand{0, W - 1, y0, m - 1}, WindowBand{0, W - 1, m + 1, y1}};
  } else if (bands.size() > 1) {
    std::vector<WindowBand> tall;
    for (const WindowBand& b : bands)
      if (b.y1 - b.y0 >= 30) tall.push_back(b);
    bands = tall;
  }
  if (bands.empty() || bands.size() > 2) return whole;
  if (bands.size() == 1) {
    WindowBand band = bands[0];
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
    return H > 134 ? std::vector<WindowBand>{band} : whole;
  }
  return (ctx.lineIndex > 1 || H > 134) ? bands : whole;
}

std::vector<WindowBand> SplitEvenRows(const std::vector<uint8_t>& window, int W, int H, int u,
                                const LineContextView& ctx) {
  const std::vector<WindowBand> whole = {WindowBand{0, W - 1, 0, H - 1}};
  if (u < 10 || W <= 0 || H <= 0) return whole;
  // Rounds H / u: H = 100 and u = 40 give 3.
  const int b = (H + u / 2) / u;
  if (b <= 1) return whole;
  const std::vector<int> sums = RowSums(window, W, H, 0, W - 1);
  std::vector<WindowBand> bands;
  int y0 = 0;
  for (int i = 0; i < b; ++i) {
    // The search starts half a line below y0, so the boundary cannot fall at the top of the line;
    // with H = 100 and b = 3 it covers rows 16 to 48 for the first band.
    const int from = y0 + H / (2 * b);
    const int y1 = std::max(FirstMinimum(sums, from, from + H / b - 1), y0);
    bands.push_back(WindowBand{0, W - 1, y0, y1});
    y0 = y1 + 1;
  }
  if (u <= 34 && ctx.lineIndex == 3 && bands[0].y1 <= 15) return whole;
  return bands;
}

void ThresholdWindow(const PageView& page, int x0, int y0, int x1, int y1,
                     std::vector<uint8_t>& band) {
  const PageBox box{x0, x1, y0, y1};
  const int w = box.right - box.left + 1, h = box.high - box.low + 1;
  band.assign(size_t(std::max(0, w)) * std::max(0, h), 0);
  if (w <= 0 || h <= 0) return;
  int hist[256] = {0};
  auto pixel = [&](int x, int y) -> int {  // y: stored row
    // Coordinates off the page read as white, so unlike in BinariseWindow a box over the edge
    // still gives output.
    if (x < 0 || x >= page.width || y < 0 || y >= page.height) return 255;
    return page.pixels[size_t(y) * page.stride + x];
  };
  for (int y = box.low; y <= box.high; ++y)
    for (int x = box.left; x <= box.right; ++x) ++hist[pixel(x, y)];
  // Otsu's threshold over the window.
  const double total = double(w) * h;
  double sumAll = 0;
  for (int i = 0; i < 256; ++i) sumAll += double(i) * hist[i];
  double sumB = 0, wB = 0, bestVar = -1;
  // 128 remains when the window holds a single grey level, because the loop breaks before any
  // split is measured.
  int threshold = 128;
  for (int t = 0; t < 256; ++t) {
    wB += hist[t];
    if (wB == 0) continue;
    const double wF = total - wB;
    if (wF == 0) break;
    sumB += double(t) * hist[t];
    const double mB = sumB / wB, mF = (sumAll - sumB) / wF;
    const double var = wB * wF * (mB - mF) * (mB - mF);
    if (var > bestVar) bestVar = var, threshold = t;
  }
  for (int r = 0; r < h; ++r) {
    const int y = box.high - r;
    for (int x = 0; x < w; ++x) band[size_t(r) * w + x] = pixel(box.left + x, y) <= threshold;
  }
}

std::vector<WindowBand> FieldBoxLines(std::vector<uint8_t>& window, const PageBox& box,
                                      const RecogniserContext& context) {
  const int W = box.right - box.left + 1, H = box.high - box.low + 1;
  const LineContextView view{context.lineIndex, context.lastLineIndex, context.recognisedLines};
  // With u = 50 a box under 80 rows goes to SplitFieldRows wherever it lies, since H / 2 is then
  // below 40.
  const int u = context.expectedLineHeight;
  // Lines are told apart by the empty rows between them in a box about one line high or at
  // the top or bottom of the card; a taller box in between is cut by the expected height.
  if (H / 2 < (4 * u) / 5 || box.low < 201 || box.high > 479)
    return SplitFieldRows(window, W, H, view);
  return SplitEvenRows(window, W, H, u, view);
}

}  // namespace zdv::charrec
