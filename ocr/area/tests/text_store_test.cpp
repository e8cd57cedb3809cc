// Result text store: loading region lists into marked text, confidence letters, the plain-text
// copy and the character count of the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "area/char_glyphs.h"
#include "area/ocr_editor.h"
#include "area/ocr_engine.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "testkit/TestSupport.h"

namespace {

using namespace area;

// A small owned result list: regions of lines of characters.
struct ListBuilder {
  // The nodes link to each other by raw pointers, so each is held in its own unique_ptr: a growing
  // vector then moves only the owners and the links stay valid.
  std::vector<std::unique_ptr<_regioninfo>> regions;
  std::vector<std::unique_ptr<_lineinfo>> lines;
  std::vector<std::unique_ptr<_charinfo>> chars;

  // Appends a region and links it from the one before; flags 1 marks it vertical. Lines and
  // characters are hung on it afterwards through the returned pointer.
  _regioninfo* Region(bool vertical = false) {
    regions.push_back(std::make_unique<_regioninfo>());
    _regioninfo* r = regions.back().get();
    r->flags = vertical ? 1 : 0;
    if (regions.size() > 1) regions[regions.size() - 2]->next = r;
    return r;
  }
  _lineinfo* Line(_regioninfo* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    lines.push_back(std::make_unique<_lineinfo>());
    _lineinfo* l = lines.back().get();
    l->left = left, l->top = top, l->right = right, l->bottom = bottom;
    // Walks the chain by the address of each link, so the first line of a region and a later one
    // are appended the same way, in call order.
    _lineinfo** at = &r->lines;
    while (*at) at = &(*at)->next;
    *at = l;
    ++r->nLines;
    return l;
  }
  // Appends one character with a single candidate. The box edges are inclusive, code holds the
  // first text byte in its low half, and spaces is the number of blanks written before the
  // character.
  _charinfo* Char(_lineinfo* l, uint16_t code, uint16_t score, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, int spaces = 0) {
    chars.push_back(std::make_unique<_charinfo>());
    _charinfo* c = chars.back().get();
    c->nCand = 1, c->code[0] = code, c->score[0] = score, c->spaceKind = int16_t(spaces);
    c->left = left, c->top = top, c->right = right, c->bottom = bottom, c->type = 'H';
    _charinfo** at = &l->chars;
    while (*at) at = &(*at)->next;
    *at = c;
    ++l->nChars;
    return c;
  }
  // Null for an empty builder, which the loader accepts as an empty list.
  const _regioninfo* Head() const { return regions.empty() ? nullptr : regions[0].get(); }
};

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The spare record is there even without characters, so the record count is one more than the
// number of marks.
TEST(TextStore, EmptyListGivesLineEndAndOneSpareRecord) {
  COCREditor e;
  ASSERT_EQ(e.LoadRegionResults(nullptr), 1);
  EXPECT_EQ(Bytes(e.text), "\r\n");
  EXPECT_EQ(e.records.size(), 1u);
  EXPECT_EQ(e.lineCount, 1);
  EXPECT_EQ(e.loadedFlag, 1);
}

TEST(TextStore, MarksSpacesLineEndsAndRecords) {
  ListBuilder b;
  _regioninfo* r = b.Region();
  _lineinfo* l = b.Line(r, 10, 20, 300, 59);
  b.Char(l, 0x41, 10, 10, 22, 30, 58);                   // 'A'
  // Evaluates to 0xA1B0: the lead byte B0 sits in the low half and therefore comes first in the
  // mark.
  b.Char(l, uint16_t(0xB0 | 0xA1 << 8), 90, 60, 20, 99, 59, 2);  // GBK B0 A1 after two spaces
  _lineinfo* l2 = b.Line(r, 10, 80, 300, 119);
  b.Char(l2, '1', 200, 10, 80, 30, 119);
  COCREditor e;
  e.LoadRegionResults(b.Head());
  // A mark is six bytes: 80, two code bytes, the record index with its low byte first, 80. The
  // explicit lengths are needed because the zero bytes inside would otherwise end the literals
  // early.
  const std::string expected = std::string("\x80\x00\x41\x00\x00\x80", 6) + "  " +
                               std::string("\x80\xB0\xA1\x01\x00\x80", 6) + "\r\n" +
                               std::string("\x80\x00\x31\x02\x00\x80", 6) + "\r\n";
  EXPECT_EQ(Bytes(e.text), expected);
  ASSERT_EQ(e.records.size(), 4u);  // three characters and the spare record
  // A single-byte code is stored in the high half with a zero low half, matching the byte order 00
  // 41 of its mark. The unary plus hands EXPECT_EQ a copied value, not a reference to the field.
  EXPECT_EQ(+e.records[0].candidates[0], 0x4100);
  EXPECT_EQ(+e.records[1].candidates[0], 0xA1B0);
  EXPECT_EQ(+e.records[1].along, 60);
  // Both edges count: 99 - 60 + 1 = 40. The line thickness below comes from the line box in the
  // same way, 59 - 20 + 1 = 40.
  EXPECT_EQ(+e.records[1].alongExtent, 40);
  EXPECT_EQ(+e.records[1].lineThickness, 40);
  EXPECT_EQ(+e.records[2].line, 1);
  EXPECT_EQ(+e.records[0].region, 0);
  EXPECT_EQ(e.lineCount, 2);
  // The plain text drops the marks and their indexes but keeps spaces and line ends, and a
  // single-byte code loses its leading zero.
  EXPECT_EQ(e.PlainText(), "A  \xB0\xA1\r\n1\r\n");
}

// The cases sit on both sides of each change of letter. Region results turn to D above 80 and to E
// above 150; Latin results turn to D above 100 and to E above 126.
TEST(TextStore, ConfidenceLetters) {
  struct Case {
    unsigned distance;
    char region;
    int latinDistance;
    char latin;
  } cases[] = {{80, 'A', 100, 'A'}, {81, 'D', 101, 'D'}, {150, 'D', 126, 'D'}, {151, 'E', 127, 'E'}};
  for (const Case& c : cases) {
    EXPECT_EQ(ConfidenceOfDistance(c.distance), c.region) << c.distance;
    EXPECT_EQ(ConfidenceOfLatinDistance(c.latinDistance), c.latin) << c.latinDistance;
  }
}

// In a vertical region, cross is the right edge of the character, 147, and lineX the right edge of
// the line, 149. The cross extent is the box width, 147 - 102 + 1 = 46, and bit 0x80 of kind
// records the direction.
TEST(TextStore, VerticalRegionRecordsCrossFromTheRightEdge) {
  ListBuilder b;
  _regioninfo* r = b.Region(true);
  _lineinfo* l = b.Line(r, 100, 10, 149, 400);
  b.Char(l, uint16_t(0xD6 | 0xD0 << 8), 0, 102, 10, 147, 55);
  COCREditor e;
  e.LoadRegionResults(b.Head());
  EXPECT_EQ(+e.records[0].kind & 0x80, 0x80);
  EXPECT_EQ(+e.records[0].cross, 147);
  EXPECT_EQ(+e.records[0].lineX, 149);
  EXPECT_EQ(+e.records[0].crossExtent, 46);
}

// The size goes in as the buffer's capacity, terminating NUL included, and comes back as the bytes
// copied without it. The full text is two double-byte characters and CR LF, 6 bytes. A size of 4
// leaves room for 3 bytes, and since the second character would be cut, only 2 are copied.
TEST(TextStore, PlainTextCopyKeepsWholeCharactersAndTheNul) {
  ListBuilder b;
  _lineinfo* l = b.Line(b.Region(), 0, 0, 99, 39);
  b.Char(l, uint16_t(0xB0 | 0xA1 << 8), 0, 0, 0, 39, 39);
  b.Char(l, uint16_t(0xB0 | 0xA2 << 8), 0, 40, 0, 79, 39);
  COCREditor e;
  e.LoadRegionResults(b.Head());
  struct Case {
    int size;
    int copied;
  } cases[] = {{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 4}, {7, 6}, {0, 0}};
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    int size = c.size;
    e.GetPlainText(&size, buffer);
    EXPECT_EQ(size, c.copied) << c.size;
    // With a size of 0 there is no room even for the NUL, so the buffer must stay untouched.
    if (c.size > 0) EXPECT_EQ(buffer[c.copied], 0) << c.size;
    else EXPECT_EQ(buffer[0], 'x');
  }
}

