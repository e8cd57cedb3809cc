// pagesplit.dll's layout of rendered pages: every printed line read as horizontal text, in
// reading order, whole; columns of characters as vertical text; ruled tables as tables.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <utility>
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

// A scanned page of running Korean text, on which the layout analysis takes runs of syllables
// for columns and gives blocks of a line's lower half: the text regions do not overlap (no ink is
// read twice), all are horizontal, and every line lies inside one of them. The ruled table under
// the text makes the page one the analysis lays out (a page of lines alone needs none).
TEST(PageLayout, ScannedKoreanTextHasNoOverlappingRegions) {
  testkit::TextPageLayout layout;
  layout.family = "UnGraphic";
  layout.pixelSize = 48;
  layout.lineGap = 24;
  layout.width = 2480;
  layout.margin = 160;
  layout.lines = {"대표이사는 지난달 주주총회에서 새로운 사업 방향을 발표했습니다",
                  "우리 마을 도서관은 매주 화요일에 쉬고 다른 날에는 문을 엽니다",
                  "겨울 방학 동안 아이들은 할머니 댁에서 지내기로 했습니다",
                  "신청서는 이메일로 보내 주시거나 직접 제출해 주시면 됩니다",
                  "올해 여름은 비가 많이 와서 과일 값이 크게 올랐다고 합니다",
                  "공사 기간에는 뒷문을 이용해 주시기 바라며 양해를 구합니다",
                  "韓國 전통 음식을 소개하는 행사가 시청 광장에서 열립니다",
                  "회원 여러분의 의견을 모아 다음 계획에 반영하겠습니다"};
  layout.table = {{"이름", "나이"}, {"김철수", "서른"}};
  const QImage clean = testkit::RenderTextPage(layout);
  Page page = PlaneOf(testkit::ScanTextPage(clean, {0, 0.6, 4, 0, 301}));
  std::vector<SegLink> regions = Regions(page, 0);
  ASSERT_FALSE(regions.empty());
  ASSERT_EQ(regions.back().type, 4);
  const int tableTop = regions.back().top;
  regions.pop_back();
  for (size_t i = 0; i < regions.size(); ++i) {
    EXPECT_EQ(regions[i].type, 0) << i;
    for (size_t j = i + 1; j < regions.size(); ++j) {
      const SegLink &a = regions[i], &b = regions[j];
      EXPECT_FALSE(a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom) << i << " " << j;
    }
  }
  // The middle row of each line's band of inked rows on the clean page lies in one region.
  const Page ink = PlaneOf(clean);
  const int rowBytes = (ink.width + 7) / 8;
  std::vector<int> middles;
  for (int y = 0, start = -1; y <= ink.height; ++y) {
    bool inked = false;
    for (int i = 0; y < ink.height && i < rowBytes && !inked; ++i) inked = ink.plane[size_t(y) * size_t(rowBytes) + size_t(i)] != 0;
    if (inked && start < 0) start = y;
    if (!inked && start >= 0 && start < tableTop) middles.push_back((start + y - 1) / 2);
    if (!inked) start = -1;
  }
  ASSERT_EQ(middles.size(), layout.lines.size());
  for (const int middle : middles) {
    int covering = 0;
    for (const SegLink& r : regions) covering += r.top <= middle && middle <= r.bottom ? 1 : 0;
    EXPECT_EQ(covering, 1) << middle;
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

// The page with `above` white rows put over it and `right` white columns beside it.
Page WithWhiteAboveAndRight(const Page& page, int above, int right) {
  Page out;
  out.width = page.width + right, out.height = page.height + above;
  const int from = (page.width + 7) / 8, to = (out.width + 7) / 8;
  out.plane.assign(size_t(to) * size_t(out.height), 0);
  for (int y = 0; y < page.height; ++y)
    std::copy_n(page.plane.begin() + long(y) * from, from, out.plane.begin() + long(y + above) * to);
  return out;
}

// White above the text and right of it changes nothing the layout finds: the regions of the
// page set lower on a larger sheet are those of the page itself, as far lower, for lines of text,
// a ruled table and a column of characters.
TEST(PageLayout, WhiteAboveAndRightOfTheTextMovesNoRegion) {
  testkit::TextPageLayout lines;
  lines.lines = {"本公司成立于一九九八年", "主要从事电子产品的研发与销售", "电话 12345678"};
  lines.table = {{"姓名", "性别"}, {"张三", "男"}};
  testkit::TextPageLayout column;
  column.lines = {"中", "华", "人", "民", "共", "和", "国"};
  column.width = 400;
  for (const testkit::TextPageLayout& layout : {lines, column}) {
    Page page = PlaneOf(testkit::RenderTextPage(layout));
    const std::vector<SegLink> regions = Regions(page, 1);
    ASSERT_FALSE(regions.empty());
    for (const auto& [above, right] : {std::pair{37, 0}, std::pair{0, 301}, std::pair{517, 733}}) {
      Page larger = WithWhiteAboveAndRight(page, above, right);
      const std::vector<SegLink> moved = Regions(larger, 1);
      ASSERT_EQ(moved.size(), regions.size()) << above << " " << right;
      for (size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(moved[i].left, regions[i].left) << i;
        EXPECT_EQ(moved[i].right, regions[i].right) << i;
        EXPECT_EQ(moved[i].top, regions[i].top + above) << i;
        EXPECT_EQ(moved[i].bottom, regions[i].bottom + above) << i;
        EXPECT_EQ(moved[i].type, regions[i].type) << i;
      }
    }
  }
}

// A paragraph whose last line is shorter than the others, which the analysis gives a block of
// its own on these scans: the paragraph is one region, so that its last line is not binarised
// on a threshold of its own. The ruled table under it makes the page one the analysis lays out.
TEST(PageLayout, AParagraphsShortLastLineStaysInItsRegion) {
  testkit::TextPageLayout layout;
  layout.family = "Liberation Serif";
  layout.pixelSize = 44;
  layout.lineGap = 22;
  layout.width = 2480;
  layout.margin = 160;
  layout.lines = {"The factory stands on the east side of the city near the river.",
                  "Every morning the workers arrive at eight and start their shift.",
                  "This shipment must reach the warehouse before the end of June.",
                  "The manager asked everyone to check each product with care.",
                  "Registration for the event closes at noon next Friday."};
  layout.table = {{"Name", "Age"}, {"Smith", "40"}};
  const QImage clean = testkit::RenderTextPage(layout);
  for (const unsigned seed : {31u, 32u}) {
    Page page = PlaneOf(testkit::ScanTextPage(clean, {0, 0.9, 8, 0, seed}));
    const std::vector<SegLink> regions = Regions(page, 0);
    ASSERT_EQ(regions.size(), 2u) << seed;
    EXPECT_EQ(regions[0].type, 0);
    EXPECT_EQ(regions[1].type, 4);
  }
}


// The ink box of a plane.
SegLink InkOf(const Page& page) {
  const int rowBytes = (page.width + 7) / 8;
  SegLink box{page.width, page.height, -1, -1, 0, nullptr};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.plane[size_t(y) * size_t(rowBytes) + size_t(x / 8)] & (0x80 >> (x % 8))) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
  return box;
}

void Spot(Page& page, int left, int top, int size) {
  const int rowBytes = (page.width + 7) / 8;
  for (int y = top; y < top + size; ++y)
    for (int x = left; x < left + size; ++x) page.plane[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
}

// A page of one column of lines is one horizontal text block holding exactly the ink of its
// lines, in every script, on clean and scanned pages; specks of grain in a margin or beside a
// line are no part of it.
TEST(PageLayout, APlainColumnOfLinesIsOneBlockOfItsInk) {
  struct Case {
    const char* lang;
    std::vector<std::string> lines;
    double grain;
  };
  const std::vector<Case> cases = {
      {"zh-cn", {"本公司成立于一九九八年，主要从事电子产品的研发与销售。", "我们的产品远销欧美和东南亚等地区。", "电话 12345678"}, 0},
      {"en", {"The factory stands on the east side of the city.", "Every morning the workers arrive at eight.", "End."}, 8},
      {"ko", {"서울특별시 종로구 세종대로 209", "이 증명서는 발급일로부터 삼개월간 유효합니다"}, 0},
      {"ja", {"東京都千代田区丸の内一丁目", "本日は晴天なり、明日も晴れるでしょう。"}, 6},
  };
  for (const Case& c : cases) {
    testkit::TextPageLayout layout;
    layout.family = testkit::FontForScript(c.lang);
    layout.lines = c.lines;
    const QImage clean = testkit::RenderTextPage(layout);
    Page page = PlaneOf(c.grain > 0 ? testkit::ScanTextPage(clean, {0, 0.8, c.grain, 0, 5}) : clean);
    const SegLink ink = InkOf(page);
    // Specks of grain in the top margin and right of the first line's end.
    Spot(page, 20, 12, 5);
    Spot(page, ink.right + layout.pixelSize / 2, ink.top + layout.pixelSize / 2, 3);
    const std::vector<SegLink> regions = Regions(page, 0);
    ASSERT_EQ(regions.size(), 1u) << c.lang;
    EXPECT_EQ(regions[0].type, 0) << c.lang;
    EXPECT_EQ(regions[0].left, ink.left) << c.lang;
    EXPECT_EQ(regions[0].top, ink.top) << c.lang;
    EXPECT_EQ(regions[0].right, ink.right) << c.lang;
    EXPECT_EQ(regions[0].bottom, ink.bottom) << c.lang;
  }
}

// Two columns of lines side by side are no plain page: the analysis lays them out, and no
// region spans the gutter between them; the left column's text comes first.
TEST(PageLayout, TwoColumnsOfLinesAreNotOneBlock) {
  testkit::TextPageLayout layout;
  layout.width = 900;
  layout.lines = {"本公司成立于一九九八年", "主要从事电子产品的研发", "我们的产品远销欧美地区", "欢迎各位新老客户光临"};
  const QImage left = testkit::RenderTextPage(layout);
  layout.lines = {"公司地址位于城市东部", "靠近河边的工业园区内", "交通便利环境优美宜人", "每天早上八点开始工作"};
  const QImage right = testkit::RenderTextPage(layout);
  QImage both(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_Grayscale8);
  both.fill(255);
  QPainter painter(&both);
  painter.drawImage(0, 0, left);
  painter.drawImage(left.width(), 0, right);
  painter.end();
  Page page = PlaneOf(both);
  const std::vector<SegLink> regions = Regions(page, 0);
  ASSERT_GE(regions.size(), 2u);
  EXPECT_LT(regions[0].right, left.width());
  for (const SegLink& r : regions) {
    EXPECT_TRUE(r.right < left.width() || r.left >= left.width()) << r.left << "-" << r.right;
    EXPECT_EQ(r.type, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
