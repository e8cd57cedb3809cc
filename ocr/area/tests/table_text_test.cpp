// Drawn tables: the box characters, cell widths, row placement and the canvas output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "area/ocr_editor.h"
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

// Letters outside B, G, K, J, H and U draw, find and split tables in Big5 on a traditional-Chinese
// system and in GBK elsewhere; U draws with the placeholder pairs 14 01 .. 1E 01.
TEST(TableText, OtherLettersFollowTheSystemLanguage) {
  EXPECT_EQ(GetBorderCharSet('U').chars[kTopLeft], 0x1401);
  EXPECT_EQ(GetBorderCharSet('U').chars[kCross], 0x1E01);
  const std::string big5Bar = "\xA2\x78", gbkBar = "\xA9\xA7";
  struct Case {
    const char* lang;
    uint16_t topLeft;
    uint8_t lead;
    std::string bar;
  } cases[] = {{"zh_TW.UTF-8", 0xA27A, 0xA2, big5Bar}, {"zh_CN.UTF-8", 0xA9B3, 0xA9, gbkBar}, {"C", 0xA9B3, 0xA9, gbkBar}};
  for (const Case& c : cases) {
    setenv("LC_ALL", c.lang, 1);
    for (char letter : {'E', 'U'}) EXPECT_EQ(BorderLeadByte(letter), c.lead) << c.lang << letter;
    EXPECT_EQ(GetBorderCharSet('E').chars[kTopLeft], c.topLeft) << c.lang;
    EXPECT_EQ(GetBorderCharSet('G').chars[kTopLeft], 0xA9B3) << c.lang;
    EXPECT_EQ(BorderLeadByte('B'), 0xA2) << c.lang;
    EXPECT_EQ(SplitTableText(c.bar + "AB" + c.bar + "CD" + c.bar + "\r\n", 'E'), "AB\r\nCD\r\n\r\n") << c.lang;
  }
  unsetenv("LC_ALL");
}

// Every code of the box-drawing block splits a row, also one that is none of the eleven drawn
// (a row outside a drawn table also ends with a line end of its own).
TEST(TableText, AnyBoxCharacterOfTheBlockEndsACellSegment) {
  const std::string bar = Box(kVertical), light = "\xA9\xA4";  // U+2500 in GBK
  EXPECT_EQ(SplitTableText(bar + "AB" + light + "CD  " + bar + "\r\n", 'G'), "AB\r\nCD  \r\n\r\n");
  // A double-byte character outside the block is text.
  EXPECT_EQ(SplitTableText(bar + "AB\xB0\xA1" + bar + "\r\n", 'G'), "AB\xB0\xA1\r\n\r\n");
}

TEST(TableText, PlaceholderTablesConvertToBoxCharacters) {
  const std::string text = std::string("\x14\x01\x17\x01\x15\x01\r\n\x18\x01", 10) + "A\xB0\xA1" + "\x18\x01\r\n";
  EXPECT_EQ(PlaceholderTextToUtf16(text), u"\u250F\u2501\u2513\r\n\u2503A\u554A\u2503\r\n");
  // A byte 20 without its 01 is plain text; a lead byte keeps its trail byte.
  EXPECT_EQ(PlaceholderTextToUtf16(std::string("\x14Z\xA9\xA7", 4)), u"\u0014Z\u2503");
}

}  // namespace