TEST(TextStore, CountsCharactersDoubtfulOnesAndSkipsBorders) {
  ListBuilder b;
  _lineinfo* l = b.Line(b.Region(), 0, 0, 300, 39);
  b.Char(l, 'a', 10, 0, 0, 9, 39);
  b.Char(l, 'b', 100, 10, 0, 19, 39);  // 'D'
  b.Char(l, 'c', 20, 20, 0, 29, 39);
  COCREngine engine("data", 'G', 'G', 'T');
  // Code 6 reports that there is no loaded result; the null pointers are not a problem for this
  // call.
  EXPECT_EQ(engine.CountResult(nullptr, nullptr), 6);  // nothing loaded yet
  engine.LoadRegionResults(b.Head());
  // A space, a plain '-', CR LF and a border character after the marks.
  engine.text.insert(engine.text.end() - 2, {' ', '-', 0xA9, 0xA7});
  int chars = -1, doubtful = -1;
  EXPECT_EQ(engine.CountResult(&chars, &doubtful), 0);
  // Counted are a, b, c and the unmarked '-'. The space, the line end and the double-byte border
  // character are left out.
  EXPECT_EQ(chars, 4);
  // Only b, whose distance of 100 gives the letter D, is doubtful.
  EXPECT_EQ(doubtful, 1);
}

