// First-generation pipeline steps on boxes and fields: box repair, the name-label merge, the
// plausibility score, the head photo and the layout's text rectangle.
#include <gtest/gtest.h>

#include <memory>

#include "CardRecords.h"
#include "FirstGeneration.h"
#include "FirstLayout.h"
#include "State.h"
#include "zdv/CharRecogniser.h"

namespace {

using zdv::CardFields;
using zdv::Rect;

TEST(FirstGenerationSteps, BoxRepair) {
  const std::vector<Rect> three = {{400, 900, 500, 540}, {400, 410, 300, 305}, {0, 0, 0, 0}};
  const auto same = zdv::RepairBoxes(three);
  ASSERT_EQ(same.size(), 3u);  // fewer than four boxes are left as they are
  EXPECT_EQ(same[1].x1, 410);

  // A box beside another on the same rows joins it; one inside another goes; a thin one drops.
  const std::vector<Rect> boxes = {{400, 600, 500, 540}, {640, 800, 502, 541},
                                   {420, 900, 300, 340}, {500, 700, 305, 335},
                                   {400, 900, 100, 140}};
  const auto repaired = zdv::RepairBoxes(boxes);
  ASSERT_EQ(repaired.size(), 3u);
  EXPECT_EQ(repaired[0].x0, 400);
  EXPECT_EQ(repaired[0].x1, 800);
  EXPECT_EQ(repaired[1].x0, 420);
  EXPECT_EQ(repaired[2].y0, 100);
}

// A box's height counts both its edge rows: of seven boxes the last one, rows 10 to 34 (25
// rows high), stays; rows 10 to 33 (24 rows) is dropped as too low a last line.
TEST(FirstGenerationSteps, BoxSizesCountBothEdges) {
  for (const int high : {34, 33}) {
    std::vector<Rect> boxes;
    for (int k = 0; k < 6; ++k) boxes.push_back({400, 900, 600 - 80 * k, 640 - 80 * k});
    boxes.push_back({400, 900, 10, high});
    const auto repaired = zdv::RepairBoxes(boxes);
    EXPECT_EQ(repaired.size(), high == 34 ? 7u : 6u) << high;
  }
}

TEST(FirstGenerationSteps, NameLabelJoinsTheName) {
  std::vector<Rect> boxes = {{350, 440, 500, 560}, {480, 800, 505, 545}, {350, 900, 400, 440}};
  zdv::MergeNameLabel(boxes);
  EXPECT_EQ(boxes[1].x0, 350);
  EXPECT_EQ(boxes[1].y1, 560);
  EXPECT_EQ(boxes[1].y0, 500);
  EXPECT_EQ(boxes[0].x1, boxes[0].x0);  // the label's own box collapses
}

TEST(FirstGenerationSteps, PlausibilityPoints) {
  struct Case {
    const char* name;
    const char* number;
    const char* sex;
    int points;
  };
  for (const Case& c : {Case{"张三", "", "", 3 + 1}, Case{"", "110101197503081234", "", 4 + 1},
                        Case{"张", "", "男", 1 + 1}, Case{"张三丰李四", "", "", 1}}) {
    CardFields f;
    f.name = c.name;
    f.number = c.number;
    f.sex = c.sex;
    f.nation = "";  // an empty nation counts: at most six two-byte characters
    EXPECT_EQ(zdv::FieldScore(f), c.points) << c.name << c.number << c.sex;
  }
}

TEST(FirstGenerationSteps, HeadPhotoFromPositionsOrThePhotoBox) {
  CardFields none;
  const Rect box{60, 360, 250, 600};
  const Rect fromBox = zdv::HeadPhoto(none, box, 1000, 640, 640);
  EXPECT_EQ(fromBox.x0, 60);
  EXPECT_EQ(fromBox.x1, std::min(360 + 20, 990));
  EXPECT_EQ(fromBox.y0, 240);
  EXPECT_EQ(fromBox.y1, 600);

  CardFields named;
  named.name_pos = zdv::PageBox{700, 900, 560, 600};
  const Rect fromName = zdv::HeadPhoto(named, box, 1100, 700, 700);
  EXPECT_EQ(fromName.x0, (700 - 550) * 1100 / 1000);
}

TEST(FirstGenerationSteps, TextRectangleWithoutAPhoto) {
  struct Case {
    int W, H;
    Rect want;
  };
  for (const Case& c : {Case{960, 640, {340, 890, 30, 640 - 30}}, Case{900, 640, {280, 890, 30, 639}}}) {
    Rect t{0, c.W - 1, 0, c.H - 1};
    zdv::TextRectangleForNoPhoto(c.W, c.H, t);
    zdv::AdjustTextRectangle(c.W, c.H, 0, t);
    EXPECT_EQ(t.x0, c.want.x0) << c.W;
    EXPECT_EQ(t.x1, c.want.x1) << c.W;
    EXPECT_EQ(t.y0, c.want.y0) << c.W;
    EXPECT_EQ(t.y1, c.want.y1) << c.W;
  }
  EXPECT_EQ(zdv::TextMargin(179), 15);
  EXPECT_EQ(zdv::TextMargin(180), 5);
}

}  // namespace

