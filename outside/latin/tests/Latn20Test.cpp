// Latn20.dll on rendered Latin lines: text, boxes, candidates and the distance scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "latin/Latn20.h"
#include "testkit/GlyphPage.h"

namespace {

// Walks the chain of regions, then lines, words and characters. A space is written only before a
// word whose spaces count is above 0, and a newline closes each line, so a region without lines
// adds nothing and a null region gives an empty string. The cast keeps one byte of the first
// candidate's code, which is enough for the ASCII texts compared here.
std::string TextOf(const _regioninfoeng* r) {
  std::string out;
  for (; r; r = r->next)
    for (const _lineinfoeng* l = r->lines; l; l = l->next) {
      for (const _wordinfoeng* w = l->words; w; w = w->next) {
        if (w->spaces > 0) out += ' ';
        for (const _charinfoeng* c = w->chars; c; c = c->next) out += static_cast<char>(c->code[0]);
      }
      out += '\n';
    }
  return out;
}

TEST(Latn20, DistanceFromConfidence) {
  // The scale is twice the gap to full confidence, held within 0 to 200: 95 gives 2 * 5 = 10 and
  // 60 gives 2 * 40 = 80. Values outside 0 to 100 land on the nearer end, and NaN, which fails
  // every ordered comparison, has to count as the worst distance.
  struct Case { float conf; int distance; } cases[] = {{100, 0}, {95, 10}, {60, 80}, {0, 200}, {-4, 200}, {150, 0}, {NAN, 200}};
  for (const Case& c : cases) EXPECT_EQ(KX_LATN20_DistanceFromConfidence(c.conf), c.distance) << c.conf;
}

TEST(Latn20, ReadsARenderedLineWithBoxesInsideTheBlock) {
  testkit::TextStyle style;
  style.family = "DejaVu Sans";
  style.pixelSize = 48;
  auto line = testkit::RenderGlyphLine("AB12 cd", style);
  // The block's fields run top, bottom, left, right, with inclusive edges, then the next block;
  // this one spans the whole page.
  _recblockeng block{0, static_cast<std::int16_t>(line.page.height - 1), 0, static_cast<std::int16_t>(line.page.width - 1), nullptr};
  _regioninfoeng* r = KX_LATN20_RECOGLINE_ENGSTR(line.page.bits.data(), static_cast<short>(line.page.width),
                                                 static_cast<short>(line.page.height), &block);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->next, nullptr);
  EXPECT_EQ(TextOf(r), "AB12 cd\n");
  const auto& truth = line.blocks[0].lines[0].glyphs;
  // The index runs on across words and takes no step for the space, so the expected glyphs must
  // line up with the printed characters alone.
  int i = 0;
  for (const _lineinfoeng* l = r->lines; l; l = l->next)
    for (const _wordinfoeng* w = l->words; w; w = w->next)
      for (const _charinfoeng* c = w->chars; c; c = c->next, ++i) {
        // Guards the lookups below: a reading with extra characters ends the test here instead of
        // indexing past the expected glyphs.
        ASSERT_LT(i, static_cast<int>(truth.size()));
        EXPECT_GE(c->nCand, 1);
        // Lower is better: on the distance scale, 100 stands for a confidence of 50.
        EXPECT_LT(c->score[0], 100) << static_cast<char>(c->code[0]);
        EXPECT_LE(std::abs(c->left - truth[i].box.left), 4);
        EXPECT_LE(std::abs(c->right - truth[i].box.right), 4);
      }
  KX_LATN20_FREERGNINFO_ENGSTR(r);
  // Freeing a null result must be harmless, so callers can release whatever a read returned.
  KX_LATN20_FREERGNINFO_ENGSTR(nullptr);
}

