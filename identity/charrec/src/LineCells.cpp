// Label image, components and cells of one text line.
#include "charrec/LineCells.h"

#include <algorithm>
#include <cstdlib>

namespace zdv::charrec {

// Turns one band of an image into labelled cells, reusing a single label array throughout.
// CopyBand writes ink as 1 inside a blank frame one pixel wide, which shifts coordinates by one
// and lets the flood fill look at neighbours without bounds checks. The clearing functions work on
// this raw ink, before LabelComponents replaces it with component numbers; FilterComponents then
// renumbers these and GroupCells turns them into cell numbers. The box and count functions at the
// end read those labels or the stored cell boxes.
LineLabels CopyBand(const uint8_t* band, int width, int height, int bandStride) {
  LineLabels line;
  line.stride = width + 2;
  line.rows = height + 2;
  line.labels.assign(size_t(line.stride) * line.rows, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      line.At(y + 1, x + 1) = band[size_t(y) * bandStride + x] ? 1 : 0;
  return line;
}

namespace {

int RowInk(const LineLabels& line, int y, int fromColumn) {
  int ink = 0;
  for (int x = std::max(fromColumn, 0); x < line.stride; ++x) ink += line.At(y, x) != 0;
  return ink;
}

void ClearRows(LineLabels& line, int first, int last) {
  first = std::max(first, 0), last = std::min(last, line.rows - 1);
  for (int y = first; y <= last; ++y)
    std::fill_n(line.labels.begin() + ptrdiff_t(y) * line.stride, line.stride, int16_t{0});
}

}  // namespace

// Ink of the next line down that reaches into a wide band from its far edge: at most a few
// rows of it, counted from the last row up to the first row without ink from startColumn on.
void ClearFarRows(LineLabels& line, int startColumn) {
  if (line.stride < 350 || line.rows > 100 || RowInk(line, line.rows - 2, startColumn) == 0) return;
  int count = 2;
  // Four inked rows give a count of 6: those rows, the frame row below them and the row above them
  // are cleared across the whole width. From ten inked rows on nothing is cleared.
  for (int y = line.rows - 2; y >= 0 && count < 15 && RowInk(line, y, startColumn) > 0; --y) ++count;
  if (count <= 11) ClearRows(line, line.rows - count, line.rows - 1);
}

// The rows above a thin row in the first third of a wide, tall band hold the foot of the line
// above.
void ClearLowBand(LineLabels& line) {
  if (line.stride < 500 || line.rows < 45) return;
  const int third = line.rows / 3;
  for (int y = third; y >= 0; --y) {
    if (RowInk(line, y, 100) >= 9) continue;
    // Only the first thin row met decides. With 60 rows the scan starts at row 20, and a thin row
    // from 8 to 19 is cleared with everything above it; one at 20 or below 8 removes nothing.
    if (y >= 8 && y <= third - 1) ClearRows(line, 0, y);
    return;
  }
}

// A ruled line of at least 100 ink pixels in a row near the top, and everything above it.
void ClearRuleRows(LineLabels& line) {
  for (int y = std::min(10, line.rows - 1); y >= 1; --y) {
    int run = 0;
    bool rule = false;
    for (int x = 0; x < line.stride && !rule; ++x) {
      if (line.At(y, x)) {
        ++run;
      } else {
        // A run is judged when a blank pixel ends it; the blank last column of the frame closes a
        // run that reaches the right edge.
        rule = run >= 100;
        run = 0;
      }
    }
    if (!rule) continue;
    if (y >= 2) ClearRows(line, 0, y + 1);
    return;
  }
}

// Columns are scanned from left to right, so components come out in order of their left edge,
// which GroupCells needs. Returns the number of components plus one.
int LabelComponents(LineLabels& line) {
  line.comps.clear();
  std::vector<int> stack;
  int taken = 0;
  bool stopAfterColumn = false;
  for (int x = 1; x < line.stride - 1 && taken < kMaxComponents; ++x) {
    for (int y = 1; y < line.rows - 1 && taken < kMaxComponents; ++y) {
      if (line.At(y, x) <= 0) continue;
      // Marks stay negative while filling, because a positive value still means unvisited ink;
      // component 1 would otherwise look just like it.
      const int16_t mark = static_cast<int16_t>(-(taken + 1));
      CompBox box{int16_t(x), int16_t(x), int16_t(y), int16_t(y)};
      int pixels = 0;
      stack.assign(1, y * line.stride + x);
      line.At(y, x) = mark;
      std::vector<int> members;
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        members.push_back(p);
        ++pixels;
        const int py = p / line.stride, px = p % line.stride;
        box.minX = std::min<int16_t>(box.minX, px);
        box.maxX = std::max<int16_t>(box.maxX, px);
        box.minY = std::min<int16_t>(box.minY, py);
        box.maxY = std::max<int16_t>(box.maxY, py);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int q = p + dy * line.stride + dx;
            if (line.labels[q] > 0) {
              line.labels[q] = mark;
              stack.push_back(q);
            }
          }
      }
      // Specks that fit in 3 by 3 pixels are erased, and their number goes to the next component.
      if (pixels == 1 || (box.maxX - box.minX <= 2 && box.maxY - box.minY <= 2)) {
        for (int p : members) line.labels[p] = 0;
        continue;
      }
      line.comps.push_back(box);
      if (++taken == kComponentScanStop) stopAfterColumn = true;
    }
    if (stopAfterColumn) break;
  }
  // Ink the scan did not reach because a limit stopped it is still positive, and is erased here.
  for (int16_t& v : line.labels) v = v < 0 ? static_cast<int16_t>(-v) : 0;
  return taken + 1;
}

