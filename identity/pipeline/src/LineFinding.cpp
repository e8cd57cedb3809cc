/*
 * Finds the text lines of a card by binarising regions, counting dark pixels per row and column
 * and turning runs of text rows into boxes. LayoutCardFront measures the skew, turns the image,
 * finds the identity number among groups of components and places the photo, number and header
 * boxes relative to it. LocateBackLines finds two lines inside a given region. Rows are stored
 * bottom first, so a larger y lies higher on the card. The line finders work in region coordinates
 * and add the region's origin at the end.
 */
#include "LineFinding.h"

#include <algorithm>
#include <cstdlib>

namespace zdv {
namespace {

bool Joins(const TextGroup& g, const ComponentBox& c, JoinRule rule) {
  const int gap = std::max(g.x0, c.x0) - std::min(g.x1, c.x1);
  const bool gapOk = rule == JoinRule::kTitle ? (gap >= 50 && gap <= 120) : gap < 50;
  if (!gapOk) return false;
  // The shared rows must exceed two thirds of both heights, so a small mark beside tall characters
  // does not join: heights 30 and 36 need more than 24 rows.
  const int overlap = std::min(g.y1, c.y1) - std::max(g.y0, c.y0);
  return overlap > (g.height() * 4) / 6 && overlap > (c.height() * 4) / 6;
}

bool Overlaps46(const TextGroup& a, const TextGroup& b) {
  const int overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return overlap > (a.height() * 4) / 6 && overlap > (b.height() * 4) / 6;
}

// A 0/1 binary image, rows in stored order, relative to a region.
struct Binary {
  std::vector<int16_t> b;
  int w = 0, h = 0;
  int16_t& at(int c, int r) { return b[static_cast<size_t>(r) * w + c]; }
};

// Marks pixels darker than t with 1. The region must lie inside the image, as nothing here clamps
// it.
Binary Threshold(const GreyImage& image, int left, int lowest, int w, int h, int t) {
  Binary out;
  out.w = w;
  out.h = h;
  out.b.assign(static_cast<size_t>(w) * h, 0);
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = image.row(lowest + r) + left;
    for (int c = 0; c < w; ++c) out.at(c, r) = row[c] < t ? 1 : 0;
  }
  return out;
}

// Banded binarisation: four bands of rows, each with its own threshold.
Binary BandedThreshold(const GreyImage& image, int left, int lowest, int w, int R) {
  Binary out;
  out.w = w;
  out.h = R;
  out.b.assign(static_cast<size_t>(w) * R, 0);
  // Each threshold is measured over g more rows on either side, which softens the change between
  // bands. With R = 400, band 1 fills rows 100 to 199 and is measured from 75 to 225.
  const int hb = R / 4, g = R / 16, H = image.height;
  int t = 0;
  for (int k = 0; k < 4; ++k) {
    t = HistogramThresholdNoWhite(image, left, left + w - 1, std::max(lowest + k * hb - g, 0),
                                  std::min(lowest + (k + 1) * hb + g, H - 1));
    for (int r = k * hb; r < (k + 1) * hb; ++r) {
      const uint8_t* row = image.row(lowest + r) + left;
      for (int c = 0; c < w; ++c) out.at(c, r) = row[c] < t ? 1 : 0;
    }
  }
  // The up to three rows left by the division by four take the last band's threshold.
  for (int r = 4 * hb; r < R; ++r) {
    const uint8_t* row = image.row(lowest + r) + left;
    for (int c = 0; c < w; ++c) out.at(c, r) = row[c] < t ? 1 : 0;
  }
  return out;
}

// Runs of ones as (start, length), in order.
std::vector<std::pair<int, int>> Runs(const std::vector<int>& flags) {
  std::vector<std::pair<int, int>> runs;
  const int n = static_cast<int>(flags.size());
  for (int i = 0; i < n;) {
    if (!flags[i]) {
      ++i;
      continue;
    }
    const int s = i;
    while (i < n && flags[i]) ++i;
    runs.emplace_back(s, i - s);
  }
  return runs;
}

// Fewer than three dark pixels still count as blank, which tolerates specks. Entry 0 stands for
// column c0. Rows are clamped because a line's y1 is one past its last row and may equal the
// region's height; columns are not.
std::vector<int> BlankColumns(Binary& B, int c0, int c1, int r0, int r1) {
  std::vector<int> blank(static_cast<size_t>(std::max(c1 - c0 + 1, 0)), 0);
  for (int c = c0; c <= c1; ++c) {
    int n = 0;
    for (int r = std::max(r0, 0); r <= std::min(r1, B.h - 1); ++r) n += B.at(c, r);
    blank[c - c0] = n < 3;
  }
  return blank;
}

// Left and right text edges of a line region from its blank columns.
void Edges(const std::vector<int>& blank, int minRun, int back, int& left, int& right) {
  const int W = static_cast<int>(blank.size());
  const auto runs = Runs(blank);
  int firstRun = 0;
  if (!runs.empty() && runs.front().first == 0) firstRun = runs.front().second;
  left = firstRun;
  // A blank margin over 150 columns is not used, and the edge stays at 0. Otherwise the widest
  // blank run starting in the left half sets the edge: 40 columns from column 80 with back 5 give
  // 115.
  if (firstRun > 150) {
    left = 0;
  } else {
    int bestStart = -1, bestLength = 0;
    for (const auto& [s, l] : runs) {
      if (s == 0) continue;
      if (s >= W / 2) break;
      if (l > bestLength) {
        bestLength = l;
        bestStart = s;
      }
    }
    if (bestStart >= 0 && bestStart < W / 2 && bestLength >= minRun)
      left = bestStart + bestLength - back;
  }
  right = W - 1;
  if (!runs.empty() && runs.back().first + runs.back().second == W) {
    const int l = runs.back().second;
    // A closing blank run of 5 to 100 columns is cut but for a small margin; outside that range
    // the edge stays. Width 900 with 60 blank columns gives 843.
    if (l >= 5 && l <= 100) right = W - l + 3;
  }
}

// Trims one line's x0 and x1 to its own text between the common edges.
void TrimLine(Binary& B, Rect& line, int left, int right, bool limitFirst) {
  line.x0 = left;
  line.x1 = right;
  if (right < left) return;
  const auto blank = BlankColumns(B, left, right, line.y0, line.y1);
  const auto runs = Runs(blank);
  int s50 = -1, l50 = 0;
  // The start moves to the last column of a blank run that begins in the first 50 columns and is
  // longer than 50: left 100 and a run of 60 from column 20 give 179.
  for (const auto& [s, l] : runs)
    if (s < 50 && l > l50) {
      s50 = s;
      l50 = l;
    }
  if (l50 > 50 && (!limitFirst || s50 + l50 < right - left - 10)) line.x0 = left + s50 + l50 - 1;
  int sAll = -1, lAll = 0;
  for (const auto& [s, l] : runs)
    if (l > lAll) {
      sAll = s;
      lAll = l;
    }
  const int span = right - left + 1;
  if (sAll >= 0) {
    // The end moves to just inside the longest blank run when that run reaches the right edge, or
    // is at least 120 wide and stops within 30 columns of it, which disregards marks at the far
    // right.
    const bool reachesEnd = sAll + lAll >= span;
    if ((sAll > 99 && reachesEnd) || (sAll > 199 && lAll >= 120 && sAll + lAll >= span - 30))
      line.x1 = left + sAll + 5;
  }
}

// Pixels of exactly 255 take no part in choosing the threshold, so plain white background cannot
// shift it.
void ClearWhite(int h[256]) { h[255] = 0; }

}  // namespace