// Code 233 does not fit in ASCII, so both the mark and the record's candidate hold '~' (0x7E). The
// word's spaces value of 1 puts one blank before the mark.
TEST(TextStore, LatinCandidatesAboveAsciiBecomeTilde) {
  _charinfoeng c{};
  c.nCand = 1, c.code[0] = 233, c.score[0] = 50, c.top = 0, c.bottom = 30, c.left = 0, c.right = 20;
  _wordinfoeng w{};
  w.nChars = 1, w.chars = &c, w.spaces = 1;
  _lineinfoeng l{};
  l.nWords = 1, l.words = &w, l.top = 0, l.bottom = 30, l.left = 0, l.right = 100;
  _regioninfoeng r{};
  r.nLines = 1, r.lines = &l;
  COCREditor e;
  e.LoadLatinResults(&r);
  EXPECT_EQ(Bytes(e.text), std::string(" \x80\x00~\x00\x00\x80\r\n", 9));
  EXPECT_EQ(+e.records[0].candidates[0], 0x7E00);
}

// --- editing

// Region 0: "AB" (B doubtful), then 中, a space and C (C an error); region 1: "Z".
// Text offsets: A 0, B 6, CR LF 12, 中 14, space 20, C 21, CR LF 27, Z 29, CR LF 35, end 37.
struct EditedStore {
  ListBuilder b;
  COCREditor e;
  // Records follow reading order: A is 0, B 1, 中 2, C 3, Z 4, and the spare one is 5. Tests below
  // use these indexes directly.
  EditedStore() {
    _regioninfo* r = b.Region();
    _lineinfo* l0 = b.Line(r, 0, 0, 300, 39);
    b.Char(l0, 'A', 10, 0, 0, 19, 39);
    b.Char(l0, 'B', 100, 30, 0, 49, 39);
    _lineinfo* l1 = b.Line(r, 0, 50, 300, 89);
    b.Char(l1, 0xD0D6, 0, 0, 50, 35, 89);
    b.Char(l1, 'C', 200, 60, 50, 79, 89, 1);
    _regioninfo* second = b.Region();
    b.Char(b.Line(second, 0, 100, 300, 139), 'Z', 0, 0, 100, 19, 139);
    e.LoadRegionResults(b.Head());
  }
};

