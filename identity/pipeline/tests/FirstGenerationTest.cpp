// First-generation pipeline steps on boxes and fields: box repair, the name-label merge, the
// plausibility score, the head photo and the layout's text rectangle.
#include <gtest/gtest.h>

#include "CardRecords.h"
#include "FirstGeneration.h"
#include "FirstLayout.h"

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
