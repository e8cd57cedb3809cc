// pagesplit.cpp - segPath, DelLink and skew over Leptonica and Tesseract's layout analysis.
#include "pagesplit/pagesplit.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ocrlept/line_open.h"
#include "ocrlept/plane_pix.h"

namespace {

using ocrlept::PixPtr;

constexpr int kMaxSide = 32767;
constexpr int kRuleLength300 = 75;     // shortest rule of a table, at 300 dpi
constexpr int kMinTableSide300 = 60;   // smallest table side
constexpr int kMinBlockSide = 4;
constexpr int kColumnAspect = 4;  // height : width of a text block read as vertical text
constexpr int kLineShape = 3;     // 2 x length : thickness of a text line whose direction counts
constexpr int kJoinAlong300 = 24;   // gap between characters and words of one line, at 300 dpi
constexpr int kJoinAcross300 = 2;   // across a line
constexpr int kMinLostInk300 = 12;  // smallest side of ink the analysis left out that is read
constexpr int kAnalysisMargin300 = 64;  // white kept above and right of the ink for the analysis
constexpr int kAnalysisRowStep = 32;
constexpr int kPlainLineShape = 3;  // width : height of a line of a plain page, but its last
constexpr int kPlainLineGaps = 4;   // widest gap between the lines of a plain page, in line heights
constexpr float kMinSkewConfidence = 3.0f;
constexpr float kMinSkewDegrees = 0.2f;  // flatter pages are not worth the resampling

struct Rect {
  int left, top, right, bottom, type;
};

PixPtr ClipRect(PIX* page, const Rect& r);
bool InkBox(PIX* pix, Rect* out);

int Scaled(int value300, int resolution) {
  if (resolution <= 0) resolution = 300;
  return std::max(8, value300 * resolution / 300);
}

// Number of separate rules of one direction inside a box of a rule mask.
int CountRules(PIX* rules, BOX* box, bool horizontal) {
  PixPtr part(pixClipRectangle(rules, box, nullptr));
  if (!part) return 0;
  BOXA* parts = pixConnComp(part.get(), nullptr, 8);
  if (!parts) return 0;
  int n = 0;
  const int span = horizontal ? pixGetWidth(part.get()) : pixGetHeight(part.get());
  for (int i = 0; i < boxaGetCount(parts); ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(parts, i, &x, &y, &w, &h);
    if ((horizontal ? w : h) * 2 >= span) ++n;
  }
  boxaDestroy(&parts);
  return n;
}

// Ruled tables: boxes of the joined rule masks that hold two rules of each direction.
std::vector<Rect> FindTables(PIX* page, int resolution) {
  std::vector<Rect> tables;
  const int rule = Scaled(kRuleLength300, resolution);
  PixPtr hor = ocrlept::OpenByLine(page, rule, true);
  PixPtr ver = ocrlept::OpenByLine(page, rule, false);
  if (!hor || !ver) return tables;
  PixPtr both(pixOr(nullptr, hor.get(), ver.get()));
  if (!both) return tables;
  PixPtr joined(pixDilateBrick(nullptr, both.get(), 5, 5));
  if (!joined) return tables;
  BOXA* boxes = pixConnComp(joined.get(), nullptr, 8);
  if (!boxes) return tables;
  const int minSide = Scaled(kMinTableSide300, resolution);
  for (int i = 0; i < boxaGetCount(boxes); ++i) {
    BOX* box = boxaGetBox(boxes, i, L_CLONE);
    l_int32 x, y, w, h;
    boxGetGeometry(box, &x, &y, &w, &h);
    if (w >= minSide && h >= minSide && CountRules(hor.get(), box, true) >= 2 &&
        CountRules(ver.get(), box, false) >= 2) {
      // The dilation grew the box by two pixels on each side.
      const int pw = pixGetWidth(page), ph = pixGetHeight(page);
      tables.push_back({std::max(0, x + 2), std::max(0, y + 2), std::min(pw - 1, x + w - 3),
                        std::min(ph - 1, y + h - 3), 4});
    }
    boxDestroy(&box);
  }
  boxaDestroy(&boxes);
  return tables;
}

// The direction of a text block from the shape of its text lines: lines clearly longer than
// thick one way or the other vote; no vote keeps the analysis' own type.
int TypeByLines(tesseract::PageIterator& it, int type) {
  int horizontal = 0, vertical = 0;
  do {
    int l, t, r, b;
    if (!it.BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
    const int w = r - l, h = b - t;
    if (2 * w >= kLineShape * h) ++horizontal;
    if (2 * h >= kLineShape * w) ++vertical;
  } while (!it.IsAtFinalElement(tesseract::RIL_BLOCK, tesseract::RIL_TEXTLINE) && it.Next(tesseract::RIL_TEXTLINE));
  if (horizontal > vertical) return 0;
  if (vertical > horizontal) return 3;
  return type;
}

// The part of the page the analysis needs to see: the page without the white above its ink and
// right of it, less a margin (`top` gets the rows cut above). The analysis measures the page from
// its lower left corner, also when it turns columns of vertical text, so these cuts move nothing
// it finds, while its rule finder and column finder work on less white. The rows cut are a
// multiple of kAnalysisRowStep, which keeps the analysis' reduced copies of the page aligned as
// they were. Null when the page is kept whole.
PixPtr AnalysedPart(PIX* page, int resolution, int* top) {
  *top = 0;
  Rect ink;
  if (!InkBox(page, &ink)) return PixPtr();
  const int margin = Scaled(kAnalysisMargin300, resolution);
  const int rows = std::max(0, ink.top - margin) / kAnalysisRowStep * kAnalysisRowStep;
  const int right = std::min(pixGetWidth(page) - 1, ink.right + margin);
  if (rows == 0 && right == pixGetWidth(page) - 1) return PixPtr();
  PixPtr part = ClipRect(page, {0, rows, right, pixGetHeight(page) - 1, 0});
  if (part) *top = rows;
  return part;
}

// Blocks of the analysis; `seen` gets the box of every block it gave, noise and rules included.
std::vector<Rect> AnalyseBlocks(PIX* page, int resolution, std::vector<Rect>* seen) {
  std::vector<Rect> blocks;
  int dy = 0;
  const PixPtr part = AnalysedPart(page, resolution, &dy);
  tesseract::TessBaseAPI api;
  api.InitForAnalysePage();
  api.SetPageSegMode(tesseract::PSM_AUTO_ONLY);
  api.SetImage(part ? part.get() : page);
  api.SetSourceResolution(resolution > 0 ? resolution : 300);
  std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
  if (!it) return blocks;
  do {
    int l, t, r, b;
    if (!it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b)) continue;
    t += dy, b += dy;
    seen->push_back({l, t, r - 1, b - 1, -1});
    int type;
    switch (it->BlockType()) {
      case tesseract::PT_FLOWING_TEXT:
      case tesseract::PT_HEADING_TEXT:
      case tesseract::PT_PULLOUT_TEXT:
      case tesseract::PT_CAPTION_TEXT:
      case tesseract::PT_EQUATION:
      case tesseract::PT_INLINE_EQUATION:
        type = 0;
        break;
      case tesseract::PT_VERTICAL_TEXT:
        type = 3;
        break;
      case tesseract::PT_TABLE:
        type = 0;  // unruled tables are read as text
        break;
      case tesseract::PT_FLOWING_IMAGE:
      case tesseract::PT_HEADING_IMAGE:
      case tesseract::PT_PULLOUT_IMAGE:
        type = 1;
        break;
      default:
        continue;  // rules and noise
    }
    if (r - l < kMinBlockSide || b - t < kMinBlockSide) continue;
    // The analysis takes lines of Hangul, whose syllables stand apart, for vertical text: the
    // lines it found decide.
    if (type == 0 || type == 3) {
      tesseract::PageIterator lines(*it);
      type = TypeByLines(lines, type);
    }
    // A text block several times taller than wide is a column of vertical text.
    if (type == 0 && b - t >= kColumnAspect * (r - l)) type = 3;
    blocks.push_back({l, t, r - 1, b - 1, type});
  } while (it->Next(tesseract::RIL_BLOCK));
  return blocks;
}

bool IsText(const Rect& r) { return r.type == 0 || r.type == 3; }

bool Overlap(const Rect& a, const Rect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Blank runs inside the ink of a profile: the share of its entries, between the first and the
// last inked one, that hold no ink.
double BlankShare(NUMA* profile) {
  const int n = profile ? numaGetCount(profile) : 0;
  int first = -1, last = -1, blank = 0;
  for (int i = 0; i < n; ++i) {
    l_int32 v = 0;
    numaGetIValue(profile, i, &v);
    if (v == 0) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0 || last == first) return 0;
  for (int i = first; i <= last; ++i) {
    l_int32 v = 0;
    numaGetIValue(profile, i, &v);
    if (v == 0) ++blank;
  }
  return double(blank) / double(last - first + 1);
}

// The part of `page` inside `r` (inclusive edges) as a picture of its own; empty where the
// rectangle holds none of the page.
PixPtr ClipRect(PIX* page, const Rect& r) {
  BOX* box = boxCreate(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
  if (!box) return PixPtr();
  PixPtr part(pixClipRectangle(page, box, nullptr));
  boxDestroy(&box);
  return part;
}

// The direction of the text in a rectangle from its ink: lines of text stand apart by wider gaps
// than the characters of a line, so the blank rows of horizontal text outweigh its blank columns,
// and a column's blank columns outweigh its blank rows. A single line (no blank row) wider than
// tall is horizontal, a single column (no blank column) taller than wide vertical; `fallback`
// when the ink does not tell.
int TypeByInk(PIX* page, const Rect& r, int fallback) {
  PixPtr part = ClipRect(page, r);
  if (!part) return fallback;
  NUMA* rows = pixCountPixelsByRow(part.get(), nullptr);
  NUMA* columns = pixCountPixelsByColumn(part.get());
  const double blankRows = BlankShare(rows), blankColumns = BlankShare(columns);
  numaDestroy(&rows);
  numaDestroy(&columns);
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  if (blankRows == 0 && blankColumns > 0) return w >= h ? 0 : fallback;
  if (blankColumns == 0 && blankRows > 0) return h >= w ? 3 : fallback;
  if (blankRows > blankColumns) return 0;
  if (blankColumns > blankRows) return 3;
  return fallback;
}

// Text blocks that overlap would have the ink they share read twice (the analysis can give a
// block of a line's lower half beside the block of that line): they become one block, whose
// direction its ink decides when it was made of blocks of both directions.
void JoinOverlappingText(PIX* page, std::vector<Rect>& blocks) {
  std::vector<bool> mixed(blocks.size(), false);
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < blocks.size() && !joined; ++i) {
      for (size_t j = i + 1; j < blocks.size() && !joined; ++j) {
        Rect& a = blocks[i];
        const Rect& b = blocks[j];
        if (!IsText(a) || !IsText(b) || !Overlap(a, b)) continue;
        const long areaA = long(a.right - a.left + 1) * (a.bottom - a.top + 1);
        const long areaB = long(b.right - b.left + 1) * (b.bottom - b.top + 1);
        mixed[i] = mixed[i] || mixed[j] || a.type != b.type;
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom), areaB > areaA ? b.type : a.type};
        blocks.erase(blocks.begin() + long(j));
        mixed.erase(mixed.begin() + long(j));
        joined = true;
      }
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    if (mixed[i]) blocks[i].type = TypeByInk(page, blocks[i], blocks[i].type);
}

// Text the analysis left out of every block it gave (whole lines of separate syllables can be
// dropped as noise): the remaining ink, its characters and words joined along the line, gives
// one text block per group whose ink is large enough to be read.
std::vector<Rect> LostText(PIX* rest, const std::vector<Rect>& seen, int resolution) {
  std::vector<Rect> found;
  PixPtr left(pixCopy(nullptr, rest));
  if (!left) return found;
  for (const Rect& b : seen)
    pixRasterop(left.get(), b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1, PIX_CLR, nullptr, 0, 0);
  PixPtr joined(pixDilateBrick(nullptr, left.get(), Scaled(kJoinAlong300, resolution), std::max(1, kJoinAcross300 * resolution / 300)));
  if (!joined) return found;
  BOXA* groups = pixConnComp(joined.get(), nullptr, 8);
  if (!groups) return found;
  const int minSide = std::max(4, kMinLostInk300 * (resolution > 0 ? resolution : 300) / 300);
  for (int i = 0; i < boxaGetCount(groups); ++i) {
    BOX* box = boxaGetBox(groups, i, L_CLONE);
    PixPtr part(pixClipRectangle(left.get(), box, nullptr));
    l_int32 gx, gy, gw, gh;
    boxGetGeometry(box, &gx, &gy, &gw, &gh);
    boxDestroy(&box);
    BOX* ink = nullptr;
    if (!part || pixClipToForeground(part.get(), nullptr, &ink) != 0 || !ink) continue;
    l_int32 x, y, w, h;
    boxGetGeometry(ink, &x, &y, &w, &h);
    boxDestroy(&ink);
    if (w < minSide || h < minSide) continue;
    const int type = h >= kColumnAspect * w ? 3 : 0;
    found.push_back({gx + x, gy + y, gx + x + w - 1, gy + y + h - 1, type});
  }
  boxaDestroy(&groups);
  return found;
}

// Pieces of one text line: two text blocks of like height that share a band of rows (overlap
// of more than half the lower one) and stand apart by no more than the taller one's height. A
// column of vertical text (twice as tall as wide or more) is no line piece.
bool LinePieces(const Rect& a, const Rect& b) {
  if (!IsText(a) || !IsText(b)) return false;
  const int ha = a.bottom - a.top + 1, hb = b.bottom - b.top + 1;
  auto column = [](const Rect& r) { return r.type == 3 && r.bottom - r.top + 1 >= 2 * (r.right - r.left + 1); };
  if (column(a) || column(b) || 2 * std::min(ha, hb) < std::max(ha, hb)) return false;
  const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
  if (2 * overlap <= std::min(ha, hb)) return false;
  const int gap = std::max(a.left, b.left) - std::min(a.right, b.right) - 1;
  return gap <= std::max(ha, hb);
}

bool InkBox(PIX* pix, Rect* out) {
  BOX* box = nullptr;
  if (pixClipToForeground(pix, nullptr, &box) != 0 || !box) return false;
  l_int32 x, y, w, h;
  boxGetGeometry(box, &x, &y, &w, &h);
  boxDestroy(&box);
  if (w <= 0 || h <= 0) return false;
  *out = {x, y, x + w - 1, y + h - 1, 0};
  return true;
}

// Runs of non-zero entries of a profile, as (first, last) index pairs.
std::vector<std::pair<int, int>> InkRuns(NUMA* profile) {
  std::vector<std::pair<int, int>> runs;
  const int n = profile ? numaGetCount(profile) : 0;
  for (int i = 0; i < n; ++i) {
    l_int32 v = 0;
    numaGetIValue(profile, i, &v);
    if (v == 0) continue;
    if (!runs.empty() && runs.back().second == i - 1) runs.back().second = i;
    else runs.emplace_back(i, i);
  }
  return runs;
}

// The lines of a horizontal text block: its runs of inked rows (blank rows between them), each
// cut to its ink.
std::vector<Rect> BlockLines(PIX* page, const Rect& b) {
  std::vector<Rect> lines;
  PixPtr part = ClipRect(page, b);
  if (!part) return lines;
  NUMA* rows = pixCountPixelsByRow(part.get(), nullptr);
  if (!rows) return lines;
  for (const auto& [y, end] : InkRuns(rows)) {
    Rect strip{b.left, b.top + y, b.right, b.top + end, 0};
    PixPtr sp = ClipRect(page, strip);
    Rect ink;
    if (sp && InkBox(sp.get(), &ink))
      strip = {b.left + ink.left, b.top + y + ink.top, b.left + ink.right, b.top + y + ink.bottom, 0};
    lines.push_back(strip);
  }
  numaDestroy(&rows);
  return lines;
}

// The ink of one line along its columns: the runs of inked columns joined across gaps up to
// `join` into groups, and the group holding the most ink; false when another group holds more
// than `speckInk` pixels (more than a speck of grain). `runs` gets the runs of the line's group
// without specks at its ends that stand further than a quarter of `join` from the next run.
bool LineSpan(NUMA* columns, int join, int speckInk, std::vector<std::pair<int, int>>* runs) {
  const std::vector<std::pair<int, int>> all = InkRuns(columns);
  if (all.empty()) return false;
  std::vector<long> inks;
  for (const auto& r : all) {
    long ink = 0;
    for (int x = r.first; x <= r.second; ++x) {
      l_int32 v = 0;
      numaGetIValue(columns, x, &v);
      ink += v;
    }
    inks.push_back(ink);
  }
  struct Group {
    size_t first, last;
    long ink;
  };
  std::vector<Group> groups;
  for (size_t i = 0; i < all.size(); ++i) {
    if (!groups.empty() && all[i].first - all[groups.back().last].second - 1 <= join) {
      groups.back().last = i;
      groups.back().ink += inks[i];
    } else {
      groups.push_back({i, i, inks[i]});
    }
  }
  const auto main = std::max_element(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.ink < b.ink; });
  for (auto g = groups.begin(); g != groups.end(); ++g)
    if (g != main && g->ink > speckInk) return false;
  size_t first = main->first, last = main->last;
  auto apart = [&](size_t a, size_t b) { return 4 * (all[b].first - all[a].second - 1) > join; };
  while (first < last && inks[first] <= speckInk && apart(first, first + 1)) ++first;
  while (last > first && inks[last] <= speckInk && apart(last - 1, last)) --last;
  runs->assign(all.begin() + long(first), all.begin() + long(last) + 1);
  return true;
}

