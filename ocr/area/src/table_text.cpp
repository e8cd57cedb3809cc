// table_text.cpp - drawn tables: border characters, row placement of cell lines, the canvas.
#include "area/table_text.h"

#include <algorithm>
#include <cstdlib>

#include "platform/codepage.h"

namespace area {

// Tables are drawn as text on a canvas of one-byte units. RenderTableText measures the cells,
// places columns, gathers cell lines at similar heights into shared rows, inserts the grid lines
// as rows, then draws borders and characters and writes the canvas out row by row. ComputeRowLines
// and DescribeTableCell derive the line heights and cell spans it works from out of a recognised
// grid. Borders come from a character set chosen by letter; one set holds placeholders, which
// PlaceholderTextToUtf16 turns into box-drawing characters.
const BorderCharSet& GetBorderCharSet(char letter) {
  static const BorderCharSet kBig5{{0xA27A, 0xA27B, 0xA273, 0xA277, 0xA278, 0xA275, 0xA274, 0xA27C, 0xA27D, 0xA272, 0xA271}};
  static const BorderCharSet kGbk{{0xA9B3, 0xA9B7, 0xA9D7, 0xA9A5, 0xA9A7, 0xA9C7, 0xA9CF, 0xA9BB, 0xA9BF, 0xA9DF, 0xA9EF}};
  static const BorderCharSet kSjis{{0x84AC, 0x84AD, 0x84B1, 0x84AA, 0x84AB, 0x84B0, 0x84B2, 0x84AF, 0x84AE, 0x84B3, 0x84B4}};
  static const BorderCharSet kKorean{{0xA6AE, 0xA6AF, 0xA6B3, 0xA6AC, 0xA6AD, 0xA6B2, 0xA6B4, 0xA6B1, 0xA6B0, 0xA6B5, 0xA6B6}};
  // Placeholders 20 to 30, each followed by the byte 01.
  static const BorderCharSet kPlaceholders{{0x1401, 0x1501, 0x1601, 0x1701, 0x1801, 0x1901, 0x1A01, 0x1B01, 0x1C01,
                                            0x1D01, 0x1E01}};
  switch (letter) {
    case 'B': return kBig5;
    case 'J': return kSjis;
    case 'H': return kKorean;
    case 'G':
    case 'K': return kGbk;
    case 'U': return kPlaceholders;
    // Any other letter follows the system language: Big5 borders for Traditional Chinese, GBK for
    // the rest.
    default: return platform::SystemDefaultLangId() == platform::kLangTraditionalChinese ? kBig5 : kGbk;
  }
}

// The order must match the border sets, since a placeholder's first byte less 20 is the index
// here: 20 gives the top-left corner and 30 the cross.
const std::array<char16_t, 11>& BorderCharsUtf16() {
  static const std::array<char16_t, 11> kChars = {u'\u250F', u'\u2513', u'\u2533', u'\u2501', u'\u2503', u'\u2523',
                                                  u'\u252B', u'\u2517', u'\u251B', u'\u253B', u'\u254B'};
  return kChars;
}

// Plain bytes collect in pending and are converted from GBK in one run; a placeholder such as 0x14
// 0x01 is replaced by its border character directly.
std::u16string PlaceholderTextToUtf16(const std::string& text) {
  std::u16string out;
  std::string pending;
  auto flush = [&]() {
    if (pending.empty()) return;
    out += platform::LeBytesToUtf16(platform::ConvertLossy(pending, platform::kCpGbk, platform::kCpUtf16Le));
    pending.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = uint8_t(text[i]);
    // Both bytes have to match; a byte from 20 to 30 without 01 after it stays ordinary text.
    if (b >= 20 && b <= 30 && i + 1 < text.size() && text[i + 1] == 0x01) {
      // The collected text must go out before the border character to keep the order.
      flush();
      out += BorderCharsUtf16()[size_t(b - 20)];
      i += 2;
    } else if (b >= 0x80 && i + 1 < text.size()) {
      pending.append(text, i, 2);  // a double-byte character stays whole
      i += 2;
    } else {
      pending += char(b);
      ++i;
    }
  }
  flush();
  return out;
}

namespace {

// A text row under construction: gap is the free height between its lower edge and the top of the
// next row.
struct Row {
  int32_t top, thickness, gap;
};

// The last row has no row below to measure to and gets this fixed gap.
constexpr int32_t kLastGap = 998;

// An index outside the rows is ignored, so callers may pass the row before the first. Tops of 100
// and 130 with a thickness of 20 give a gap of 10; overlapping rows give 0.
void RecomputeGap(std::vector<Row>& rows, int i) {
  if (i < 0 || i >= int(rows.size())) return;
  if (i + 1 >= int(rows.size())) {
    rows[size_t(i)].gap = kLastGap;
    return;
  }
  rows[size_t(i)].gap = std::max(0, rows[size_t(i) + 1].top - rows[size_t(i)].top - rows[size_t(i)].thickness);
}

// Unit kinds of the canvas.
enum : uint8_t { kPlain = 0, kMarkUnit = 1, kBorderUnit = 2 };

// One column of output. A character's mark fills the six bytes and, if double-byte, stands for
// this unit and the next; a border byte is repeated through all six.
struct Unit {
  uint8_t kind = kPlain;
  uint8_t bytes[6] = {' ', ' ', ' ', ' ', ' ', ' '};
};

}  // namespace

// Returns the number of rows drawn, 0 with empty output if there is no grid or rowY has fewer than
// rowCount + 1 values, and -1 if a cell has a negative line count.
int RenderTableText(const std::vector<TableTextCell>& cells, int columns, int rowCount,
                    const std::vector<LinePosition>& lines, const std::vector<int32_t>& rowY, std::vector<uint8_t>& out,
                    char letter) {
  out.clear();
  if (columns <= 0 || rowCount <= 0 || rowY.size() < size_t(rowCount) + 1) return 0;
  for (const TableTextCell& c : cells)
    if (c.lineCount < 0) return -1;
  // 1. widths; lines of every cell, with their first line number.
  std::vector<int> widths(cells.size(), 2);
  std::vector<std::vector<std::string>> cellLines(cells.size());
  std::vector<size_t> firstLine(cells.size(), 0);
  size_t lineNo = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Lines are numbered through all cells in order; the same number indexes `lines` and lineRow.
    firstLine[i] = lineNo;
    size_t at = 0;
    for (int k = 0; k < cells[i].lineCount; ++k) {
      const size_t lf = cells[i].text.find('\n', at);
      const std::string line = cells[i].text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
      cellLines[i].push_back(line);
      widths[i] = std::max(widths[i], int(line.size()));
      // Once the text is used up, the remaining counted lines come out empty.
      at = lf == std::string::npos ? cells[i].text.size() : lf + 1;
    }
    // Rounded up to even, 5 becoming 6, because border characters are two units wide and have to
    // fill the space exactly.
    widths[i] = (widths[i] + 1) / 2 * 2;
    lineNo += size_t(cells[i].lineCount);
  }
  // 2. column positions.
  std::vector<int> x(size_t(columns) + 1);
  // Each column has at least 4 units: two for its left border and two for text.
  for (int k = 0; k <= columns; ++k) x[size_t(k)] = 4 * k;
  // Going left to right, a column's start is settled before cells beginning there push their end
  // column. A width of 6 in column 0 puts column 1 at 8; a width of 2 there puts column 2 at 12.
  for (int k = 0; k < columns; ++k) {
    if (k > 0) x[size_t(k)] = std::max(x[size_t(k)], x[size_t(k) - 1] + 4);
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i].firstColumn == k && cells[i].endColumn >= 0 && cells[i].endColumn <= columns)
        x[size_t(cells[i].endColumn)] = std::max(x[size_t(cells[i].endColumn)], x[size_t(k)] + widths[i] + 2);
  }
  // 3. text rows.
  std::vector<Row> rows;
  std::vector<int> lineRow(lineNo, 0);
  auto position = [&](size_t n) { return n < lines.size() ? lines[n] : LinePosition{}; };
  // Keeps lines on their rows after an insertion. It must run before the new line gets its own
  // row, or that would be shifted too.
  auto shiftFrom = [&](int at) {
    for (int& r : lineRow)
      if (r >= at) ++r;
  };
  for (int k = 0; k < columns; ++k) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].firstColumn != k || cells[i].lineCount <= 0) continue;
      // The first cell with lines supplies the starting rows; later cells are fitted to them.
      if (rows.empty()) {
        for (int n = 0; n < cells[i].lineCount; ++n) {
          const LinePosition p = position(firstLine[i] + size_t(n));
          rows.push_back({p.top, p.thickness, 0});
          lineRow[firstLine[i] + size_t(n)] = n;
        }
        for (int n = 0; n < int(rows.size()); ++n) RecomputeGap(rows, n);
        continue;
      }
      // Within a cell the search does not go back, as each line lies below the one before.
      int j = 0;
      for (int n = 0; n < cells[i].lineCount; ++n) {
        const size_t ln = firstLine[i] + size_t(n);
        const LinePosition p = position(ln);
        const int32_t y = p.top, h = p.thickness;
        const int count = int(rows.size());
        while (j < count && y > rows[size_t(j)].top + rows[size_t(j)].thickness) ++j;
        const int32_t centre = y + h / 2;
        auto centreOf = [&](int r) { return rows[size_t(r)].top + rows[size_t(r)].thickness / 2; };
        auto takeRow = [&](int r) {
          // The row takes over the position of the line just placed, so the next line is compared
          // with that one; this changes the gap above as well as its own.
          rows[size_t(r)].top = y, rows[size_t(r)].thickness = h;
          RecomputeGap(rows, r - 1);
          RecomputeGap(rows, r);
          lineRow[ln] = r;
        };
        // Centres closer than half the greater thickness share a row. A row at 100 and a line at
        // 106, both 20 thick, have centres 110 and 116: 6 is less than 10, so they join.
        if (j < count && std::abs(centre - centreOf(j)) < std::max(h / 2, rows[size_t(j)].thickness / 2)) {
          takeRow(j);
        } else if (j + 1 < count && rows[size_t(j)].gap < h - 3 && rows[size_t(j)].top < y + h) {
          // The gap below is too small for another row, so the line joins whichever of the two
          // rows has the nearer centre.
          if (std::abs(centre - centreOf(j + 1)) < std::abs(centre - centreOf(j))) {
            takeRow(j + 1);
            RecomputeGap(rows, j + 1);
          } else {
            takeRow(j);
          }
        } else {
          // The new row goes after row j if that row's centre lies above the line's lower edge,
          // otherwise before it; below the last row it goes to the end.
          const int at = (j < count && rows[size_t(j)].top + rows[size_t(j)].thickness / 2 < y + h) ? j + 1 : j;
          rows.insert(rows.begin() + at, Row{y, h, 0});
          shiftFrom(at);
          lineRow[ln] = at;
          RecomputeGap(rows, at - 1);
          RecomputeGap(rows, at);
        }
      }
    }
  }
  // 4. grid lines as rows of their own.
  std::vector<int> R(size_t(rowCount) + 1, 0);
  std::vector<bool> isGrid(rows.size(), false);
  int cursor = 0;
  for (int k = 0; k <= rowCount; ++k) {
    while (cursor < int(rows.size()) && rows[size_t(cursor)].top < rowY[size_t(k)]) ++cursor;
    // A grid line stands before the first text row that starts at or below it.
    rows.insert(rows.begin() + cursor, Row{rowY[size_t(k)], 0, 0});
    shiftFrom(cursor);
    for (int m = 0; m < k; ++m)
      if (R[size_t(m)] >= cursor) ++R[size_t(m)];
    R[size_t(k)] = cursor;
    // Stepping past the inserted row keeps the next grid line below this one even at equal
    // heights.
    ++cursor;
  }
  int totalRows = int(rows.size());
  for (int k = 1; k <= rowCount; ++k) {
    // Two grid lines with no text row between them would leave the table row without a body, so
    // the later lines move down by one: 0 and 1 become 0 and 2.
    if (R[size_t(k)] - R[size_t(k) - 1] <= 1) {
      const int at = R[size_t(k)];
      for (int m = k; m <= rowCount; ++m) ++R[size_t(m)];
      shiftFrom(at);
      ++totalRows;
    }
  }
  // 5. canvas.
  const int unitsPerRow = x[size_t(columns)] + 2;
  const int canvasRows = R[size_t(rowCount)] + 1;
  std::vector<Unit> canvas(size_t(unitsPerRow) * size_t(canvasRows));
  // Positions outside the canvas give null, and callers then draw nothing.
  auto unit = [&](int row, int u) -> Unit* {
    if (row < 0 || row >= canvasRows || u < 0 || u >= unitsPerRow) return nullptr;
    return &canvas[size_t(row) * size_t(unitsPerRow) + size_t(u)];
  };
  const BorderCharSet& set = GetBorderCharSet(letter);
  // A border character is split over two neighbouring units, lead byte first.
  auto putBorder = [&](int row, int u, int ch) {
    if (Unit* a = unit(row, u)) {
      a->kind = kBorderUnit;
      std::fill(a->bytes, a->bytes + 6, set.Lead(ch));
    }
    if (Unit* b = unit(row, u + 1)) {
      b->kind = kBorderUnit;
      std::fill(b->bytes, b->bytes + 6, set.Trail(ch));
    }
  };
  // 6. border flags.
  const int points = (columns + 1) * (rowCount + 1);
  // Each grid crossing collects the arms that leave it: 1 left, 2 right, 4 up, 8 down.
  std::vector<uint8_t> flags(size_t(points), 0);
  auto flag = [&](int k, int m) -> uint8_t& { return flags[size_t(m) * size_t(columns + 1) + size_t(k)]; };
  for (const TableTextCell& c : cells) {
    const int c0 = c.firstColumn, c1 = c.endColumn, r0 = c.firstRow, r1 = c.endRow;
    // A cell with an empty span or one reaching outside the grid draws no borders.
    if (c0 < 0 || c1 > columns || r0 < 0 || r1 > rowCount || c0 >= c1 || r0 >= r1) continue;
    for (int k = c0 + 1; k < c1; ++k) flag(k, r0) |= 3, flag(k, r1) |= 3;
    for (int m = r0 + 1; m < r1; ++m) flag(c0, m) |= 12, flag(c1, m) |= 12;
    // Corners of neighbouring cells combine by OR: a right corner 1|8 and the next cell's left
    // corner 2|8 give 11, a T at the top.
    flag(c0, r0) |= 2 | 8;
    flag(c1, r0) |= 1 | 8;
    flag(c0, r1) |= 2 | 4;
    flag(c1, r1) |= 1 | 4;
  }
  // 7. draw.
  auto charOf = [](uint8_t f) {
    // Crossings with no arm or a single one have no character and are left blank.
    switch (f) {
      case 3: return int(kHorizontal);
      case 12: return int(kVertical);
      case 10: return int(kTopLeft);
      case 9: return int(kTopRight);
      case 6: return int(kBottomLeft);
      case 5: return int(kBottomRight);
      case 11: return int(kTopT);
      case 7: return int(kBottomT);
      case 14: return int(kLeftT);
      case 13: return int(kRightT);
      case 15: return int(kCross);
      default: return -1;
    }
  };
  for (int m = 0; m <= rowCount; ++m) {
    for (int k = 0; k <= columns; ++k) {
      const uint8_t f = flag(k, m);
      const int ch = charOf(f);
      if (ch >= 0) putBorder(R[size_t(m)], x[size_t(k)], ch);
      // Fills the stretch to the next crossing in pairs: from 0 to 8, at units 2, 4 and 6.
      if ((f & 2) && k < columns)
        for (int u = x[size_t(k)] + 2; u + 1 < x[size_t(k) + 1] + 1 && u < x[size_t(k) + 1]; u += 2)
          putBorder(R[size_t(m)], u, kHorizontal);
      // Only the rows between two grid lines are filled; the crossings themselves are drawn above.
      if ((f & 8) && m < rowCount)
        for (int row = R[size_t(m)] + 1; row < R[size_t(m) + 1]; ++row) putBorder(row, x[size_t(k)], kVertical);
    }
  }
  // 8. text.
  uint16_t t = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    for (size_t n = 0; n < cellLines[i].size(); ++n) {
      const int row = lineRow[firstLine[i] + n];
      const std::string& line = cellLines[i][n];
      int v = 0;
      for (size_t b = 0; b < line.size() && line[b] != '\r'; ++b) {
        const auto byte = uint8_t(line[b]);
        // A space moves the position on but gets no mark and no number.
        if (byte == ' ') {
          ++v;
          continue;
        }
        // The offset of 2 steps over the cell's left border.
        Unit* u = unit(row, x[size_t(cells[i].firstColumn)] + v + 2);
        uint8_t lead = 0, trail = byte;
        if (byte >= 0x80 && b + 1 < line.size()) {
          lead = byte, trail = uint8_t(line[++b]);
          v += 2;
        } else {
          v += 1;
        }
        if (u) {
          u->kind = kMarkUnit;
          const uint8_t m[6] = {0x80, lead, trail, uint8_t(t & 0xFF), uint8_t(t >> 8), 0x80};
          std::copy(m, m + 6, u->bytes);
        }
        // Counted even if the character fell outside the canvas, so the numbers of later
        // characters do not change.
        ++t;
      }
    }
  }
  // 9. output.
  for (int row = 0; row < canvasRows; ++row) {
    for (int u = 0; u < unitsPerRow; ++u) {
      const Unit& a = canvas[size_t(row) * size_t(unitsPerRow) + size_t(u)];
      if (a.kind == kMarkUnit) {
        out.insert(out.end(), a.bytes, a.bytes + 6);
        // A double-byte character already covers the next unit, so that one is not written.
        if (a.bytes[1]) ++u;
      } else if (a.kind == kBorderUnit && a.bytes[0] > 0x80) {
        // Both border bytes are written at once and the second unit is skipped.
        out.push_back(a.bytes[0]);
        if (u + 1 < unitsPerRow) out.push_back(canvas[size_t(row) * size_t(unitsPerRow) + size_t(u) + 1].bytes[0]);
        ++u;
      } else {
        // Placeholder borders come through here, their lead byte being below 0x80; the 01 follows
        // from the next unit.
        out.push_back(a.bytes[0]);
      }
    }
    out.push_back('\r');
    out.push_back('\n');
  }
  (void)totalRows;
  return canvasRows;
}