// Short runs inside Korean text come as blocks cut close to their ink; each is read with its
// boxes on the page's glyphs.
TEST(Latn20, ShortRunsCutAtTheirInkAreRead) {
  const char* runs[] = {"02-123", "4567", "AB38", "GH-25", "XY9"};
  for (const char* text : runs) {
    testkit::TextStyle style;
    style.family = "NanumGothic";
    style.pixelSize = 34;
    auto line = testkit::RenderGlyphLine(text, style, 40);
    const auto& ink = line.blocks[0].lines[0].box;
    // The margin is two rows above and below the ink but a single column at each side, so the
    // reader gets almost no paper around the run.
    _recblockeng block{static_cast<std::int16_t>(ink.top - 2), static_cast<std::int16_t>(ink.bottom + 2),
                       static_cast<std::int16_t>(ink.left - 1), static_cast<std::int16_t>(ink.right + 1), nullptr};
    _regioninfoeng* r = KX_LATN20_RECOGLINE_ENGSTR(line.page.bits.data(), static_cast<short>(line.page.width),
                                                   static_cast<short>(line.page.height), &block);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TextOf(r), std::string(text) + "\n");
    // Yields null when there is no line or no word, so an empty reading fails the assertion below
    // rather than being dereferenced.
    const _charinfoeng* first = r->lines && r->lines->words ? r->lines->words->chars : nullptr;
    ASSERT_NE(first, nullptr) << text;
    // The boxes must count from the page's corner. Counted from the block, which starts one column
    // left of the ink, the first glyph would always sit near column 1.
    EXPECT_LE(std::abs(first->left - line.blocks[0].lines[0].glyphs[0].box.left), 3) << text << ": page columns";
    EXPECT_LE(std::abs(first->top - line.blocks[0].lines[0].glyphs[0].box.top), 3) << text << ": page rows";
    KX_LATN20_FREERGNINFO_ENGSTR(r);
  }
}

// Korean words read as letters come out poor (distance above 80), a Latin word well read.
TEST(Latn20, WordsThatAreNoLatinTextArePoor) {
  struct Case { const char* text; bool latin; } cases[] = {{"한부", false}, {"자동", false}, {"확인", false}, {"Seoul", true}};
  for (const auto& c : cases) {
    testkit::TextStyle style;
    style.family = "NanumGothic";
    style.pixelSize = 44;
    auto line = testkit::RenderGlyphLine(c.text, style, 30);
    _recblockeng block{0, static_cast<std::int16_t>(line.page.height - 1), 0, static_cast<std::int16_t>(line.page.width - 1), nullptr};
    _regioninfoeng* r = KX_LATN20_RECOGLINE_ENGSTR(line.page.bits.data(), static_cast<short>(line.page.width),
                                                   static_cast<short>(line.page.height), &block);
    ASSERT_NE(r, nullptr);
    int n = 0, poor = 0;
    // Counts all characters in n and those with a distance above 80, that is a confidence below
    // 60, in poor.
    for (const _lineinfoeng* l = r->lines; l; l = l->next)
      for (const _wordinfoeng* w = l->words; w; w = w->next)
        for (const _charinfoeng* ch = w->chars; ch; ch = ch->next, ++n) poor += ch->score[0] > 80;
    if (c.latin) {
      EXPECT_EQ(TextOf(r), std::string(c.text) + "\n");
      EXPECT_EQ(poor, 0) << c.text;
    } else {
      // Every character must be poor, not just some of them. A Korean word that yields no
      // characters passes too, since both counts are then 0.
      EXPECT_EQ(poor, n) << c.text << " read as " << TextOf(r);
    }
    KX_LATN20_FREERGNINFO_ENGSTR(r);
  }
}