// A plain page: one column of horizontal lines of text and nothing else, which is one text block
// without running the layout analysis. Its ink falls into bands of inked rows (lines) of like
// height; bands lower than the smallest ink the layout reads (grain, a rule) are left out, and so
// are specks of grain beside a line. The page is plain when every line but the last is at least
// kPlainLineShape times wider than tall (a column of characters is not), no line is under half or
// over twice the median height (no picture, no heading of another size), no two lines stand
// further apart than kPlainLineGaps line heights, beside no line lies more than a speck further
// than a line's height from it, and the columns under all lines together show no blank run wider
// than half a line's height (no second column, no unruled table). The block is the ink of its
// lines. Anything else is laid out by the analysis.
bool PlainColumn(PIX* page, int resolution, Rect* out) {
  Rect ink;
  if (!InkBox(page, &ink)) return false;
  PixPtr part = ClipRect(page, ink);
  if (!part) return false;
  NUMA* rows = pixCountPixelsByRow(part.get(), nullptr);
  std::vector<std::pair<int, int>> bands = InkRuns(rows);
  numaDestroy(&rows);
  const int minSide = std::max(4, kMinLostInk300 * (resolution > 0 ? resolution : 300) / 300);
  bands.erase(std::remove_if(bands.begin(), bands.end(),
                             [&](const std::pair<int, int>& b) { return b.second - b.first + 1 < minSide; }),
              bands.end());
  if (bands.empty()) return false;
  std::vector<int> heights;
  for (const auto& b : bands) heights.push_back(b.second - b.first + 1);
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  const int height = heights[heights.size() / 2];
  const int width = ink.right - ink.left + 1;
  std::vector<bool> inked(size_t(width), false);
  Rect block{ink.right, ink.top + bands.front().first, ink.left, ink.top + bands.back().second, 0};
  for (size_t i = 0; i < bands.size(); ++i) {
    const int h = bands[i].second - bands[i].first + 1;
    if (2 * h < height || h > 2 * height) return false;
    if (i > 0 && bands[i].first - bands[i - 1].second - 1 > kPlainLineGaps * height) return false;
    PixPtr line = ClipRect(page, {ink.left, ink.top + bands[i].first, ink.right, ink.top + bands[i].second, 0});
    if (!line) return false;
    NUMA* columns = pixCountPixelsByColumn(line.get());
    std::vector<std::pair<int, int>> runs;
    const bool one = LineSpan(columns, height, minSide * minSide / 4, &runs);
    numaDestroy(&columns);
    if (!one) return false;
    const int lineWidth = runs.back().second - runs.front().first + 1;
    if ((i + 1 < bands.size() || bands.size() == 1) && lineWidth < kPlainLineShape * h) return false;
    for (const auto& r : runs)
      for (int x = r.first; x <= r.second; ++x) inked[size_t(x)] = true;
    block.left = std::min(block.left, ink.left + runs.front().first);
    block.right = std::max(block.right, ink.left + runs.back().second);
  }
  // The widest run of columns blank under every line.
  int gap = 0, blank = 0;
  for (int x = block.left - ink.left; x <= block.right - ink.left; ++x) {
    blank = inked[size_t(x)] ? 0 : blank + 1;
    gap = std::max(gap, blank);
  }
  if (2 * gap > height) return false;
  *out = block;
  return true;
}