// Gives rows + 1 heights: the mean upper edge of each row's cells, moved out by half the line
// width, then the lower edge of the last row. Tops of 100 and 104 with a width of 3 become 98 and
// 102, mean 100.
std::vector<int32_t> ComputeRowLines(const GridTable& g) {
  std::vector<int32_t> y(size_t(g.rows) + 1, 0);
  for (int r = 0; r < g.rows; ++r) {
    int64_t sum = 0;
    const int n = g.cellsPerRow[r];
    for (int j = 0; j < n; ++j) sum += g.rowCells[r][j].top - (g.rowCells[r][j].topWidth + 1) / 2;
    // A row without cells repeats the height above it, or 0 if it is the first.
    y[size_t(r)] = n > 0 ? int32_t(sum / n) : (r > 0 ? y[size_t(r) - 1] : 0);
  }
  if (g.rows > 0) {
    const int r = g.rows - 1, n = g.cellsPerRow[r];
    int64_t sum = 0;
    for (int j = 0; j < n; ++j) sum += g.rowCells[r][j].bottom + (g.rowCells[r][j].bottomWidth + 1) / 2;
    y[size_t(g.rows)] = n > 0 ? int32_t(sum / n) : y[size_t(r)];
  }
  return y;
}

// Finds the q-th cell, counted from 0 in row order over cells with textFlag 1, and extends it over
// merged rows. If there is no such cell, the result keeps its default values.
TableTextCell DescribeTableCell(int q, const GridTable& g) {
  TableTextCell out;
  int seen = 0;
  for (int r = 0; r < g.rows; ++r) {
    for (int j = 0; j < g.cellsPerRow[r]; ++j) {
      const GridCell& c = g.rowCells[r][j];
      // The counter moves only for cells with textFlag 1, because the first test ends the
      // condition for the others.
      if (c.textFlag != 1 || seen++ != q) continue;
      const GridCell* last = &c;
      for (int below = r + 1; below < g.rows; ++below) {
        const GridCell* next = nullptr;
        for (int i = 0; i < g.cellsPerRow[below]; ++i) {
          const GridCell& d = g.rowCells[below][i];
          // A cell with textFlag 0 and the same column lines continues the one above; the first
          // row without such a cell ends the span.
          if (d.textFlag == 0 && d.firstColumnLine == c.firstColumnLine && d.endColumnLine == c.endColumnLine) next = &d;
        }
        if (!next) break;
        last = next;
      }
      out.width = c.right - c.left + 1;
      // The height runs from the top of the first cell to the bottom of the last, both inclusive.
      out.height = last->bottom - c.top + 1;
      out.firstColumn = c.firstColumnLine, out.firstRow = c.firstRowLine;
      out.endColumn = c.endColumnLine, out.endRow = last->endRowLine;
      return out;
    }
  }
  return out;
}

}  // namespace area
