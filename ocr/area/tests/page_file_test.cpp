// The page file (.PST): written after a recognition, byte for byte as its readers expect, and
// removed when the page holds no region.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "area/ocr_engine.h"
#include "area/page_file.h"
#include "platform/paths.h"
#include "testkit/TestSupport.h"

namespace {

using namespace area;

// A packed 1-bit DIB (palette white, black) of w x h white pixels.
HGLOBAL WhiteDib(int32_t w, int32_t h) {
  // DIB rows are padded to 32 bits: 400 pixels take 13 words, or 52 bytes.
  const size_t stride = (size_t(w) + 31) / 32 * 4;
  // The 48 bytes are the 40-byte header and two palette entries. Zeroed pixels select palette
  // entry 0, which is white, so no pixel has to be written.
  HGLOBAL dib = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 48 + stride * size_t(h));
  auto* p = static_cast<uint8_t*>(platform::GlobalLock(dib));
  BITMAPINFOHEADER info{40, w, h, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  std::memcpy(p, &info, 40);
  const uint8_t palette[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  std::memcpy(p + 40, palette, 8);
  platform::GlobalUnlock(dib);
  return dib;
}

// A missing file reads as an empty string, so a failed write shows up as a size or content
// mismatch.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Checks the file twice: first by raw offsets, so that a matching mistake in writer and reader
// cannot hide, then through ReadPageFile.
TEST(PageFile, LayoutOfRegionsFrameAndText) {
  testkit::TempFolder dir("page-file");
  COCREngine engine(dir.Path(), 'G', 'G', 'T');
  ASSERT_EQ(engine.OpenImage(WhiteDib(400, 300)), 1);
  // This path gives both the name of the page file, with its extension replaced, and the
  // three-letter tag, whose case is kept.
  engine.pagePath = dir.File("scan.TIF");
  const OCRRegion regions[] = {{10, 10, 200, 60, 0}, {10, 100, 300, 250, 3}, {300, 10, 390, 90, 5}};
  engine.SetRegions(3, regions);
  _charinfo c{};
  c.nCand = 1, c.code[0] = 'A', c.left = 10, c.top = 10, c.right = 30, c.bottom = 50;
  _lineinfo line{};
  line.nChars = 1, line.chars = &c, line.left = 10, line.top = 10, line.right = 200, line.bottom = 60;
  _regioninfo region{};
  region.nLines = 1, region.lines = &line;
  // The results go in after SetRegions and before the write. The list holds one entry, for the
  // single text region; the table has none.
  engine.LoadRegionResults(&region);
  ASSERT_EQ(engine.WritePageFile(), 1);

  const std::string bytes = ReadAll(dir.File("scan.PST"));
  // Tag, page rectangle (left, right, top, bottom), count 3 (two regions and the frame).
  ASSERT_GE(bytes.size(), 23u);
  EXPECT_EQ(bytes.substr(0, 3), "TIF");
  // The five numbers start at offset 3, which is not aligned for int32_t, so they are copied out
  // rather than read through a cast pointer.
  int32_t head[5];
  std::memcpy(head, bytes.data() + 3, sizeof head);
  EXPECT_EQ(head[0], 0);
  EXPECT_EQ(head[1], 400);
  EXPECT_EQ(head[2], 0);
  EXPECT_EQ(head[3], 300);
  EXPECT_EQ(head[4], 3);
  // Text region 20 bytes, table without a grid 24 bytes, frame 20 bytes, then the text section.
  const size_t textAt = 23 + 20 + 24 + 20;
  int32_t length;
  std::memcpy(&length, bytes.data() + textAt, 4);
  EXPECT_EQ(length, 8);  // one mark and CR LF
  // textAt is 87, so the records start at 87 + 4 + 8 = 99 and nothing may follow them.
  EXPECT_EQ(bytes.size(), textAt + 4 + 8 + 2 * sizeof(OCRCharInfo));

  PageFileContents contents;
  ASSERT_TRUE(ReadPageFile(bytes, &contents));
  ASSERT_EQ(contents.regions.size(), 3u);
  // The file stores flags, not the caller's types: type 3 is written as 8 and type 5 as 32.
  // PageFileRegions turns them back.
  EXPECT_EQ(contents.regions[1].flags, 8);
  EXPECT_FALSE(contents.regions[1].hasGrid);
  EXPECT_EQ(contents.regions[2].flags, 32);
  EXPECT_EQ(contents.records.size(), 2u);
  const std::vector<OCRRegion> back = PageFileRegions(contents);
  EXPECT_EQ(back[0].right, 200);
  EXPECT_EQ(back[1].type, 3);
  EXPECT_EQ(back[2].type, 5);

  // A truncated file is refused, not read past its end.
  EXPECT_FALSE(ReadPageFile(std::string_view(bytes).substr(0, textAt + 6), &contents));
}

TEST(PageFile, PageWithoutRegionsRemovesTheOldFile) {
  testkit::TempFolder dir("page-file");
  COCREngine engine(dir.Path(), 'G', 'G', 'T');
  ASSERT_EQ(engine.OpenImage(WhiteDib(64, 64)), 1);
  engine.pagePath = dir.File("scan.jpeg");
  // The temporary stream closes at the end of the statement, so the old file is complete on disk
  // before the engine runs.
  std::ofstream(dir.File("scan.PST")) << "old";
  // Removing the file counts as success, so the result is 1 as after a normal write.
  EXPECT_EQ(engine.WritePageFile(), 1);
  EXPECT_FALSE(std::ifstream(dir.File("scan.PST")).good());
}

TEST(PageFile, SmallCallerRegionsBecomeGraphicsAndReversedEdgesSwap) {
  COCREngine engine("data", 'G', 'G', 'T');
  ASSERT_EQ(engine.OpenImage(WhiteDib(200, 100)), 1);
  // In order: both pairs of edges reversed, right minus left of 7, the same of 8, and a right edge
  // beyond the 200-pixel page. A difference of 7 turns a text region into graphics; 8 is enough to
  // keep it.
  const OCRRegion regions[] = {{100, 50, 20, 10, 0}, {0, 0, 7, 50, 0}, {0, 0, 8, 50, 0}, {150, 0, 500, 99, 0}};
  engine.SetRegions(4, regions);
  CImageBound* root = engine.Root();
  ASSERT_EQ(root->ChildCount(), 4);
  EXPECT_EQ(root->Child(0)->left, 20);
  EXPECT_EQ(root->Child(0)->top, 10);
  EXPECT_EQ(root->Child(0)->right, 100);
  EXPECT_EQ(root->Child(0)->bottom, 50);
  EXPECT_EQ(root->Child(1)->flags, kRegionGraphics);
  EXPECT_EQ(root->Child(2)->flags, kRegionHorizontal);
  EXPECT_EQ(root->Child(3)->right, 199);  // clipped to the page
}

// A page of a horizontal region ("A", then a double-byte character after a space), a vertical
// region of one character, a table with a 1 x 2 grid and a colour frame, recognised.
struct RecognisedPage {
  // The folder is declared before the engine because the engine's initialiser reads its path, and
  // so that it outlives the engine.
  testkit::TempFolder dir{"page-file"};
  COCREngine engine{dir.Path(), 'G', 'G', 'T'};
  // These records point at one another, so they are members that live as long as the page. Copying
  // the struct would leave the copy's pointers aimed at the old records.
  _charinfo a{}, b{}, z{};
  _lineinfo line{}, column{};
  _regioninfo horizontal{}, vertical{};

  RecognisedPage() {
    EXPECT_EQ(engine.OpenImage(WhiteDib(600, 400)), 1);
    engine.pagePath = dir.File("page.png");
    const OCRRegion regions[] = {{10, 10, 300, 60, 0}, {500, 10, 560, 300, 1}, {10, 100, 400, 380, 3}};
    engine.SetRegions(3, regions);
    // The colour frame is not one of the caller's regions. It is set on the root and comes out as
    // the fourth region of the file.
    engine.Root()->colourFrame = std::make_unique<PlaneRect>(PlaneRect{420, 320, 590, 390});
    GridCell left{}, right{};
    left.textFlag = right.textFlag = 1, right.firstColumnLine = 1;
    left.left = 3, left.top = 3, left.right = 190, left.bottom = 270;
    right.left = 200, right.top = 3, right.right = 385, right.bottom = 270;
    // The cast relies on region 2 having type 3, for which the engine makes a CTable.
    static_cast<CTable*>(engine.Root()->Child(2))->AdoptGrid(NewGridTable({{left, right}}, 2));

    // Score and type come back as letters and digits: 20 and 'F' read as 'A' and '1', 100 and 'H'
    // as 'D' and '3', 200 and 'K' as 'E' and '2'.
    a.nCand = 2, a.code[0] = 'A', a.code[1] = '4', a.score[0] = 20, a.type = 'F';
    a.left = 12, a.top = 14, a.right = 31, a.bottom = 50;
    // The space kind puts a space before this character, which takes up a position of its own in
    // the text.
    b.nCand = 1, b.code[0] = 0xA1B0, b.score[0] = 100, b.type = 'H', b.spaceKind = 1;
    b.left = 40, b.top = 12, b.right = 79, b.bottom = 52;
    a.next = &b;
    line.nChars = 2, line.chars = &a, line.left = 10, line.top = 10, line.right = 300, line.bottom = 60;
    horizontal.nLines = 1, horizontal.lines = &line, horizontal.next = &vertical;
    z.nCand = 1, z.code[0] = 'Z', z.score[0] = 200, z.type = 'K';
    z.left = 510, z.top = 20, z.right = 549, z.bottom = 59;
    column.nChars = 1, column.chars = &z, column.left = 505, column.top = 10, column.right = 555, column.bottom = 300;
    vertical.nLines = 1, vertical.lines = &column, vertical.flags = 1;
    // The second region is reached through next, so only the head of the list is passed.
    engine.LoadRegionResults(&horizontal);
    EXPECT_EQ(engine.WritePageFile(), 1);
  }
  std::string Pst() const { return dir.File("page.PST"); }
};

TEST(PageFileReaders, ReadBackWhatTheEngineWroteByteForByte) {
  RecognisedPage p;
  const std::string bytes = ReadAll(p.Pst());
  PageFileContents contents;
  ASSERT_TRUE(ReadPageFile(bytes, &contents));
  // Writing the parsed contents again must give the same bytes, so the reader may lose nothing,
  // the grid included.
  EXPECT_EQ(PageFileBytes(contents), bytes);
  ASSERT_EQ(contents.regions.size(), 4u);
  EXPECT_TRUE(contents.regions[2].hasGrid);
  EXPECT_EQ(contents.regions[2].cells[1].left, 200);
  EXPECT_EQ(contents.tag, "png");

  // The caller names the image, not the .PST. The opened page is kept between calls: the two
  // readers take no handle and serve this page until ClosePageFile.
  ASSERT_EQ(OpenPageFile(p.engine.pagePath, p.engine.DataFolder()), 0);
  OCRRegion regions[5];
  // The odd values show which entries and fields the reader leaves alone.
  for (OCRRegion& r : regions) r = {-1, -1, -1, -1, 77};
  int count = -1;
  // With room for two, the count is what was filled, not the four regions in the file, and entry 2
  // stays untouched.
  EXPECT_EQ(ReadPageRegions(2, &count, regions), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(regions[2].type, 77);
  EXPECT_EQ(ReadPageRegions(5, &count, regions), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(regions[0].type, 0);
  EXPECT_EQ(regions[1].type, 1);
  EXPECT_EQ(regions[2].type, 3);
  EXPECT_EQ(regions[2].bottom, 380);
  EXPECT_EQ(regions[3].left, 420);
  EXPECT_EQ(regions[3].type, 77);  // the colour frame leaves the type as it was

  // Text: mark A, space, mark of the double-byte character, CR, LF, mark Z, CR, LF.
  struct Case {
    // The number is a position in the text, counted from 0 to 7. Result 0 is a character, 8 a
    // space or line end, 9 a position past the end. Right and bottom come back one larger than
    // stored (31 as 32), and a single-byte code sits in the high byte: 'A' is 0x4100.
    int number, result;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    char confidence = 0, category = 0;
    uint16_t candidate0 = 0, candidate1 = 0;
  } cases[] = {
      {0, 0, 12, 14, 32, 51, 'A', '1', 0x4100, 0x3400},
      {1, 8},
      {2, 0, 40, 12, 80, 53, 'D', '3', 0xA1B0, 0},
      {3, 8},
      {5, 0, 510, 20, 550, 60, 'E', '2', 0x5A00, 0},
      {7, 8},
      {8, 9},
      {100, 9},
  };
  for (const Case& c : cases) {
    PageCharInfo info;
    ASSERT_EQ(ReadPageChar(c.number, &info), c.result) << c.number;
    // The record is compared only for characters.
    if (c.result != 0) continue;
    EXPECT_EQ(info.left, c.left) << c.number;
    EXPECT_EQ(info.top, c.top) << c.number;
    EXPECT_EQ(info.right, c.right) << c.number;
    EXPECT_EQ(info.bottom, c.bottom) << c.number;
    EXPECT_EQ(info.confidence, c.confidence) << c.number;
    EXPECT_EQ(info.category, c.category) << c.number;
    EXPECT_EQ(info.candidates[0], c.candidate0) << c.number;
    EXPECT_EQ(info.candidates[1], c.candidate1) << c.number;
  }
  ClosePageFile();
  PageCharInfo info;
  // Once the page is closed both readers answer 3, and the region count is reset to 0.
  EXPECT_EQ(ReadPageChar(0, &info), 3);
  EXPECT_EQ(ReadPageRegions(5, &count, regions), 3);
  EXPECT_EQ(count, 0);
}

TEST(PageFileReaders, TurnedPageTagAndBrokenFiles) {
  RecognisedPage p;
  EXPECT_EQ(IsBkiPageFile(p.engine.pagePath), 0);
  // A turned page is tagged BKI in place of its extension, so the second write replaces the "png"
  // file.
  p.engine.pageRotated = 1;
  ASSERT_EQ(p.engine.WritePageFile(), 1);
  EXPECT_EQ(IsBkiPageFile(p.engine.pagePath), 1);
  EXPECT_EQ(ReadAll(p.Pst()).substr(0, 3), "BKI");
  // An absent page file answers 0, just as one with another tag does.
  EXPECT_EQ(IsBkiPageFile(p.dir.File("other.tif")), 0);

  EXPECT_EQ(OpenPageFile(p.dir.File("missing.tif"), p.dir.Path()), 3);
  // A file cut inside its grid, or with a record area that is not whole records, opens as none.
  const std::string bytes = ReadAll(p.Pst());
  // The first 60 bytes hold the 23-byte head, one region of 20 bytes and part of the next, which
  // would end at 63. The other cut takes one byte off the last record.
  for (size_t cut : {size_t(60), bytes.size() - 1}) {
    std::ofstream(p.dir.File("cut.PST"), std::ios::binary) << bytes.substr(0, cut);
    EXPECT_EQ(OpenPageFile(p.dir.File("cut.bmp"), p.dir.Path()), 3) << cut;
    int count = -1;
    OCRRegion r;
    // The failed open leaves no page to read from.
    EXPECT_EQ(ReadPageRegions(1, &count, &r), 3);
  }
}

TEST(PageFileReaders, CallerRegionsWrittenWithoutText) {
  testkit::TempFolder dir("page-file");
  const std::string image = dir.File("form.tif");
  const OCRRegion regions[] = {{1, 2, 3, 4, 0}, {5, 6, 7, 8, 1}, {9, 10, 11, 12, 2},
                               {13, 14, 15, 16, 3}, {17, 18, 19, 20, 4}, {21, 22, 23, 24, 5}, {25, 26, 27, 28, 9}};
  // Here the page rectangle ends at width - 1 and height - 1 (639, 479), whereas the engine writes
  // the full 400 and 300 for its page.
  ASSERT_EQ(WriteRegionPageFile(image, 640, 480, 7, regions), 0);
  std::string expected = "tif";
  auto put = [&](int32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
  for (int32_t v : {0, 639, 0, 479, 7}) put(v);
  // Flags for types 0 to 5 in turn; the unknown type 9 is written as 1, like type 0.
  const int32_t flags[] = {1, 2, 16, 8, 4, 32, 1};
  for (int i = 0; i < 7; ++i) {
    // The file order is left, right, top, bottom, which differs from the struct's left, top,
    // right, bottom.
    for (int32_t v : {regions[i].left, regions[i].right, regions[i].top, regions[i].bottom, flags[i]}) put(v);
    // A table carries one more number, 0 when it has no grid.
    if (flags[i] == 8) put(0);
  }
  EXPECT_EQ(ReadAll(dir.File("form.PST")), expected);
  ASSERT_EQ(OpenPageFile(image, dir.Path()), 0);
  PageCharInfo info;
  // Result 10 means an open page without text, as distinct from 9 for a position past the end and
  // 3 for no open page.
  EXPECT_EQ(ReadPageChar(0, &info), 10);
  ClosePageFile();
  EXPECT_EQ(WriteRegionPageFile(dir.File("no/such/folder/x.tif"), 10, 10, 0, nullptr), 3);
}

TEST(PageFileReaders, PageHandedOverInMemoryIsFoundInTheDataFolder) {
  testkit::TempFolder dir("page-file");
  const char* home = std::getenv("HOME");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string savedHome = home ? home : "";
  setenv("HOME", dir.Path().c_str(), 1);  // a home without a documents folder
  {
    // The inner block ends the engine's life before HOME is put back. No pagePath is set, so the
    // page file gets its fixed name in the data folder, and an empty image path finds it there.
    COCREngine engine(dir.Path(), 'G', 'G', 'T');
    ASSERT_EQ(engine.OpenImage(WhiteDib(100, 100)), 1);
    const OCRRegion region{10, 10, 90, 90, 4};
    engine.SetRegions(1, &region);
    ASSERT_EQ(engine.WritePageFile(), 1);
    EXPECT_TRUE(platform::FileExists(dir.File("kxocrtmp.PST")));  // inside the data folder
    EXPECT_EQ(OpenPageFile("", engine.DataFolder()), 0);
    int count = 0;
    OCRRegion back{};
    ReadPageRegions(1, &count, &back);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(back.type, 4);
    ClosePageFile();
  }
  // A HOME that was not set is removed again rather than left as an empty string.
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
