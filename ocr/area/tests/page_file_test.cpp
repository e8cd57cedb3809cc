// The page file (.PST): written after a recognition, byte for byte as its readers expect, and
// removed when the page holds no region.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "area/ocr_engine.h"
#include "area/page_file.h"
#include "testkit/TestSupport.h"

namespace {

using namespace area;

// A packed 1-bit DIB (palette white, black) of w x h white pixels.
HGLOBAL WhiteDib(int32_t w, int32_t h) {
  const size_t stride = (size_t(w) + 31) / 32 * 4;
  HGLOBAL dib = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 48 + stride * size_t(h));
  auto* p = static_cast<uint8_t*>(platform::GlobalLock(dib));
  BITMAPINFOHEADER info{40, w, h, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  std::memcpy(p, &info, 40);
  const uint8_t palette[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  std::memcpy(p + 40, palette, 8);
  platform::GlobalUnlock(dib);
  return dib;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(PageFile, LayoutOfRegionsFrameAndText) {
  testkit::TempFolder dir("page-file");
  COCREngine engine(dir.Path(), 'G', 'G', 'T');
  ASSERT_EQ(engine.OpenImage(WhiteDib(400, 300)), 1);
  engine.pagePath = dir.File("scan.TIF");
  const OCRRegion regions[] = {{10, 10, 200, 60, 0}, {10, 100, 300, 250, 3}, {300, 10, 390, 90, 5}};
  engine.SetRegions(3, regions);
  _charinfo c{};
  c.nCand = 1, c.code[0] = 'A', c.left = 10, c.top = 10, c.right = 30, c.bottom = 50;
  _lineinfo line{};
  line.nChars = 1, line.chars = &c, line.left = 10, line.top = 10, line.right = 200, line.bottom = 60;
  _regioninfo region{};
  region.nLines = 1, region.lines = &line;
  engine.LoadRegionResults(&region);
  ASSERT_EQ(engine.WritePageFile(), 1);

  const std::string bytes = ReadAll(dir.File("scan.PST"));
  // Tag, page rectangle (left, right, top, bottom), count 3 (two regions and the frame).
  ASSERT_GE(bytes.size(), 23u);
  EXPECT_EQ(bytes.substr(0, 3), "TIF");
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
  EXPECT_EQ(bytes.size(), textAt + 4 + 8 + 2 * sizeof(OCRCharInfo));

  PageFileContents contents;
  ASSERT_TRUE(ReadPageFile(bytes, &contents));
  ASSERT_EQ(contents.regions.size(), 3u);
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
  std::ofstream(dir.File("scan.PST")) << "old";
  EXPECT_EQ(engine.WritePageFile(), 1);
  EXPECT_FALSE(std::ifstream(dir.File("scan.PST")).good());
}

TEST(PageFile, SmallCallerRegionsBecomeGraphicsAndReversedEdgesSwap) {
  COCREngine engine("data", 'G', 'G', 'T');
  ASSERT_EQ(engine.OpenImage(WhiteDib(200, 100)), 1);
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

}  // namespace