TEST(TextEditing, CursorMovesByCharactersAndLines) {
  EditedStore s;
  COCREditor& e = s.e;
  ASSERT_EQ(e.text.size(), 37u);
  // A mark counts as one step, and so does a CR LF pair: A to 6, B to 12, the line end to 14.
  EXPECT_TRUE(e.MoveCursorChars(3));
  EXPECT_EQ(e.cursor, 14);
  EXPECT_EQ(e.cursorLine, 1);
  EXPECT_EQ(e.cursorColumn, 0);
  e.MoveCursorChars(2);
  EXPECT_EQ(e.cursor, 21);
  // Columns count characters, not bytes: 中 and the space before C make column 2, although C is 7
  // bytes into its line.
  EXPECT_EQ(e.cursorColumn, 2);
  EXPECT_EQ(e.RecordAtCursor()->confidence, 'E');
  uint16_t before = 0, after = 0;
  e.CharsAroundCursor(&before, &after);
  EXPECT_EQ(before, ' ');
  EXPECT_EQ(after, 'C');
  // Up to the line before at the same column (its end), down past the short last line.
  EXPECT_TRUE(e.MoveCursorLines(-1));
  EXPECT_EQ(e.cursor, 12);
  EXPECT_EQ(e.RecordAtCursor(), nullptr);
  EXPECT_TRUE(e.MoveCursorLines(2));
  EXPECT_EQ(e.cursorLine, 2);
  // The line of Z has a single character; column 2 is past it, so the cursor stops at that line's
  // end.
  EXPECT_EQ(e.cursor, 35);
  // An offset inside a mark is pulled back to its first byte, so the cursor cannot split a mark.
  e.SetCursor(16);  // inside the mark of 中
  EXPECT_EQ(e.cursor, 14);
  e.CharsAroundCursor(&before, &after);
  EXPECT_EQ(before, '\n');
  // Here a double-byte code has its lead byte in the high half, D6D0, the reverse of the record's
  // candidate value 0xD0D6.
  EXPECT_EQ(after, 0xD6D0);
  EXPECT_FALSE(e.MoveCursorLines(-5) && e.cursorLine != 0);
  EXPECT_EQ(e.cursor, 0);
  EXPECT_FALSE(e.MoveCursorChars(-1));
  e.MoveCursorChars(100);
  EXPECT_EQ(e.cursor, 37);
  EXPECT_EQ(e.cursorLine, 3);
  e.CharsAroundCursor(&before, &after);
  EXPECT_EQ(after, 0);
}

TEST(TextEditing, ReservedEntryAnswersMinusOneAndChangesNothing) {
  EditedStore s;
  COCREditor& e = s.e;
  e.MoveCursorChars(3);
  // A full copy, so that the comparison after the call covers each byte and not only the length.
  const std::vector<uint8_t> text = e.text;
  const size_t records = e.records.size();
  EXPECT_EQ(e.ReservedEntry(), -1);
  EXPECT_EQ(e.text, text);
  EXPECT_EQ(e.records.size(), records);
  EXPECT_EQ(e.cursor, 14);
  EXPECT_EQ(COCREditor().ReservedEntry(), -1);
}

TEST(TextEditing, DoubtfulCharactersAndTheCursorLine) {
  EditedStore s;
  COCREditor& e = s.e;
  // The search leaves out the character under the cursor, so repeated calls step from B (letter D)
  // to C (letter E). When nothing more is found, the cursor stays put.
  ASSERT_TRUE(e.FindDoubtful(true));
  EXPECT_EQ(e.cursor, 6);
  ASSERT_TRUE(e.FindDoubtful(true));
  EXPECT_EQ(e.cursor, 21);
  EXPECT_FALSE(e.FindDoubtful(true));
  EXPECT_EQ(e.cursor, 21);
  std::vector<uint8_t> flags;
  EXPECT_EQ(e.CursorLineText(&flags), "\xD6\xD0 C");
  // One flag per byte of the plain text, not per character: 中 takes two entries, then come the
  // space and the doubtful C.
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 0, 1}));
  ASSERT_TRUE(e.FindDoubtful(false));
  EXPECT_EQ(e.cursor, 6);
  EXPECT_FALSE(e.FindDoubtful(false));
  // Overwriting a doubtful character makes it confident.
  ASSERT_EQ(e.OverwriteChar('X'), 1);
  // The mark of B starts at 6, so its code bytes are at 7 and 8; a single-byte character goes into
  // the second.
  EXPECT_EQ(e.text[8], 'X');
  EXPECT_EQ(e.records[1].confidence, 'A');
  EXPECT_EQ(e.cursor, 12);
  EXPECT_EQ(e.OverwriteChar('Y'), 0);  // a line end
  e.SetCursor(21);
  // A mark is six bytes for either character width, so replacing C with a double-byte character
  // moves no later offset. The code is passed with its lead byte high.
  ASSERT_EQ(e.OverwriteChar(0xB0A1), 1);
  EXPECT_EQ(e.PlainText(), "AX\r\n\xD6\xD0 \xB0\xA1\r\nZ\r\n");
  EXPECT_EQ(e.resultFlag, 1);
}