// A horizontal block of several lines, at least twice as tall as a block of one line beside it
// whose line one of its lines continues (the analysis cut the lines of one paragraph into a
// block per side), is taken apart into its lines, so that each is joined with the piece it
// continues and the lines keep their order.
void SplitContinuedBlocks(PIX* page, std::vector<Rect>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].type != 0) continue;
    const std::vector<Rect> lines = BlockLines(page, blocks[i]);
    if (lines.size() < 2) continue;
    const int height = blocks[i].bottom - blocks[i].top + 1;
    bool continued = false;
    for (const Rect& line : lines)
      for (size_t j = 0; j < blocks.size() && !continued; ++j)
        continued = j != i && height >= 2 * (blocks[j].bottom - blocks[j].top + 1) && LinePieces(line, blocks[j]);
    if (!continued) continue;
    blocks.erase(blocks.begin() + long(i));
    blocks.insert(blocks.begin() + long(i), lines.begin(), lines.end());
    i += lines.size() - 1;
  }
}

// Line pieces become one horizontal text block.
void JoinLinePieces(std::vector<Rect>& blocks) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < blocks.size() && !joined; ++i)
      for (size_t j = i + 1; j < blocks.size() && !joined; ++j) {
        if (!LinePieces(blocks[i], blocks[j])) continue;
        const Rect& b = blocks[j];
        Rect& a = blocks[i];
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom), 0};
        blocks.erase(blocks.begin() + long(j));
        joined = true;
      }
  }
}