int HistogramThresholdNoWhite(const GreyImage& image, int c0, int c1, int r0, int r1) {
  int h[256];
  RegionHistogram(image, c0, c1, r0, r1, h);
  ClearWhite(h);
  return HistogramThreshold(h);
}

std::vector<TextGroup> GroupComponents(const std::vector<ComponentBox>& comps, int maxGroups,
                                       JoinRule rule) {
  std::vector<TextGroup> groups;
  // A component belongs to at most one group. Groups come out in the order of their first
  // component, and once maxGroups is reached the remaining components stay ungrouped.
  std::vector<char> taken(comps.size(), 0);
  for (size_t first = 0; first < comps.size() && static_cast<int>(groups.size()) < maxGroups;
       ++first) {
    if (taken[first]) continue;
    TextGroup g;
    const ComponentBox& c0 = comps[first];
    g.x0 = c0.x0;
    g.x1 = c0.x1;
    g.y0 = c0.y0;
    g.y1 = c0.y1;
    g.members = 1;
    g.index[0] = static_cast<int>(first);
    taken[first] = 1;
    bool joined = true;
    // The scan restarts after each join, since the grown box may now reach components it refused
    // before.
    while (joined) {
      joined = false;
      for (size_t i = 0; i < comps.size(); ++i) {
        if (taken[i] || !Joins(g, comps[i], rule)) continue;
        const ComponentBox& c = comps[i];
        // The first 20 members are recorded while the count goes on, so a reader of index must
        // stop at 20.
        if (g.members < 20) g.index[g.members] = static_cast<int>(i);
        ++g.members;
        g.x0 = std::min(g.x0, c.x0);
        g.x1 = std::max(g.x1, c.x1);
        g.y0 = std::min(g.y0, c.y0);
        g.y1 = std::max(g.y1, c.y1);
        taken[i] = 1;
        joined = true;
        break;
      }
    }
    groups.push_back(g);
  }
  return groups;
}

