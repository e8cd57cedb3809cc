// The template file of collection tables: the angle's number form, the round trip of a store
// through the file, the bounded counts, and the scaling and shifting of stores.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/profile.h"
#include "road/RegionTemplate.h"
#include "testkit/TestSupport.h"

namespace {

// Reads the raw bytes, so a test can look for sections that the loader skips.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the whole text is on disk
  // before a test loads it.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// The expected texts fix the number form: the shortest digits that read back to the same double,
// up to 17 of them for 0.1 + 0.2. 0.00001 is still written out, while 2.3e-6 and 1e15 take an
// exponent with a capital E, without plus sign or padding.
TEST(RegionTemplate, TheAngleSurvivesTheRoundTripInItsGeneralForm) {
  struct Case {
    double angle;
    const char* text;
  } cases[] = {{-1.75, "-1.75"}, {0.6, "0.6"},       {-0.4, "-0.4"},       {2, "2"},
               {2.3e-6, "2.3E-6"}, {0.00001, "0.00001"}, {0, "0"},         {123.5, "123.5"},
               {1e15, "1E15"},   {0.1 + 0.2, "0.30000000000000004"}};
  testkit::TempFolder dir("region");
  const std::string ini = dir.File("regionrect.ini");
  for (const Case& c : cases) {
    EXPECT_EQ(road::FormatAngle(c.angle), c.text) << c.angle;
    CHeadRegion store;
    store.angle = c.angle;
    road::RegionFlags flags;
    ASSERT_TRUE(road::SaveRegionTemplate(ini, store, flags, false, true));
    CHeadRegion back;
    road::LoadRegionTemplate(ini, back, flags);
    // Exact equality is meant here: the text has to restore the same double, not a near one.
    EXPECT_EQ(back.angle, c.angle) << c.text;
  }
  // Without the calibration of the current sheet the angle is written as "0".
  CHeadRegion store;
  store.angle = 1.5;
  road::RegionFlags flags;
  road::SaveRegionTemplate(ini, store, flags, false, false);
  EXPECT_EQ(platform::ProfileString("pic", "angle", "", ini), "0");
  // Text that is no finite number reads as 0, including nan, inf and the overflowing 1e999.
  for (const char* bad : {"abc", "nan", "inf", "", "1e999"}) EXPECT_EQ(road::ParseAngle(bad), 0) << bad;
}

TEST(RegionTemplate, AStoreGoesThroughTheFileWithItsFlagsAndFillCounts) {
  testkit::TempFolder dir("region");
  const std::string ini = dir.File("regionrect.ini");
  CHeadRegion s;
  s.width = 2480;
  s.height = 3508;
  s.squarewidth = 70;
  s.greyoffset = 40;  // always written as 58
  s.angle = 0.25;
  s.SetTitleRect({100, 50, 2000, 200});
  s.SetTableBarRect({2100, 40, 2400, 300});
  // Negative coordinates have to come back with their sign, neither clamped nor dropped.
  s.SetBackgroundRect({-20, -5, 80, 60});  // shifted past the edge
  s.AddUnitRect({100, 400, 1200, 1200});
  s.AddUnitRect({1100, 400, 2300, 1200});  // overlaps the first
  s.AddHeadRect({120, 420, 500, 900});
  s.AddHeadRect({1120, 420, 1500, 900});
  s.AddBarRect({600, 420, 800, 620});
  s.AddIdCardRect({600, 700, 1000, 1000});
  for (Point32 p : {Point32{160, 160}, Point32{2320, 160}, Point32{160, 3350}, Point32{2320, 3350}})
    s.AddLocatePoint(p);
  // Inside unit 1 only, on unit 1's edge, inside both, inside unit 2 only.
  for (Point32 p : {Point32{300, 1000}, Point32{100, 1000}, Point32{1150, 1000}, Point32{2000, 1000}})
    s.AddFillPoint(p);
  // Only one frame position for four fill points, so the save has to fill in the other three.
  s.AddFillFramePos({140, 840});
  road::RegionFlags flags;
  flags.showBar = 0;
  // The fourth argument decides isHaveTableBar in the file: true gives the 1 checked below, and
  // the later save with false gives 0.
  ASSERT_TRUE(road::SaveRegionTemplate(ini, s, flags, true, true));

  EXPECT_EQ(platform::ProfileString("pic", "greyoffset", "", ini), "58");
  EXPECT_EQ(platform::ProfileString("pic", "isHaveTableBar", "", ini), "1");
  // Unit 1 spans x 100 to 1200 and unit 2 spans 1100 to 2300. The point at x 1150 counts for both
  // and the one on the edge at x 100 for neither, so unit 1 has 300 and 1150, and unit 2 has 1150
  // and 2000.
  EXPECT_EQ(road::UnitFillCounts(ini, 2), (std::vector<int>{2, 2}));
  // A frame position beyond the stored ones is written as (0, 0).
  EXPECT_EQ(platform::ProfileString("fillSquareWandH3", "x", "", ini), "0");

  CHeadRegion back;
  road::RegionFlags backFlags;
  road::LoadRegionTemplate(ini, back, backFlags);
  EXPECT_EQ(back.width, 2480);
  EXPECT_EQ(back.height, 3508);
  EXPECT_EQ(back.squarewidth, 70);
  // Not the 40 of the store: what comes back is the fixed 58 from the file.
  EXPECT_EQ(back.greyoffset, 58);
  EXPECT_EQ(back.angle, 0.25);
  EXPECT_EQ(back.GetTitleRect(), s.GetTitleRect());
  EXPECT_EQ(back.GetTableBarRect(), s.GetTableBarRect());
  EXPECT_EQ(back.GetBackgroundRect(), (Rect32{-20, -5, 80, 60}));
  ASSERT_EQ(back.GetUnitCount(), 2u);
  EXPECT_EQ(back.GetUnitRect(1), s.GetUnitRect(1));
  EXPECT_EQ(back.GetHeadCount(), 2u);
  EXPECT_EQ(back.GetBarCount(), 1u);
  EXPECT_EQ(back.GetIdCardRect(0), s.GetIdCardRect(0));
  ASSERT_EQ(back.LocatePointCount(), 4u);
  Point32 p;
  back.LocatePointAt(3, p);
  EXPECT_EQ(p, (Point32{2320, 3350}));
  ASSERT_EQ(back.GetFillPointCount(), 4u);
  back.GetFillFramePos(0, p);
  EXPECT_EQ(p, (Point32{140, 840}));
  EXPECT_EQ(backFlags.showBar, 0);
  EXPECT_EQ(backFlags.showUnit, 1);
  EXPECT_EQ(backFlags.isHaveTableBar, 1);

  // A smaller template over the file: the sections of higher numbers stay, unread.
  CHeadRegion one;
  // The next load goes into a store that already holds two units. It has to replace them, and the
  // count in the pic section, not the sections present, decides how many are read.
  one.AddUnitRect({1, 2, 3, 4});
  road::SaveRegionTemplate(ini, one, flags, false, false);
  EXPECT_NE(ReadAll(ini).find("[unitRect2]"), std::string::npos);
  road::LoadRegionTemplate(ini, back, backFlags);
  EXPECT_EQ(back.GetUnitCount(), 1u);
  EXPECT_EQ(backFlags.isHaveTableBar, 0);
}

TEST(RegionTemplate, CountsAreBoundedAndAMissingFileGivesTheEmptyTemplate) {
  testkit::TempFolder dir("region");
  const std::string ini = dir.File("regionrect.ini");
  CHeadRegion store;
  road::RegionFlags flags;
  // Both flags start at 0 so that the 1 after the load shows that defaults are set for a missing
  // file and old values are not left standing.
  flags.showTitle = 0;
  flags.isHaveTableBar = 0;
  road::LoadRegionTemplate(dir.File("missing.ini"), store, flags);
  EXPECT_EQ(store.GetUnitCount(), 0u);
  EXPECT_EQ(store.width, 0);
  EXPECT_EQ(flags.showTitle, 1);
  EXPECT_EQ(flags.isHaveTableBar, 1);

  // Each count breaks its range in another way: 6 locate points are cut to 4, the fill and unit
  // counts to their capacities, and -5 becomes 0. Rectangles without a section of their own still
  // count, and a width that is no number reads as 0.
  WriteAll(ini,
           "[pic]\r\nlocatePointCount=6\r\nfillPointCount=100000\r\nunitCount=2000000000\r\n"
           "headCount=-5\r\nangle=2.3E-6\r\nwidth=abc\r\n[locatePoint5]\r\nx=9\r\n");
  road::LoadRegionTemplate(ini, store, flags);
  EXPECT_EQ(store.LocatePointCount(), 4u);
  EXPECT_EQ(store.GetFillPointCount(), unsigned(CHeadRegion::kFillCapacity));
  EXPECT_EQ(store.GetUnitCount(), unsigned(road::kMaxTemplateRects));
  EXPECT_EQ(store.GetHeadCount(), 0u);
  EXPECT_EQ(store.width, 0);
  EXPECT_DOUBLE_EQ(store.angle, 2.3e-6);
}

TEST(RegionTemplate, MappingScalesByTheWidthRatioAndClampsAtTheHeight) {
  CHeadRegion s;
  s.width = 1000;
  s.height = 1400;
  s.angle = 1.25;
  s.squarewidth = 70;
  s.SetTitleRect({11, 21, 501, 99});
  s.AddUnitRect({3, 5, 7, 1399});
  s.AddLocatePoint({101, 203});
  s.AddFillPoint({333, 777});
  s.AddFillFramePos({40, 50});
  CHeadRegion t;
  // The ratio is 2000 / 1000 = 2, so 11 becomes 22 and the unit's bottom 1399 becomes 2798. That
  // is below the height of 5000, nothing is clamped, and the result is 1.
  EXPECT_EQ(road::MapRegions(s, t, 2000, 5000), 1);
  EXPECT_EQ(t.width, 2000);
  EXPECT_EQ(t.GetTitleRect(), (Rect32{22, 42, 1002, 198}));
  EXPECT_EQ(t.GetUnitRect(0), (Rect32{6, 10, 14, 2798}));
  Point32 p;
  t.LocatePointAt(0, p);
  EXPECT_EQ(p, (Point32{202, 406}));
  t.GetFillFramePos(0, p);
  EXPECT_EQ(p, (Point32{40, 50}));  // frame positions are not picture pixels
  EXPECT_EQ(t.angle, 1.25);
  EXPECT_EQ(t.squarewidth, 70);

  // Same store, height smaller than a scaled bottom: clamped, result 0. x and y both follow the
  // width ratio, whatever the heights are.
  EXPECT_EQ(road::MapRegions(s, s, 500, 600), 0);
  // Source and target are the same store here, so the mapping must not destroy values it has yet
  // to read. At a ratio of 0.5 fractions are dropped: 3, 5 and 7 become 1, 2 and 3. The bottom
  // 1399 would be 699 and is cut to 600.
  EXPECT_EQ(s.GetUnitRect(0), (Rect32{1, 2, 3, 600}));
  EXPECT_EQ(s.GetTitleRect(), (Rect32{5, 10, 250, 49}));
  // A store of width 0 scales as if it were 1 wide.
  CHeadRegion zero;
  // Taking 1 for the width avoids a division by zero and gives a ratio of 3. The target still held
  // the unit of the first mapping, and index 0 now shows the new one.
  zero.AddUnitRect({1, 1, 2, 2});
  road::MapRegions(zero, t, 3, 100);
  EXPECT_EQ(t.GetUnitRect(0), (Rect32{3, 3, 6, 6}));
}

TEST(RegionTemplate, TheShiftMovesRectanglesAndEmptiesTheReadings) {
  CHeadRegion s;
  s.SetTitleRect({10, 10, 20, 20});
  s.AddUnitRect({0, 0, 5, 5});
  s.AddIdCardRect({1, 1, 2, 2});
  s.AddLocatePoint({7, 7});
  s.AddLocateValue(1);
  s.AddFillPoint({8, 8});
  s.AddFillValue(1);
  s.AddFillFramePos({3, 3});
  // The offsets lose their fractions before they are added: 2.9 becomes 2 and -3.7 becomes -3, so
  // a top of 10 moves to 7, where truncating the sum 6.3 would give 6. Results may turn negative.
  EXPECT_EQ(road::ShiftRegions(s, 2.9, -3.7), 1);
  EXPECT_EQ(s.GetTitleRect(), (Rect32{12, 7, 22, 17}));
  EXPECT_EQ(s.GetUnitRect(0), (Rect32{2, -3, 7, 2}));
  EXPECT_EQ(s.GetIdCardRect(0), (Rect32{3, -2, 4, -1}));
  Point32 p;
  // Locate points stay put, unlike in the editor's Shift, which moves them with the rectangles.
  s.LocatePointAt(0, p);
  EXPECT_EQ(p, (Point32{7, 7}));
  // Both readings were 1 before the shift, and the frame position was (3, 3); all go back to zero.
  EXPECT_EQ(s.LocateValueAt(0), 0);
  EXPECT_EQ(s.GetFillValue(0), 0);
  s.GetFillFramePos(0, p);
  EXPECT_EQ(p, (Point32{0, 0}));
}