// The lines of a horizontal block without the rows of grain between them: its bands of inked
// rows at least half as tall as the tallest.
std::vector<Rect> TextLines(PIX* page, const Rect& b) {
  std::vector<Rect> lines = BlockLines(page, b);
  int tallest = 0;
  for (const Rect& l : lines) tallest = std::max(tallest, l.bottom - l.top + 1);
  lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const Rect& l) { return 2 * (l.bottom - l.top + 1) < tallest; }),
              lines.end());
  return lines;
}

// The last line of a paragraph, shorter than the others, which the analysis can give a block of
// its own: a horizontal block of one line that starts at the left edge of a horizontal block of
// several lines (within a line's height), reaches no further right, and follows its last line at
// the block's own line pitch (within a quarter of it) joins that block. Apart, the line would be
// binarised on a threshold of its own, which can break thin strokes the paragraph's keeps.
void JoinLastLines(PIX* page, std::vector<Rect>& blocks) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < blocks.size() && !joined; ++i) {
      if (blocks[i].type != 0) continue;
      const std::vector<Rect> lines = TextLines(page, blocks[i]);
      if (lines.size() < 2) continue;
      const int pitch = (lines.back().top - lines.front().top) / int(lines.size() - 1);
      std::vector<int> heights;
      for (const Rect& l : lines) heights.push_back(l.bottom - l.top + 1);
      std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
      const int height = heights[heights.size() / 2];
      if (pitch <= height) continue;
      for (size_t j = 0; j < blocks.size() && !joined; ++j) {
        const Rect& b = blocks[j];
        Rect& a = blocks[i];
        if (j == i || b.type != 0 || b.top <= a.bottom) continue;
        const int h = b.bottom - b.top + 1, step = b.top - lines.back().top;
        if (2 * h > 3 * height || 4 * std::abs(step - pitch) > pitch) continue;
        if (std::abs(b.left - a.left) > height || 2 * (b.right - a.right) > height) continue;
        if (TextLines(page, b).size() != 1) continue;
        a = {a.left, a.top, std::max(a.right, b.right), b.bottom, 0};
        blocks.erase(blocks.begin() + long(j));
        joined = true;
      }
    }
  }
}