int LocateBackLines(const GreyImage& image, int left, int right, int lowest, int highest,
                    Rect lines[2]) {
  const int W = right - left + 1, H = highest - lowest + 1;
  if (W <= 60 || H <= 0) return -1;
  const int T = HistogramThresholdNoWhite(image, left, right, lowest, highest);
  // Rows are found with nine tenths of the threshold, which keeps fainter pixels from bridging two
  // lines; the edges are then measured close to the full one: 128 gives 115 here and 127 later.
  const int T2 = T * 9 / 10;
  Binary B = Threshold(image, left, lowest, W, H, T2);
  RemoveSpecks(B.b, W, H);
  std::vector<int> text(H, 0);
  for (int r = 0; r < H; ++r) {
    int n = 0;
    for (int c = 30; c <= W - 30; ++c) n += B.at(c, r);
    text[r] = n > 2;
  }
  std::vector<std::pair<int, int>> lineRuns;
  for (const auto& run : Runs(text))
    if (run.second > 10) lineRuns.push_back(run);
  if (lineRuns.size() < 2) return -1;
  // Runs come lowest first, so the second is the upper line and goes to lines[0]. Further runs
  // count in the result but are not stored.
  lines[1] = Rect{0, 0, lineRuns[0].first, lineRuns[0].first + lineRuns[0].second};
  lines[0] = Rect{0, 0, lineRuns[1].first, lineRuns[1].first + lineRuns[1].second};
  B = Threshold(image, left, lowest, W, H, T2 * 10 / 9);
  RemoveSpecks(B.b, W, H);
  int l = 0, r = W - 1;
  Edges(BlankColumns(B, 0, W - 1, lines[1].y0, lines[0].y1), 30, 5, l, r);
  for (int e = 0; e < 2; ++e) TrimLine(B, lines[e], l, r, false);
  for (int e = 0; e < 2; ++e) {
    lines[e].x0 += left;
    lines[e].x1 += left;
    lines[e].y0 += lowest;
    lines[e].y1 += lowest;
  }
  return static_cast<int>(lineRuns.size());
}

