// gridex.cpp - table grids by Leptonica line morphology.
#include "gridex/gridex.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

#include "ocrlept/line_open.h"
#include "ocrlept/plane_pix.h"
#include "platform/ordinals.h"

// Finds the ruled grid in a 1-bit table picture and removes the rules from it. GridExtract opens
// the picture along each direction to keep only long strokes, and LongestRuns and Rules turn those
// masks into rule positions. Coverage then decides which rules are really drawn beside each cell.
// The caller's picture is overwritten only on success, and the grid handed out goes back through
// GridFree.
SUITE_ORDINALS({3, "GridExtract"}, {5, "GridFree"})

namespace {

using ocrlept::PixPtr;

constexpr int kRuleLength = 60;
constexpr int kMaxSide = 32767;
constexpr int kRuleMargin = 7;  // ink this close to a rule (its soft edge) goes with it

struct Rule {
  int from, to;  // inclusive rows (horizontal rules) or columns (vertical rules)
  int Thickness() const { return to - from + 1; }
};

// Longest run of ink along each row (horizontal) or column of a mask.
std::vector<int> LongestRuns(PIX* mask, bool horizontal) {
  const int w = pixGetWidth(mask), h = pixGetHeight(mask);
  const l_uint32* data = pixGetData(mask);
  const int wpl = pixGetWpl(mask);
  // The scan goes row by row, so vertical runs need a running count for each column, while one
  // counter serves a horizontal run.
  std::vector<int> best(size_t(horizontal ? h : w), 0), run(size_t(w), 0);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + size_t(y) * wpl;
    int rowRun = 0;
    for (int x = 0; x < w; ++x) {
      const bool ink = GET_DATA_BIT(line, x);
      if (horizontal) {
        rowRun = ink ? rowRun + 1 : 0;
        best[size_t(y)] = std::max(best[size_t(y)], rowRun);
      } else {
        run[size_t(x)] = ink ? run[size_t(x)] + 1 : 0;
        best[size_t(x)] = std::max(best[size_t(x)], run[size_t(x)]);
      }
    }
  }
  return best;
}

std::vector<Rule> Rules(const std::vector<int>& runs, int length) {
  std::vector<Rule> rules;
  for (int i = 0; i < int(runs.size()); ++i) {
    if (runs[size_t(i)] < length) continue;
    // Bridges a gap of one line: 10 and 12 join into one rule, 10 and 13 stay two.
    if (!rules.empty() && rules.back().to >= i - 2) {
      rules.back().to = i;
    } else {
      rules.push_back({i, i});
    }
  }
  return rules;
}

// Share of the rectangle's rows (vertical rule) or columns (horizontal rule) that hold ink of
// the mask.
double Coverage(PIX* mask, int x0, int y0, int x1, int y1, bool alongX) {
  // With no room between the rules there is nothing to measure, so the rule counts as drawn; this
  // also keeps n above 0.
  if (x1 < x0 || y1 < y0) return 1.0;
  const l_uint32* data = pixGetData(mask);
  const int wpl = pixGetWpl(mask);
  int hit = 0;
  const int n = alongX ? x1 - x0 + 1 : y1 - y0 + 1;
  for (int i = 0; i < n; ++i) {
    bool any = false;
    // Ink anywhere across the rule's thickness is enough, so a slightly slanted rule still counts
    // in full.
    for (int j = alongX ? y0 : x0; j <= (alongX ? y1 : x1) && !any; ++j) {
      const int x = alongX ? x0 + i : j, y = alongX ? j : y0 + i;
      any = GET_DATA_BIT(data + size_t(y) * wpl, x);
    }
    hit += any;
  }
  return double(hit) / n;
}

}  // namespace