// Pieces of one column of vertical text: vertical blocks or lone characters (about as wide as
// tall) of like width, one above the other, overlapping across by more than half the narrower
// one and no more than twice the wider one's width apart.
bool ColumnPieces(const Rect& a, const Rect& b) {
  if (!IsText(a) || !IsText(b)) return false;
  auto piece = [](const Rect& r) {
    const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    return r.type == 3 || (2 * w <= 3 * h && 2 * h <= 3 * w);
  };
  if (!piece(a) || !piece(b)) return false;
  const int wa = a.right - a.left + 1, wb = b.right - b.left + 1;
  if (2 * std::min(wa, wb) < std::max(wa, wb)) return false;
  const int overlap = std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
  if (2 * overlap <= std::min(wa, wb)) return false;
  const int gap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) - 1;
  return gap <= 2 * std::max(wa, wb);
}

// The pieces of a lone column (characters set one below the other with line gaps between them,
// which the analysis gives a block each or a few) become one vertical text block when together
// they are a column, kColumnAspect times taller than wide or more.
void JoinColumnPieces(std::vector<Rect>& blocks) {
  const size_t n = blocks.size();
  std::vector<size_t> group(n);
  for (size_t i = 0; i < n; ++i) group[i] = i;
  auto root = [&](size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (ColumnPieces(blocks[i], blocks[j])) group[root(j)] = root(i);
  std::vector<Rect> out;
  std::vector<bool> done(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (done[i]) continue;
    const size_t r = root(i);
    Rect u = blocks[i];
    std::vector<size_t> members;
    for (size_t j = i; j < n; ++j)
      if (root(j) == r) {
        members.push_back(j);
        const Rect& b = blocks[j];
        u = {std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right), std::max(u.bottom, b.bottom), 3};
      }
    if (members.size() >= 2 && u.bottom - u.top + 1 >= kColumnAspect * (u.right - u.left + 1)) {
      for (size_t j : members) done[j] = true;
      out.push_back(u);
    } else {
      done[i] = true;
      out.push_back(blocks[i]);
    }
  }
  blocks.swap(out);
}