namespace {

// The identity-number line inside its search box.
Rect LocateNumberLine(const GreyImage& image, int left, int right, int bottom, int top) {
  const int W = right - left + 1, H = top - bottom + 1;
  const int T = HistogramThresholdNoWhite(image, left, right, bottom, top);
  Binary B = Threshold(image, left, bottom, W, H, T);
  std::vector<int> text(H, 0);
  for (int r = 0; r < H; ++r) {
    int n = 0;
    for (int c = 30; c <= W - 30; ++c) n += B.at(c, r);
    text[r] = n > 2;
  }
  const auto runs = Runs(text);
  // Without a text row the result keeps the full width and has no height.
  Rect line{left, right, bottom, bottom};
  if (runs.empty()) return line;
  auto longest = runs.front();
  for (const auto& run : runs)
    if (run.second > longest.second) longest = run;
  line.y0 = bottom + longest.first;
  line.y1 = bottom + longest.first + longest.second;
  int l = 0, r = W - 1;
  Edges(BlankColumns(B, 0, W - 1, longest.first, longest.first + longest.second), 50, 10, l, r);
  line.x0 = left + l;
  line.x1 = left + r;
  return line;
}

// Lines above the identity number, highest first into lines[1..]; their count or -1.
int LocateHeaderLines(const GreyImage& image, int left, int right, int bottom, int top,
                      Rect* lines, int room) {
  const int W = right - left + 1, H = top - bottom + 1;
  if (W <= 65 || H <= 0) return -1;
  Binary B = BandedThreshold(image, left, bottom, W, H);
  RemoveSpecks(B.b, W, H);
  std::vector<int> text(H, 0);
  for (int r = 0; r < H; ++r) {
    int n = 0;
    for (int c = 20; c <= W - 45; ++c) n += B.at(c, r);
    text[r] = n > 2;
  }
  // A character whose parts stand apart by a blank row or two (the box of 号 over its lower
  // strokes) splits its row run; on a line of its own nothing else bridges the gap. Runs at
  // most three rows apart that together are no taller than a line are one line.
  std::vector<std::pair<int, int>> joined;
  for (const auto& run : Runs(text)) {
    if (!joined.empty()) {
      auto& last = joined.back();
      // A run of 20 rows from row 100 and one of 15 from row 122 are two rows apart and span 37,
      // so they become one run of 37.
      if (run.first - (last.first + last.second) <= 3 && run.first + run.second - last.first <= 45) {
        last.second = run.first + run.second - last.first;
        continue;
      }
    }
    joined.push_back(run);
  }
  std::vector<std::pair<int, int>> lineRuns;
  for (const auto& run : joined)
    if (run.second > 10) lineRuns.push_back(run);
  if (lineRuns.size() < 4) return -1;
  // Highest run first; a card holds at most `room` header lines.
  std::reverse(lineRuns.begin(), lineRuns.end());
  if (static_cast<int>(lineRuns.size()) > room) lineRuns.resize(static_cast<size_t>(room));
  const int G = static_cast<int>(lineRuns.size());
  for (int i = 0; i < G; ++i)
    lines[i] = Rect{0, 0, lineRuns[i].first, lineRuns[i].first + lineRuns[i].second};
  const int T = HistogramThresholdNoWhite(image, left, right, bottom, top);
  B = Threshold(image, left, bottom, W, H, (T * 9 / 10) * 10 / 9);
  RemoveSpecks(B.b, W, H);
  // The common edges are measured on the top five lines at most, so lines below them have no say.
  const int fromRow = G >= 5 ? lines[4].y0 : 0;
  int l = 0, r = W - 1;
  Edges(BlankColumns(B, 0, W - 1, fromRow, lines[0].y1), 30, 5, l, r);
  // From the fifth line on (the second and third address lines) a blank run that ends within 10 columns of the
  // right edge does not move a line's start: nothing but the edge stands after it, and a last
  // address line of one or two characters would shrink to a sliver at the edge.
  for (int i = 0; i < G; ++i) TrimLine(B, lines[i], l, r, i >= 4);
  for (int i = 0; i < G; ++i) {
    lines[i].x0 += left;
    lines[i].x1 += left;
    lines[i].y0 += bottom;
    lines[i].y1 += bottom;
  }
  return G;
}

// 4 x 4 tiles with their own thresholds; the lower two tile rows take 7/8 of theirs.
GreyImage TileBinarise(const GreyImage& image) {
  const int W = image.width, H = image.height;
  GreyImage out(W, H, 255);
  const int tw = W / 4, th = H / 4, w8 = tw / 2, h8 = th / 2;
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) {
      int t = 0;
      // The threshold is measured over the tile widened by half a tile on each side, while just
      // the tile is written: with W = 1000, tile 1 fills columns 250 to 499 and is measured from
      // 125 to 625. The lowest 20 rows stay out of the measurement.
      RectThreshold(image,
                    Rect{std::max(k * tw - w8, 0), std::min(W - 1, k * tw + tw + w8),
                         std::max(i * th - h8, 20), std::min(H - 1, i * th + th + h8)},
                    t);
      if (i < 2) t = t * 7 / 8;
      for (int r = i * th; r < (i + 1) * th; ++r) {
        const uint8_t* src = image.row(r);
        uint8_t* dst = out.row(r);
        for (int c = k * tw; c < (k + 1) * tw; ++c) dst[c] = src[c] < t ? 0 : 255;
      }
    }
  }
  return out;
}