int GridExtract(uint8_t* bits, int width, int height, int, GridTable** grid) {
  if (grid) *grid = nullptr;
  if (!bits || !grid || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  PixPtr pix = ocrlept::PlaneToPix(bits, width, height);
  if (!pix) return 0;
  // A third of the side, but from 8 to 60 pixels: width 90 gives 30, width 600 gives 60 and width
  // 15 gives 8.
  const int hLength = std::max(8, std::min(kRuleLength, width / 3));
  const int vLength = std::max(8, std::min(kRuleLength, height / 3));
  PixPtr hor = ocrlept::OpenByLine(pix.get(), hLength, true);
  PixPtr ver = ocrlept::OpenByLine(pix.get(), vLength, false);
  if (!hor || !ver) return 0;
  const std::vector<Rule> rows = Rules(LongestRuns(hor.get(), true), hLength);
  const std::vector<Rule> cols = Rules(LongestRuns(ver.get(), false), vLength);
  // The last exit with 0. It comes before the grid is allocated and before the picture is changed,
  // so a failed call leaves nothing to undo.
  if (rows.size() < 2 || cols.size() < 2) return 0;
  const int nRows = int(rows.size()) - 1, nCols = int(cols.size()) - 1;

  auto* table = new GridTable{};
  table->rows = nRows;
  table->columns = nCols;
  table->cellsPerRow = new int32_t[size_t(nRows)];
  table->rowCells = new GridCell*[size_t(nRows)];
  for (int r = 0; r < nRows; ++r) {
    const int y0 = rows[size_t(r)].to + 1, y1 = rows[size_t(r) + 1].from - 1;
    // Column rules that cross this band.
    std::vector<int> lines{0};
    for (int k = 1; k < nCols; ++k)
      if (Coverage(ver.get(), cols[size_t(k)].from, y0, cols[size_t(k)].to, y1, false) >= 0.5) lines.push_back(k);
    lines.push_back(nCols);
    const int count = int(lines.size()) - 1;
    table->cellsPerRow[r] = count;
    table->rowCells[r] = new GridCell[size_t(count)]{};
    for (int j = 0; j < count; ++j) {
      GridCell& c = table->rowCells[r][j];
      const int c0 = lines[size_t(j)], c1 = lines[size_t(j) + 1];
      c.firstColumnLine = c0, c.endColumnLine = c1, c.firstRowLine = r, c.endRowLine = r + 1;
      c.left = cols[size_t(c0)].to + 1, c.right = cols[size_t(c1)].from - 1;
      c.top = y0, c.bottom = y1;
      c.leftWidth = cols[size_t(c0)].Thickness(), c.rightWidth = cols[size_t(c1)].Thickness();
      c.topWidth = rows[size_t(r)].Thickness(), c.bottomWidth = rows[size_t(r) + 1].Thickness();
      c.borderLeft = c.borderRight = 1;
      c.borderTop = Coverage(hor.get(), c.left, rows[size_t(r)].from, c.right, rows[size_t(r)].to, true) >= 0.5;
      c.textFlag = 1;
      // Bands are filled from the top down, so the row above is complete when its column spans are
      // compared.
      if (r > 0 && !c.borderTop) {
        for (int i = 0; i < table->cellsPerRow[r - 1]; ++i) {
          const GridCell& above = table->rowCells[r - 1][i];
          if (above.firstColumnLine == c0 && above.endColumnLine == c1) c.textFlag = 0;
        }
      }
      // The first rule is the table's outer edge and counts as drawn whatever its coverage.
      if (r == 0) c.borderTop = 1;
    }
  }
  // Needs a second pass, as a cell's lower border depends on the text flag of the cell below,
  // which the first pass sets later.
  for (int r = 0; r < nRows; ++r)
    for (int j = 0; j < table->cellsPerRow[r]; ++j) {
      GridCell& c = table->rowCells[r][j];
      c.borderBottom = 1;
      if (r + 1 < nRows)
        for (int i = 0; i < table->cellsPerRow[r + 1]; ++i) {
          const GridCell& below = table->rowCells[r + 1][i];
          if (below.textFlag == 0 && below.firstColumnLine == c.firstColumnLine &&
              below.endColumnLine == c.endColumnLine)
            c.borderBottom = 0;
        }
    }
  // The rules are not text.
  PixPtr rulesMask(pixOr(nullptr, hor.get(), ver.get()));
  // The 7 x 7 brick is centred, so it widens the rules by 3 pixels on every side.
  PixPtr grown(pixDilateBrick(nullptr, rulesMask.get(), kRuleMargin, kRuleMargin));
  pixSubtract(pix.get(), pix.get(), grown.get());
  ocrlept::PixToPlane(pix.get(), bits);
  *grid = table;
  return 1;
}

// The row arrays go first, as they are reached through rowCells. The loop trusts grid->rows, so
// callers must leave it as GridExtract set it.
void GridFree(GridTable* grid) {
  if (!grid) return;
  for (int r = 0; r < grid->rows; ++r) delete[] grid->rowCells[r];
  delete[] grid->rowCells;
  delete[] grid->cellsPerRow;
  delete grid;
}
