// Drawn tables: the box characters, cell widths, row placement and the canvas output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area/table_text.h"

namespace area {
std::string SplitTableText(const std::string& table, char letter);
}

namespace {

using namespace area;

std::string Mark(char c, uint16_t index) {
  return std::string{char(0x80), 0, c, char(index & 0xFF), char(index >> 8), char(0x80)};
}

// Box characters of the GBK set, as their two bytes.
std::string Box(BorderChar ch) {
  const BorderCharSet& s = GetBorderCharSet('G');
  return std::string{char(s.Lead(ch)), char(s.Trail(ch))};
}

TEST(TableText, OneCellOfABIsThreeRowsOfEightColumns) {
  TableTextCell cell;
  cell.firstColumn = 0, cell.endColumn = 1, cell.firstRow = 0, cell.endRow = 1;
  cell.lineCount = 1, cell.text = "AB\r\n";
  std::vector<uint8_t> out;
  const int rows = RenderTableText({cell}, 1, 1, {{100, 40}}, {50, 200}, out, 'G');
  EXPECT_EQ(rows, 3);
  const std::string expected = Box(kTopLeft) + Box(kHorizontal) + Box(kHorizontal) + Box(kTopRight) + "\r\n" +
                               Box(kVertical) + Mark('A', 0) + Mark('B', 1) + "  " + Box(kVertical) + "\r\n" +
                               Box(kBottomLeft) + Box(kHorizontal) + Box(kHorizontal) + Box(kBottomRight) + "\r\n";
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(TableText, BorderSetsByOutputLetter) {
  struct Case {
    char letter;
    uint16_t topLeft, vertical;
  } cases[] = {{'G', 0xA9B3, 0xA9A7}, {'K', 0xA9B3, 0xA9A7}, {'B', 0xA27A, 0xA278},
               {'J', 0x84AC, 0x84AB}, {'H', 0xA6AE, 0xA6AD}, {'E', 0xA9B3, 0xA9A7}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetBorderCharSet(c.letter).chars[kTopLeft], c.topLeft) << c.letter;
    EXPECT_EQ(GetBorderCharSet(c.letter).chars[kVertical], c.vertical) << c.letter;
  }
}

TEST(TableText, TwoByTwoCellsShareRowsAndDrawTees) {
  std::vector<TableTextCell> cells(4);
  const char* texts[] = {"ab\r\n", "cdef\r\n", "g\r\n", "h\r\n"};
  for (int i = 0; i < 4; ++i) {
    cells[size_t(i)].firstColumn = i % 2, cells[size_t(i)].endColumn = i % 2 + 1;
    cells[size_t(i)].firstRow = i / 2, cells[size_t(i)].endRow = i / 2 + 1;
    cells[size_t(i)].lineCount = 1, cells[size_t(i)].text = texts[i];
  }
  std::vector<LinePosition> lines = {{110, 40}, {110, 40}, {210, 40}, {210, 40}};
  std::vector<uint8_t> out;
  // Grid rows at 100, 200 and 300: top border, text row, middle border, text row, bottom border.
  EXPECT_EQ(RenderTableText(cells, 2, 2, lines, {100, 200, 300}, out, 'G'), 5);
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find(Box(kTopT)), std::string::npos);
  EXPECT_NE(text.find(Box(kCross)), std::string::npos);
  EXPECT_NE(text.find(Box(kBottomT)), std::string::npos);
  // Cells in reading order: a b c d e f on the first text row, g h on the second.
  std::string letters;
  for (size_t i = 0; i + 5 < out.size(); ++i)
    if (out[i] == 0x80) letters += char(out[i + 2]), i += 5;
  EXPECT_EQ(letters, "abcdefgh");
}

TEST(TableText, NegativeLineCountDrawsNothing) {
  TableTextCell cell;
  cell.endColumn = 1, cell.endRow = 1, cell.lineCount = -1;
  std::vector<uint8_t> out;
  EXPECT_EQ(RenderTableText({cell}, 1, 1, {}, {0, 100}, out, 'G'), -1);
  EXPECT_TRUE(out.empty());
}

TEST(TableText, EmptyRowBetweenAdjacentGridLines) {
  TableTextCell cell;
  cell.endColumn = 1, cell.endRow = 1, cell.lineCount = 0;
  std::vector<uint8_t> out;
  // No text rows: top border, one empty row, bottom border.
  EXPECT_EQ(RenderTableText({cell}, 1, 1, {}, {0, 100}, out, 'G'), 3);
}


TEST(TableText, DrawnRowsSplitBackIntoCellLines) {
  const std::string bar = Box(kVertical);
  const std::string row = bar + "AB  " + bar + "CD  " + bar + "\r\n";
  const std::string table = Box(kTopLeft) + Box(kHorizontal) + Box(kTopT) + Box(kHorizontal) + Box(kTopRight) + "\r\n" +
                            row + Box(kBottomLeft) + Box(kHorizontal) + Box(kBottomT) + Box(kHorizontal) +
                            Box(kBottomRight) + "\r\n";
  EXPECT_EQ(SplitTableText(table, 'G'), "AB  \r\nCD  \r\n");
}

}  // namespace