TEST(TextEditing, InsertDeleteCopyAndPasteKeepTheMarks) {
  EditedStore s;
  COCREditor& e = s.e;
  e.SetCursor(12);
  // A lone 0x80 and a pair ending in 0x80 would read as marks: they go in as spaces.
  EXPECT_EQ(e.InsertText(std::string("x\x80y\xB0\x80", 5)), 5);
  EXPECT_EQ(e.cursor, 17);
  EXPECT_EQ(e.PlainText(), "ABx y  \r\n\xD6\xD0 C\r\nZ\r\n");
  EXPECT_EQ(e.CountAllLines(), 3);
  EXPECT_TRUE(e.StretchHasBorderByte(0, e.text.size()) == false);

  // Deleting from inside the mark of A up to inside B takes both whole characters.
  EXPECT_EQ(e.DeleteStretch(2, 7), 12);
  EXPECT_EQ(e.cursor, 0);
  EXPECT_EQ(e.PlainText(), "x y  \r\n\xD6\xD0 C\r\nZ\r\n");
  // The cursor is now on the inserted x, which has no mark and hence no record.
  EXPECT_EQ(e.RecordAtCursor(), nullptr);

  // Copy the second line, paste it (with control bytes) at the end.
  platform::HGLOBAL copy = e.CopyStretch(7, 22);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(static_cast<const char*>(platform::GlobalLock(copy)), "\xD6\xD0 C\r\n");
  platform::GlobalUnlock(copy);
  platform::GlobalFree(copy);
  EXPECT_EQ(e.CopyStretch(5, 5), nullptr);
  const char pasted[] = "a\tb\x01\xFF\xA9\xA5\r\n";
  platform::HGLOBAL block = platform::GlobalAlloc(platform::kGmemMoveable, sizeof pasted);
  std::memcpy(platform::GlobalLock(block), pasted, sizeof pasted);
  platform::GlobalUnlock(block);
  e.MoveCursorChars(100);
  // Tab, 01 and FF each become one space, while the pair A9 A5 and the line end are kept. The 9
  // bytes exclude the terminating NUL that is also in the block.
  EXPECT_EQ(e.PasteText(block), 9);
  // Pasting leaves the block with the caller, who still has to free it.
  platform::GlobalFree(block);
  EXPECT_EQ(e.PlainText().substr(e.PlainText().size() - 9), "a b  \xA9\xA5\r\n");
  EXPECT_TRUE(e.StretchHasBorderByte(0, e.text.size()));
  EXPECT_FALSE(e.StretchHasBorderByte(0, 7));
}

