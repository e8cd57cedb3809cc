// pagesplit.dll's layout of rendered pages: every printed line read as horizontal text, in
// reading order, whole; columns of characters as vertical text; ruled tables as tables.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <string>
#include <vector>

#include "pagesplit/pagesplit.h"
#include "testkit/TextPage.h"

namespace {

struct Page {
  std::vector<uint8_t> plane;
  int width = 0, height = 0;
};

// The picture as a 1-bit plane (1 = ink), rows of (width + 7) / 8 bytes.
Page PlaneOf(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  Page p;
  p.width = grey.width(), p.height = grey.height();
  const int rowBytes = (p.width + 7) / 8;
  p.plane.assign(size_t(rowBytes) * size_t(p.height), 0);
  for (int y = 0; y < p.height; ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < p.width; ++x)
      if (row[x] < 128) p.plane[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  return p;
}

std::vector<SegLink> Regions(Page& page, int option) {
  char folder[260] = "data";
  SegLink* list = segPath(page.plane.data(), page.width, page.height, 300, option, folder);
  std::vector<SegLink> out;
  for (SegLink* n = list; n; n = n->next) out.push_back(*n);
  DelLink(list);
  return out;
}

// Lines of Hangul, whose syllables stand apart: each line is one horizontal block, none is lost,
// none is split, and the blocks come top-down, with the ruled table after them.
TEST(PageLayout, EveryKoreanLineIsOneHorizontalBlock) {
  testkit::TextPageLayout layout;
  layout.family = testkit::FontForScript("ko");
  layout.lines = {"서울특별시 종로구 세종대로 209", "주민등록번호 850101-1234567",
                  "이 증명서는 발급일로부터 삼개월간 유효합니다", "가족관계 증명서 발급 신청", "전화 02 123 4567"};
  layout.table = {{"이름", "나이"}, {"김철수", "서른"}};
  Page page = PlaneOf(testkit::RenderTextPage(layout));
  for (int option : {0, 1}) {
    const std::vector<SegLink> regions = Regions(page, option);
    ASSERT_EQ(regions.size(), layout.lines.size() + 1) << option;
    const int pitch = (layout.pixelSize * 4 / 3 + layout.lineGap);  // about one line per pitch
    for (size_t i = 0; i < layout.lines.size(); ++i) {
      const SegLink& r = regions[i];
      EXPECT_EQ(r.type, 0) << i;
      EXPECT_LT(r.bottom - r.top, 2 * layout.pixelSize) << i;  // one line
      EXPECT_LT(r.left, layout.margin + layout.pixelSize) << i;  // from the line's start
      if (i > 0) {
        EXPECT_GT(r.top, regions[i - 1].bottom) << i;
      }
      EXPECT_LT(r.top, layout.margin + int(i + 1) * pitch) << i;
    }
    EXPECT_EQ(regions.back().type, 4);
  }
}

// A lone column of single characters is one vertical text block, also with line gaps between
// its characters.
TEST(PageLayout, ColumnOfCharactersIsVerticalText) {
  testkit::TextPageLayout layout;
  layout.lines = {"中", "华", "人", "民", "共", "和", "国"};
  for (const int gap : {8, 30}) {
    layout.lineGap = gap;
    layout.width = 400;
    Page page = PlaneOf(testkit::RenderTextPage(layout));
    const std::vector<SegLink> regions = Regions(page, 0);
    ASSERT_EQ(regions.size(), 1u) << gap;
    EXPECT_EQ(regions[0].type, 3) << gap;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