std::vector<TextGroup> GroupTextLines(const std::vector<ComponentBox>& kept,
                                      const std::vector<ComponentBox>& all) {
  std::vector<TextGroup> groups = GroupComponents(kept, 50, JoinRule::kLine);
  // Once a group has the size of a complete number line, the groups are returned untouched; the
  // repairs below are for a number that fell apart.
  for (const TextGroup& g : groups)
    if (g.members >= 15 && g.members <= 20 && g.height() >= 29 && g.height() <= 44 &&
        g.width() >= 501 && g.width() <= 549)
      return groups;
  for (size_t k = 0; k < groups.size(); ++k) {
    TextGroup& g = groups[k];
    if (g.members < 5 || g.x0 < 200) continue;
    const int h = g.height();
    if (g.members <= 15 && h >= 28 && h <= 45) {
      // Joins the two parts of a broken number, such as 10 and 8 characters, when together they
      // have its width. The right part also stays in the list as a group of its own.
      for (size_t l = 0; l < groups.size(); ++l) {
        if (l == k) continue;
        const TextGroup& o = groups[l];
        const int gap = std::max(g.x0, o.x0) - std::min(g.x1, o.x1);
        if (o.x0 >= g.x0 && g.members + o.members <= 18 && o.x1 - g.x0 >= 500 &&
            o.x1 - g.x0 <= 550 && gap < 50 && Overlaps46(g, o)) {
          g.x1 = o.x1;
          g.y0 = std::min(g.y0, o.y0);
          g.y1 = std::max(g.y1, o.y1);
          g.members += o.members;
          break;
        }
      }
    } else if (g.members == 17 && h >= 28 && h <= 45) {
      // One character is lacking at the right end. It is sought among all components, as the
      // height limits on the kept ones may have removed it.
      for (const ComponentBox& c : all) {
        if (c.x0 - g.x1 > 5 && c.x0 - g.x1 <= 25 && c.x1 - g.x1 <= 50 &&
            ((std::abs(c.y0 - g.y0) <= 3 && c.y1 <= g.y1 + 3) ||
             (std::abs(c.y1 - g.y1) <= 3 && c.y0 >= g.y0 - 3))) {
          g.x1 = c.x1 + 5;
          g.y0 = std::min(g.y0, c.y0);
          g.y1 = std::max(g.y1, c.y1);
          ++g.members;
          break;
        }
      }
    }
  }
  return groups;
}

}  // namespace

