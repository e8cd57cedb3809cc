// Result text store: loading region lists into marked text, confidence letters, the plain-text
// copy and the character count of the exports.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "area/ocr_editor.h"
#include "area/ocr_engine.h"

namespace {

using namespace area;

// A small owned result list: regions of lines of characters.
struct ListBuilder {
  std::vector<std::unique_ptr<_regioninfo>> regions;
  std::vector<std::unique_ptr<_lineinfo>> lines;
  std::vector<std::unique_ptr<_charinfo>> chars;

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
    _lineinfo** at = &r->lines;
    while (*at) at = &(*at)->next;
    *at = l;
    ++r->nLines;
    return l;
  }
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
  const _regioninfo* Head() const { return regions.empty() ? nullptr : regions[0].get(); }
};

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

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
  b.Char(l, uint16_t(0xB0 | 0xA1 << 8), 90, 60, 20, 99, 59, 2);  // GBK B0 A1 after two spaces
  _lineinfo* l2 = b.Line(r, 10, 80, 300, 119);
  b.Char(l2, '1', 200, 10, 80, 30, 119);
  COCREditor e;
  e.LoadRegionResults(b.Head());
  const std::string expected = std::string("\x80\x00\x41\x00\x00\x80", 6) + "  " +
                               std::string("\x80\xB0\xA1\x01\x00\x80", 6) + "\r\n" +
                               std::string("\x80\x00\x31\x02\x00\x80", 6) + "\r\n";
  EXPECT_EQ(Bytes(e.text), expected);
  ASSERT_EQ(e.records.size(), 4u);  // three characters and the spare record
  EXPECT_EQ(+e.records[0].candidates[0], 0x4100);
  EXPECT_EQ(+e.records[1].candidates[0], 0xA1B0);
  EXPECT_EQ(+e.records[1].along, 60);
  EXPECT_EQ(+e.records[1].alongExtent, 40);
  EXPECT_EQ(+e.records[1].lineThickness, 40);
  EXPECT_EQ(+e.records[2].line, 1);
  EXPECT_EQ(+e.records[0].region, 0);
  EXPECT_EQ(e.lineCount, 2);
  EXPECT_EQ(e.PlainText(), "A  \xB0\xA1\r\n1\r\n");
}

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
  EXPECT_EQ(engine.CountResult(nullptr, nullptr), 6);  // nothing loaded yet
  engine.LoadRegionResults(b.Head());
  // A space, a plain '-', CR LF and a border character after the marks.
  engine.text.insert(engine.text.end() - 2, {' ', '-', 0xA9, 0xA7});
  int chars = -1, doubtful = -1;
  EXPECT_EQ(engine.CountResult(&chars, &doubtful), 0);
  EXPECT_EQ(chars, 4);
  EXPECT_EQ(doubtful, 1);
}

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

}  // namespace