TEST(TextEditing, RegionTextCharactersUnderPointsAndDescriptions) {
  EditedStore s;
  COCREditor& e = s.e;
  int counts[10];
  int wide = -1;
  EXPECT_EQ(e.RegionPlainText(0, counts, &wide), "AB\r\n\xD6\xD0 C\r\n");
  EXPECT_EQ(counts[3], 4);  // four characters of category H
  // Only double-byte characters count towards this width: 35 - 0 + 1 = 36. Region 1 holds just Z
  // and so gives 0.
  EXPECT_EQ(wide, 36);      // the width of 中
  EXPECT_EQ(e.RegionPlainText(1, counts, &wide), "Z\r\n");
  EXPECT_EQ(wide, 0);
  // The answer is the text offset of the character whose box holds the point, here C at 60..79 by
  // 50..89. The same point asked for in region 1 gives -1.
  EXPECT_EQ(e.CharAtPoint(0, 70, 60), 21);
  EXPECT_EQ(e.CharAtPoint(1, 70, 60), -1);
  EXPECT_EQ(e.CharAtPoint(1, 10, 120), 29);

  CharDescription d[8];
  // Only the five characters are described, not the spare record; the second argument caps the
  // count, as the last check shows.
  ASSERT_EQ(e.FillDescriptions(d, 8), 5);
  EXPECT_EQ(d[2].code, 0xD6D0);
  EXPECT_EQ(d[2].offset, 14);
  EXPECT_EQ(d[2].line, 1);
  EXPECT_EQ(d[2].right, 35);
  EXPECT_EQ(d[3].confidence, 'E');
  EXPECT_EQ(d[4].region, 1);
  EXPECT_EQ(d[4].bottom, 139);
  EXPECT_EQ(e.FillDescriptions(d, 2), 2);
}

TEST(TextEditing, GlyphsAndLineImagesCutFromThePage) {
  // A 100 x 150 page with an L in the box of A (20 x 40): a stroke down its left side and a
  // foot along its bottom.
  const size_t rowBytes = 13;
  HGLOBAL plane = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, rowBytes * 150);
  auto* bits = static_cast<uint8_t*>(platform::GlobalLock(plane));
  auto set = [&](int x, int y) { bits[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 4; ++x) set(x, y);
  for (int y = 36; y < 40; ++y)
    for (int x = 0; x < 20; ++x) set(x, y);
  platform::GlobalUnlock(plane);
  CPageImage page;
  page.AttachPlane(plane, 100, 150);

  EditedStore s;
  uint8_t glyph[kGlyphBytes];
  // The cursor is at 0 after loading, so this is A. Its 20 x 40 box is scaled by 32 / 40 = 0.8 to
  // 16 x 32 and centred, which leaves (32 - 16) / 2 = 8 blank columns on each side.
  ASSERT_TRUE(s.e.CursorGlyph(page, glyph));
  // 16 x 32 in the square, from column 8: the stroke fills columns 8..11 of every row, the foot
  // rows 29..31 across columns 8..23.
  for (int y = 0; y < 32; ++y) {
    const uint8_t* row = glyph + 4 * y;
    EXPECT_EQ(row[0], 0) << y;
    EXPECT_EQ(row[1], y >= 29 ? 0xFF : 0xF0) << y;
    EXPECT_EQ(row[2], y >= 29 ? 0xFF : 0x00) << y;
    EXPECT_EQ(row[3], 0) << y;
  }
  s.e.SetCursor(6);  // B: no ink
  // A box without ink is still a valid glyph; false is kept for a box that does not fit on the
  // page.
  EXPECT_TRUE(s.e.CursorGlyph(page, glyph));
  EXPECT_EQ(std::count(glyph, glyph + kGlyphBytes, 0), kGlyphBytes);

  std::vector<uint8_t> line;
  PlaneRect rect{};
  ASSERT_TRUE(s.e.CursorLineImage(page, &line, &rect));
  // The rectangle spans the character boxes, A from 0 and B up to 49, and not the line box that
  // reaches to 300.
  EXPECT_EQ(rect.right, 49);
  EXPECT_EQ(rect.bottom, 39);
  // The 50 columns need (50 + 7) / 8 = 7 bytes in each of the 40 rows.
  ASSERT_EQ(line.size(), 7u * 40);
  // Byte 1 of the last row covers columns 8..15, inside the foot that spans 0..19; byte 4 covers
  // columns 32..39, inside the box of B.
  EXPECT_EQ(line[39 * 7 + 1], 0xFF);  // the foot under A
  EXPECT_EQ(line[39 * 7 + 4], 0x00);  // nothing under B

  // One glyph per record, the spare record and a box off the page as zeros.
  testkit::TempFolder dir("glyphs");
  // Record 4 is Z, 40 rows high: from 140 it would end at 179, beyond the page's 150 rows. Being
  // partly outside is enough to give zeros.
  s.e.records[4].cross = 140;
  ASSERT_EQ(WriteGlyphFile(dir.File("chars.bin"), s.e.records.data(), s.e.records.size(), page), 1);
  std::ifstream f(dir.File("chars.bin"), std::ios::binary);
  const std::string file(std::istreambuf_iterator<char>(f), {});
  ASSERT_EQ(file.size(), s.e.records.size() * kGlyphBytes);
  s.e.SetCursor(0);
  s.e.CursorGlyph(page, glyph);
  EXPECT_EQ(file.substr(0, kGlyphBytes), std::string(reinterpret_cast<char*>(glyph), kGlyphBytes));
  // Glyphs lie in record order at a fixed size, so everything from record 4 on, Z and the spare,
  // must be zero.
  EXPECT_EQ(file.find_first_not_of('\0', 4 * kGlyphBytes), std::string::npos);
  s.e.SetCursor(29);
  EXPECT_FALSE(s.e.CursorGlyph(page, glyph));  // Z moved off the page
}