int LayoutCardFront(const GreyImage& image, FrontLayout& layout, const char* normImageFile) {
  const int W = image.width, H = image.height;
  int T = 0;
  RectThreshold(image, Rect{W / 4, 3 * W / 4, H / 8, H / 3}, T);
  std::vector<ComponentBox> comps;
  if (!FindComponents(image, T, comps) || comps.empty()) return 0;
  std::vector<ComponentBox> skew;
  for (const ComponentBox& c : comps)
    if (c.height() >= 26 && c.height() <= 39) skew.push_back(c);
  double angle = 0;
  // In radians: a coarse search 20 degrees either way in steps of 1 degree, then a fine one 2
  // degrees around its result in steps of 0.05. A failed fine search keeps the coarse angle, a
  // failed coarse one means no turn.
  if (EstimateSkew(skew, -0.34906585, 0.34906585, 0.0174532925, 2, angle) == 0) {
    double fine = angle;
    if (EstimateSkew(skew, angle - 0.034906585, angle + 0.034906585, 0.000872664625, 2, fine) == 0)
      angle = fine;
  } else {
    angle = 0;
  }
  layout.work = RotateImage(image, angle, 2);
  GreyImage& work = layout.work;
  const int Wp = work.width, Hp = work.height;
  const GreyImage tiles = TileBinarise(work);
  std::vector<ComponentBox> all;
  const bool found = FindComponents(tiles, 128, all);
  // Written before the component test and the smoothing, so a layout that ends with 0 further down
  // has still asked for the file.
  if (normImageFile) SaveImageFile(normImageFile, work);
  if (!found || all.empty()) return 0;
  std::vector<ComponentBox> kept;
  for (const ComponentBox& c : all)
    if (c.height() >= 26 && c.height() <= 49) kept.push_back(c);
  std::vector<TextGroup> groups = GroupTextLines(kept, all);

  int nLeft = 0, nRight = 0, nBottom = 0, nTop = 0, L = 0;
  const TextGroup* number = nullptr;
  for (TextGroup& g : groups) {
    if (g.members >= 13 && g.members <= 20 && g.height() >= 29 && g.height() <= 54 &&
        g.width() >= 501 && g.width() <= 699) {
      // This width is taken as that of all 18 characters, even when touching or split ones made
      // the member count differ.
      if (g.x1 - g.x0 >= 510 && g.x1 - g.x0 <= 550) g.members = 18;
      number = &g;
      break;
    }
  }
  if (number) {
    L = number->members;
    // Rows count from the bottom, so a number line in the upper half means the card is upside
    // down.
    if (number->y1 >= Hp / 2) return -200;
    // A complete number gets a margin of 15 columns; an incomplete one gets a much wider box,
    // since characters may be lacking at either end.
    nLeft = L == 18 ? std::max(number->x0 - 15, 0) : std::max(number->x0 - 361, 0);
    nRight = L == 18 ? std::min(Wp - 1, number->x1 + 15) : std::min(Wp - 1, number->x1 + 124);
    nBottom = std::max(number->y0 - 3, 0);
    nTop = std::min(Hp - 1, number->y1 + 3);
  } else if (groups.size() >= 2 && std::abs(groups[0].y0 - groups[1].y0) <= 3 &&
             std::abs(groups[0].y1 - groups[1].y1) <= 3) {
    // Without a number group, the first two groups, level within three rows, stand for the line,
    // and the box takes the width up to column 1024.
    if (groups[1].y1 >= Hp / 2) return -200;
    nLeft = 0;
    nRight = Wp >= 1025 ? 1024 : Wp - 1;
    nBottom = std::max(groups[1].y0 - 3, 0);
    nTop = std::min(Hp - 1, groups[1].y1 + 3);
  }
  // Smoothing waits until the components have been found on the sharper image; the line searches
  // below use the smoothed one.
  Smooth3x3(work);
  Rect photo, box;
  if (L == 18) {
    // The photo has a fixed place relative to the number: nLeft 300 and nBottom 60 give columns
    // 580 to 910 and rows 158 to 530.
    photo.x0 = std::min(Wp - 1, nLeft + 280);
    photo.x1 = std::min(Wp - 1, photo.x0 + 330);
    photo.y0 = nBottom + 98;
    photo.y1 = nBottom + 470;
    box = Rect{nLeft, std::min(nRight + 5, Wp - 10), nBottom, std::min(Hp - 1, nTop + 5)};
  } else {
    photo = Rect{nLeft + 620, nLeft + 930, nBottom + 98, nBottom + 470};
    box = Rect{nLeft + 10, nLeft + 900, nBottom, nBottom + 88};
  }
  if (!(photo.x0 >= 10 && photo.x0 <= Wp - 10 && photo.x0 <= photo.x1 && photo.x1 <= Wp - 1 &&
        photo.y0 >= 10 && photo.y1 <= Hp - 1))
    return 0;
  for (Rect& r : layout.lines) r = Rect{};
  // LocateNumberLine does not check its box itself. If no number was found, nBottom is still 0,
  // and the layout ends here at the latest.
  if (!(box.x0 >= 10 && box.x0 <= Wp - 10 && box.x0 <= box.x1 && box.x1 <= Wp - 10 &&
        box.y0 >= 3 && box.y0 <= Hp - 10 && box.y0 <= box.y1 && box.y1 <= Hp - 10))
    return 0;
  layout.lines[0] = LocateNumberLine(work, box.x0, box.x1, box.y0, box.y1);
  Rect header;
  if (L == 18) {
    header.x0 = (Wp >= 1050 && nRight >= Wp - 30) ? nLeft - Wp + 870 : nLeft - 180;
    header.x0 = std::max(header.x0, 10);
    header.x1 = photo.x0 - 5;
    header.y0 = std::max(photo.y0 - 5, 0);
    header.y1 = std::min(std::max(nTop + 460, Hp - 10), Hp - 1);
  } else {
    header = Rect{nLeft + 10, photo.x0 - 5, photo.y0, Hp - 10};
  }
  if (header.x0 < 0 || header.x1 >= Wp || header.y0 < 0 || header.y1 >= Hp) return 0;
  const int G =
      LocateHeaderLines(work, header.x0, header.x1, header.y0, header.y1, layout.lines + 1,
                        kFrontLines - 1);
  if (G < 0) return 0;
  if (G > 6 && layout.lines[7].x1 < photo.x0 - 40) {
    layout.lines[6].x1 = std::max(layout.lines[6].x1, photo.x0 - 15);
    layout.lines[7].x1 = photo.x0 - 15;
  }
  layout.photo = photo;
  return G + 1;
}

}  // namespace zdv