// Answers every field box with one character and keeps the boxes it was asked to read.
class BoxRecorder : public zdv::CharRecogniser {
 public:
  int LoadDictionary(const std::string&) override { return 0; }
  int LoadPairLists(const std::string&, const std::string&) override { return 0; }
  std::vector<zdv::LineChar> RecogniseLine(const zdv::LineImage&, int, int, int, int,
                                           zdv::RecogniserContext&) override {
    return {};
  }
  int RecogniseFieldBox(const zdv::PageView&, const zdv::PageBox& box,
                        std::vector<zdv::PageChar>& chars, zdv::RecogniserContext&) override {
    asked.push_back(box);
    chars.push_back(zdv::PageChar{"a", box, {}});
    return 0;
  }
  std::vector<zdv::PageBox> asked;
};

TEST(FirstGenerationSteps, FirstLineOfAWideCardIsCutUnlessItHoldsTwoLines) {
  struct Case {
    const char* what;
    int boxes;
    Rect first;
    bool twoBands;
    int right;
  };
  const Case cases[] = {
      {"one line reaching past 1000 loses 235", 7, {100, 1150, 100, 190}, false, 915},
      {"one line ending before 1081 loses 200", 7, {100, 1050, 100, 190}, false, 850},
      {"two lines in the strip keep the edge", 7, {100, 1150, 100, 190}, true, 1150},
      {"six boxes: a short first line grows by 35", 6, {100, 600, 100, 140}, false, 635},
      {"seven boxes: a short line right of 380 grows by 150", 7, {400, 560, 100, 140}, false, 710},
  };
  for (const Case& c : cases) {
    zdv::GreyImage image(1200, 800);
    if (c.twoBands) {
      // Two bands of ink 41 rows high in the strip right of the box's left edge.
      for (int y : {100, 150})
        for (int r = y; r <= y + 40; ++r)
          for (int x = 100; x <= 170; ++x) image.at(x, r) = x % 2 ? 50 : 30;
    }
    std::vector<Rect> boxes = {c.first};
    // Boxes too flat to be read fill the layout up to the count.
    for (int k = 1; k < c.boxes; ++k) boxes.push_back(Rect{100, 150, 300 + 50 * k, 305 + 50 * k});
    auto recorder = std::make_shared<BoxRecorder>();
    zdv::ZdvState::Get().Install(recorder);
    std::vector<zdv::LineRecord> records;
    EXPECT_EQ(zdv::RecogniseLines(image, boxes, records), 1) << c.what;
    ASSERT_EQ(recorder->asked.size(), 1u) << c.what;
    EXPECT_EQ(recorder->asked[0].right, c.right) << c.what;
    EXPECT_EQ(recorder->asked[0].left, c.first.x0) << c.what;
  }
  zdv::ZdvState::Get().Reset();
}

// Answers every field box with a fixed line of characters, each with its own reading.
class LineTeller : public BoxRecorder {
 public:
  int RecogniseFieldBox(const zdv::PageView&, const zdv::PageBox& box,
                        std::vector<zdv::PageChar>& chars, zdv::RecogniserContext&) override {
    int k = 0;
    for (const char* c : {"x", "姓", "名", "越", "小"}) {
      zdv::PageBox b{box.left + 40 * k, box.left + 40 * k + 34, box.low, box.high};
      const char* rival = k == 3 ? "赵" : "超";
      chars.push_back(zdv::PageChar{c, b, zdv::CharReading{10 * (k + 1), {rival}}});
      ++k;
    }
    return 0;
  }
};

TEST(FirstGenerationSteps, ReadingsStayWithTheirCharactersWhenTheLabelStartsTheLine) {
  zdv::GreyImage image(1200, 800);
  std::vector<Rect> boxes = {Rect{100, 700, 600, 650}};
  zdv::ZdvState::Get().Install(std::make_shared<LineTeller>());
  std::vector<zdv::LineRecord> records;
  ASSERT_EQ(zdv::RecogniseLines(image, boxes, records), 1);
  const zdv::LineRecord& r = records[0];
  ASSERT_EQ(r.charAt(2), "越");
  EXPECT_EQ(r.readingAt(2).distance, 40);
  EXPECT_EQ(r.readingAt(2).close, std::vector<std::string>{"赵"});
  EXPECT_EQ(r.readingAt(0).distance, 20);
  EXPECT_EQ(r.readingAt(r.chars()).distance, -1);
  zdv::ZdvState::Get().Reset();
}