// Reading order: by top edge, then regions that share a band of rows (each overlapping the
// band by more than half its height) from left to right.
void SortForReading(std::vector<Rect>& regions) {
  std::stable_sort(regions.begin(), regions.end(), [](const Rect& a, const Rect& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  for (size_t start = 0; start < regions.size();) {
    int bandTop = regions[start].top, bandBottom = regions[start].bottom;
    size_t end = start + 1;
    while (end < regions.size()) {
      const Rect& r = regions[end];
      const int overlap = std::min(bandBottom, r.bottom) - std::max(bandTop, r.top) + 1;
      const int smaller = std::min(bandBottom - bandTop, r.bottom - r.top) + 1;
      if (2 * overlap <= smaller) break;
      bandTop = std::min(bandTop, r.top), bandBottom = std::max(bandBottom, r.bottom);
      ++end;
    }
    std::stable_sort(regions.begin() + long(start), regions.begin() + long(end),
                     [](const Rect& a, const Rect& b) { return a.left < b.left; });
    start = end;
  }
}


}  // namespace

extern "C" {

SegLink* segPath(uint8_t* bits, int width, int height, int resolution, int, char*) {
  if (!bits || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  PixPtr page = ocrlept::PlaneToPix(bits, width, height);
  if (!page) return nullptr;
  std::vector<Rect> regions = FindTables(page.get(), resolution);
  // Text analysis sees the page without the tables.
  PixPtr rest(pixCopy(nullptr, page.get()));
  for (const Rect& t : regions)
    pixRasterop(rest.get(), t.left, t.top, t.right - t.left + 1, t.bottom - t.top + 1, PIX_CLR, nullptr, 0, 0);
  // A plain page needs no analysis: its lines are one block.
  std::vector<Rect> seen;
  std::vector<Rect> blocks;
  Rect plain;
  const bool isPlain = regions.empty() && PlainColumn(rest.get(), resolution, &plain);
  if (isPlain) {
    blocks.push_back(plain);
  } else {
    blocks = AnalyseBlocks(rest.get(), resolution, &seen);
  }
  // Blocks inside a table are its cells' text.
  blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                              [&](const Rect& b) {
                                for (const Rect& t : regions)
                                  if (b.left >= t.left && b.right <= t.right && b.top >= t.top && b.bottom <= t.bottom)
                                    return true;
                                return false;
                              }),
               blocks.end());
  const bool anyText = std::any_of(blocks.begin(), blocks.end(), IsText);
  Rect ink;
  if (!anyText && InkBox(rest.get(), &ink)) {
    blocks.push_back(ink);
  } else if (anyText && !isPlain) {
    // A plain page's block holds all of its text already: what lies outside it is grain.
    const std::vector<Rect> lost = LostText(rest.get(), seen, resolution);
    blocks.insert(blocks.end(), lost.begin(), lost.end());
  }
  JoinOverlappingText(rest.get(), blocks);
  SplitContinuedBlocks(rest.get(), blocks);
  JoinLinePieces(blocks);
  JoinColumnPieces(blocks);
  JoinLastLines(rest.get(), blocks);
  // The joins above can make a block that takes in a piece of ink beside it.
  JoinOverlappingText(rest.get(), blocks);
  regions.insert(regions.end(), blocks.begin(), blocks.end());
  SortForReading(regions);
  SegLink* head = nullptr;
  SegLink** tail = &head;
  for (const Rect& r : regions) {
    *tail = new SegLink{r.left, r.top, r.right, r.bottom, r.type, nullptr};
    tail = &(*tail)->next;
  }
  return head;
}

void DelLink(SegLink* list) {
  while (list) {
    SegLink* next = list->next;
    delete list;
    list = next;
  }
}

int skew(uint8_t* bits, platform::HGLOBAL, int width, int height, int, int* run, int* rise) {
  if (run) *run = 0;
  if (rise) *rise = 0;
  if (!bits || !run || !rise) return 1;
  PixPtr page = ocrlept::PlaneToPix(bits, width, height);
  if (!page) return 1;
  l_float32 angle = 0, confidence = 0;
  if (pixFindSkew(page.get(), &angle, &confidence) != 0 || confidence < kMinSkewConfidence) return 1;
  if (std::fabs(angle) < kMinSkewDegrees) return 1;
  // Leptonica's angle is the turn (degrees, clockwise positive) that straightens the page: the
  // text lines themselves rise by the opposite angle.
  const double slope = std::tan(-double(angle) * M_PI / 180.0);
  *run = 1000;
  *rise = int(std::lround(1000.0 * slope));
  return 0;
}

}  // extern "C"