TEST(TextEditing, SavingAChangedResultAsksFirst) {
  testkit::TempFolder dir("text-editing");
  platform::ScriptedPrompter prompter;
  // The prompter is set for the whole process and points to a local object, so it has to be reset
  // to null before the test returns.
  platform::SetPrompter(&prompter);
  EditedStore s;
  const std::string page = dir.File("scan.tif");
  prompter.Answer(platform::PromptAnswer::kNo);
  // Answering no writes nothing and leaves the result unsaved, which is why the second call asks
  // again.
  EXPECT_EQ(s.e.AskSaveText(page), int(platform::PromptAnswer::kNo));
  EXPECT_FALSE(platform::FileExists(dir.File("scan.TXT")));
  prompter.Answer(platform::PromptAnswer::kYes);
  EXPECT_EQ(s.e.AskSaveText(page), int(platform::PromptAnswer::kYes));
  std::ifstream f(dir.File("scan.TXT"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "AB\r\n\xD6\xD0 C\r\nZ\r\n");
  EXPECT_EQ(prompter.Shown().size(), 2u);
  EXPECT_EQ(prompter.Shown()[1].buttons, platform::PromptButtons::kYesNoCancel);
  // Saved: nothing more to ask.
  EXPECT_EQ(s.e.AskSaveText(page), int(platform::PromptAnswer::kNo));
  EXPECT_EQ(prompter.Shown().size(), 2u);
  platform::SetPrompter(nullptr);
}

// --- results kept in files and buffers

std::string Entry(int16_t l, int16_t t, int16_t r, int16_t b, int16_t region, uint8_t line, uint8_t index, uint8_t kind) {
  std::string e;
  for (int16_t v : {l, t, r, b, int16_t(0), t, int16_t(b - t + 1), int16_t(0), region})
    e.append(reinterpret_cast<const char*>(&v), 2);
  e += char(line), e += char(2), e += char(index), e += char(kind);
  e.append(2, '\0');
  return e;
}

// Builds one 21-byte confidence entry: the letter, the first candidate and 18 zero bytes for the
// rest.
std::string Confidence(char letter, uint16_t candidate) {
  std::string c(1, letter);
  c.append(reinterpret_cast<const char*>(&candidate), 2);
  c.append(18, '\0');
  return c;
}

TEST(TextStoreFiles, TemporaryResultFilesLoadAsMarksAndRecords) {
  testkit::TempFolder dir("text-files");
  const std::string txt = "A \xD6\xD0\r\n";
  const std::string idx = Entry(10, 20, 29, 59, 0, 0, 0, 'F') + Entry(40, 20, 79, 59, 0, 0, 1, 0x80 | 'H');
  const std::string ce = Confidence('A', 0x4100) + Confidence('D', 0xD0D6);
  for (auto [name, bytes] : {std::pair{"atemp000.txt", txt}, {"atemp000.idx", idx}, {"atemp000.c&e", ce}})
    std::ofstream(dir.File(name), std::ios::binary) << bytes;

  COCREditor e;
  ASSERT_EQ(e.LoadTempFiles(dir.Path()), 1);  // a fresh store drops CR bytes
  // The literal is split before A because a hex escape takes in all hex digits that follow:
  // "\x00A" would be the single byte 0A.
  EXPECT_EQ(Bytes(e.text), std::string("\x80\x00" "A\x00\x00\x80 \x80\xD6\xD0\x01\x00\x80\n", 14));
  ASSERT_EQ(e.records.size(), 3u);
  EXPECT_EQ(+e.records[0].along, 10);
  EXPECT_EQ(+e.records[0].alongExtent, 20);
  EXPECT_EQ(+e.records[1].cross, 79);  // vertical: the right edge
  EXPECT_EQ(+e.records[1].alongExtent, 40);
  EXPECT_EQ(e.records[1].confidence, 'D');
  EXPECT_EQ(+e.records[1].candidates[0], 0xD0D6);
  EXPECT_EQ(e.loadedFlag, 1);
  ASSERT_EQ(e.LoadTempFiles(dir.Path()), 1);  // every load set keepCR: now CR stays
  EXPECT_EQ(e.text.size(), 15u);

  // Entries that do not match the characters, or a byte 0x80 in the text, refuse the files.
  EXPECT_EQ(e.LoadTempContents(txt, idx.substr(0, 24), ce.substr(0, 21)), 0);
  EXPECT_EQ(e.LoadTempContents(txt + "B", idx, ce), 0);
  EXPECT_EQ(e.LoadTempContents(std::string("A \x80\r\n"), idx, ce), 0);
  // The text ends after a lead byte, so its last character is incomplete.
  EXPECT_EQ(e.LoadTempContents("A \xD6", idx, ce), 0);
  // One extra byte makes the index 49 bytes long, which is no whole number of 24-byte entries.
  EXPECT_EQ(e.LoadTempContents(txt, idx + "x", ce), 0);
  EXPECT_EQ(e.text.size(), 15u);  // a refused load leaves the store as it was
  EXPECT_EQ(e.LoadTempFiles(dir.File("missing")), 0);
}

TEST(TextStoreFiles, ReadyTextMustFitItsRecords) {
  EditedStore s;
  const COCREditor& from = s.e;
  COCREditor e;
  ASSERT_EQ(e.LoadReadyText(from.text.data(), from.text.size(), from.records.data(),
                            from.records.size() * sizeof(OCRCharInfo)), 1);
  EXPECT_EQ(e.text, from.text);
  EXPECT_GE(e.text.capacity(), 256000u);
  EXPECT_EQ(e.lineCount, 3);
  EXPECT_EQ(e.loadedFlag, 1);
  // Too few records for the marks, a cut mark, a part of a record.
  EXPECT_EQ(e.LoadReadyText(from.text.data(), from.text.size(), from.records.data(), 4 * sizeof(OCRCharInfo)), 0);
  EXPECT_EQ(e.LoadReadyText(from.text.data(), 3, from.records.data(), sizeof(OCRCharInfo)), 0);
  EXPECT_EQ(e.LoadReadyText(from.text.data(), from.text.size(), from.records.data(), 100), 0);
  EXPECT_EQ(e.text, from.text);

  // A byte above 0x80 right before a mark stays one byte: the mark after it is whole.
  const uint8_t odd[] = {0xB5, 0x80, 0, 'A', 0, 0, 0x80, '\r', '\n'};
  ASSERT_EQ(e.LoadReadyText(odd, sizeof odd, from.records.data(), sizeof(OCRCharInfo)), 1);
  EXPECT_TRUE(e.MoveCursorChars(1));
  EXPECT_EQ(e.cursor, 1);
  ASSERT_NE(e.RecordAtCursor(), nullptr);
  CharDescription d[2];
  // B5 has no mark, so it gets no description; A is found at offset 1.
  ASSERT_EQ(e.FillDescriptions(d, 2), 1);
  EXPECT_EQ(d[0].offset, 1);
  EXPECT_EQ(d[0].code, 'A');
}

}  // namespace