TEST(Latn20, OneRegionPerBlockAndBadInputRefused) {
  testkit::TextStyle style;
  style.family = "DejaVu Sans";
  style.pixelSize = 40;
  auto page = testkit::RenderGlyphPage({"Hello 2026", "no text here"}, style, 1, 900, 0);
  const auto& lines = page.blocks[0].lines;
  // The blocks are built from last to first because each one holds the address of its successor;
  // the chain handed over runs first, outside, second.
  _recblockeng second{static_cast<std::int16_t>(lines[1].box.top - 4), static_cast<std::int16_t>(lines[1].box.bottom + 4),
                      static_cast<std::int16_t>(lines[1].box.left - 4), static_cast<std::int16_t>(lines[1].box.right + 4), nullptr};
  // Lies wholly beyond the page and sits in the middle of the chain, so the test also shows that
  // reading goes on after a block that cannot be read.
  _recblockeng outside{5000, 6000, 5000, 6000, &second};
  _recblockeng first{static_cast<std::int16_t>(lines[0].box.top - 4), static_cast<std::int16_t>(lines[0].box.bottom + 4),
                     static_cast<std::int16_t>(lines[0].box.left - 4), static_cast<std::int16_t>(lines[0].box.right + 4), &outside};
  _regioninfoeng* r = KX_LATN20_RECOGIMG_ENGSTR(page.page.bits.data(), static_cast<short>(page.page.width),
                                                static_cast<short>(page.page.height), &first, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->next, nullptr);
  ASSERT_NE(r->next->next, nullptr);
  // The text covers the whole chain of regions; the empty one in the middle leaves no trace in it,
  // hence the separate check of its line count.
  EXPECT_EQ(TextOf(r), "Hello 2026\nno text here\n");
  EXPECT_EQ(r->next->nLines, 0);  // the block outside the picture
  KX_LATN20_FREERGNINFO_ENGSTR(r);
  // A null picture and a negative width both give a null result, so there is nothing to free after
  // these calls.
  EXPECT_EQ(KX_LATN20_RECOGIMG_ENGSTR(nullptr, 10, 10, &first, nullptr, nullptr), nullptr);
  EXPECT_EQ(KX_LATN20_RECOGLINE_ENGSTR(page.page.bits.data(), -3, 10, &first), nullptr);
}

TEST(Latn20, InitTakesABoundedFolderAndFallsBackToTheSystemData) {
  CDictInfo info{};
  info.tag = 101;
  std::memset(info.path, 'x', sizeof info.path);  // no terminator: read no further than the record
  info.last = 1;
  // Init answers 0 for success. A null folder and one that does not exist both succeed, unlike a
  // folder whose data file is present but unreadable, which the next test expects to give 1.
  EXPECT_EQ(KX_LATN20_Init(nullptr, info), 0);
  KX_LATN20_Term();
  EXPECT_EQ(KX_LATN20_Init("/nonexistent/", info), 0);
  KX_LATN20_Term();
}

// Init answers whether the data opens although the recogniser loads only at the first read: a
// folder whose eng.traineddata is no Tesseract data is refused, and reads go on with the
// system's data.
TEST(Latn20, InitRefusesDataThatDoesNotOpen) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("latn20-bad-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Init looks at it.
  std::ofstream(dir / "eng.traineddata", std::ios::binary) << std::string(4096, '\x7f');
  CDictInfo info{};
  info.tag = 101;
  info.last = 1;
  const std::string folder = dir.string() + "/";
  EXPECT_EQ(KX_LATN20_Init(folder.c_str(), info), 1);
  testkit::TextStyle style;
  style.family = "DejaVu Sans";
  style.pixelSize = 40;
  auto page = testkit::RenderGlyphPage({"Hello 2026"}, style, 1, 900, 0);
  const auto& line = page.blocks[0].lines[0].box;
  _recblockeng block{static_cast<std::int16_t>(line.top - 4), static_cast<std::int16_t>(line.bottom + 4),
                     static_cast<std::int16_t>(line.left - 4), static_cast<std::int16_t>(line.right + 4), nullptr};
  _regioninfoeng* r = KX_LATN20_RECOGLINE_ENGSTR(page.page.bits.data(), static_cast<short>(page.page.width),
                                                 static_cast<short>(page.page.height), &block);
  // A null result would give an empty text and fail here without a crash, so no separate null
  // check is needed.
  EXPECT_EQ(TextOf(r), "Hello 2026\n");
  KX_LATN20_FREERGNINFO_ENGSTR(r);
  // Ends the recogniser's use before its folder is removed.
  KX_LATN20_Term();
  std::filesystem::remove_all(dir);
}

}  // namespace