int FilterComponents(LineLabels& line, int type) {
  const int n = static_cast<int>(line.comps.size());
  if (n > 1000) return n + 1;
  auto rowEmpty = [&](int y) {
    if (y < 0 || y >= line.rows) return true;
    for (int x = 0; x < line.stride; ++x)
      if (line.At(y, x)) return false;
    return true;
  };
  // Maps old numbers to new ones, 0 for dropped components: if component 2 of 3 goes, 3 becomes 2
  // and the pixels of 2 are erased. The order by left edge is kept.
  std::vector<int16_t> renumber(n + 1, 0);
  std::vector<CompBox> kept;
  for (int k = 0; k < n; ++k) {
    const CompBox& b = line.comps[k];
    const int h = b.maxY - b.minY, w = b.maxX - b.minX;
    bool drop = false;
    if (b.minY <= 1) {
      if (type == 1) drop = h <= 2 && w <= 15;
      else if (type == 2) drop = h <= 4 && w >= 15;
      else drop = h <= 4 && w <= 6 && rowEmpty(b.maxY + 1);
    }
    if (!drop) {
      kept.push_back(b);
      renumber[k + 1] = static_cast<int16_t>(kept.size());
    }
  }
  for (int16_t& v : line.labels)
    if (v > 0 && v <= n) v = renumber[v];
  line.comps = std::move(kept);
  return static_cast<int>(line.comps.size()) + 1;
}

int GroupCells(LineLabels& line) {
  line.cells.clear();
  const int n = static_cast<int>(line.comps.size());
  std::vector<int16_t> cellOf(n + 1, 0);
  int k = 0;
  while (k < n && static_cast<int>(line.cells.size()) < kMaxCells) {
    const CompBox& first = line.comps[k];
    int a = first.minX, e = first.maxX, d = first.minY, c = first.maxY;
    int j = k + 1;
    for (; j < n; ++j) {
      const CompBox& o = line.comps[j];
      const int f = o.minX, g = o.maxX, l = o.minY, h = o.maxY;
      // One blank column separates cells: with e at 20, a component starting at 21 still touches
      // and one starting at 22 opens a new cell.
      if (f > e + 1) break;
      if (g <= e) {
        d = std::min(d, l), c = std::max(c, h);
        continue;
      }
      if (f == a) {
        d = std::min(d, l), c = std::max(c, h), e = g;
        continue;
      }
      if (h <= d && f < e) {
        d = l, e = g;
        continue;
      }
      if (l >= c && f < e) {
        c = h, e = g;
        continue;
      }
      // Overlapping pieces join here only if they differ in height or position. For a cell over
      // columns 10 to 30 and rows 5 to 40, a piece from column 25 over rows 5 to 30 joins by
      // mergeA (28 < 30, heights differing by 10); over rows 5 to 40 it would start the next cell.
      const bool mergeA = f + 3 < e && std::abs((c - d) - (h - l)) > 4;
      const bool mergeB = f + 6 < e && (std::abs(d - l) > 5 || std::abs(c - h) > 5);
      if (!mergeA && !mergeB) {
        if (f >= e - 1 || h - l > 9) break;
        const bool inside = d < l && h < c, around = l < d && c < h;
        if (!inside && !around) break;
      }
      d = std::min(d, l), c = std::max(c, h), e = g;
    }
    const int cell = static_cast<int>(line.cells.size());
    line.cells.push_back(CellBox{int16_t(d), int16_t(c), int16_t(a), int16_t(e)});
    for (int m = k; m < j; ++m) cellOf[m + 1] = static_cast<int16_t>(cell + 1);
    k = j;
  }
  // Components left over once kMaxCells is reached map to 0, so their pixels are erased. From here
  // on label v means cells[v - 1].
  for (int16_t& v : line.labels) v = v > 0 && v <= n ? cellOf[v] : 0;
  return static_cast<int>(line.cells.size());
}

// Cell index i carries label i + 1. If the window holds no such pixel the box stays inside out,
// with left at stride and right at 0.
Box RangeBox(const LineLabels& line, const Box& window, int first, int last) {
  Box box{line.stride, 0, line.rows, 0};
  const int x0 = std::max(0, window.left), x1 = std::min(line.stride - 1, window.right);
  const int y0 = std::max(0, window.low), y1 = std::min(line.rows - 1, window.high);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const int v = line.At(y, x);
      if (v >= first + 1 && v <= last + 1) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.low = std::min(box.low, y), box.high = std::max(box.high, y);
      }
    }
  return box;
}

Box CellRangeBox(const LineLabels& line, int first, int last) {
  Box box{line.stride, 0, line.rows, 0};
  for (int i = std::max(0, first); i <= last && i < static_cast<int>(line.cells.size()); ++i) {
    const CellBox& c = line.cells[i];
    box.left = std::min<int>(box.left, c.left), box.right = std::max<int>(box.right, c.right);
    box.low = std::min<int>(box.low, c.top), box.high = std::max<int>(box.high, c.bottom);
  }
  return box;
}

int CountLabelled(const LineLabels& line, const Box& window) {
  int n = 0;
  const int x0 = std::max(0, window.left), x1 = std::min(line.stride - 1, window.right);
  const int y0 = std::max(0, window.low), y1 = std::min(line.rows - 1, window.high);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += line.At(y, x) != 0;
  return n;
}

}  // namespace zdv::charrec
