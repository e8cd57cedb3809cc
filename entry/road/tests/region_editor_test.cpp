// The template editor's rules: drags in every direction, replace or add by kind, the fifth locate
// mark, the clears that write the file at once, the shift step.
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "road/RegionEditor.h"
#include "testkit/TestSupport.h"

// The editor works on the store and the two counters by reference, so the results are read from
// them and not from the editor.
TEST(RegionEditor, DragsGiveNormalisedRectanglesThatReplaceOrAddByKind) {
  CHeadRegion store;
  int marks = 0, tableBar = 0;
  road::RegionEditor editor(store, marks, tableBar);
  // One whole left drag on a recognised sheet: press at the first corner, move to the second,
  // release. The result is that of Release, which tells whether a rectangle was stored.
  auto drag = [&](int x0, int y0, int x1, int y1) {
    editor.Press(x0, y0, true);
    editor.Move(x1, y1, true, true);
    return editor.Release(true, true);
  };
  struct Case {
    int kind;
    bool adds;
  } cases[] = {{road::kKindTitle, false},    {road::kKindUnit, true},
               {road::kKindPhoto, true},     {road::kKindPhotoBar, true},
               {road::kKindBackground, false}, {road::kKindIdCard, true},
               {road::kKindTableBar, false}};
  // Each kind gets the same two drags. The first, from (50, 60) to (10, 20), is stored as {10, 20,
  // 50, 60}, the second as {10, 5, 30, 70}. A replacing kind ends with the second alone, an adding
  // kind with both, the first at index 0.
  for (const Case& c : cases) {
    editor.ChooseKind(c.kind);
    ASSERT_TRUE(drag(50, 60, 10, 20));  // bottom right to top left
    ASSERT_TRUE(drag(10, 70, 30, 5));   // bottom left to top right
  }
  EXPECT_EQ(store.GetTitleRect(), (Rect32{10, 5, 30, 70}));
  EXPECT_EQ(store.GetBackgroundRect(), (Rect32{10, 5, 30, 70}));
  EXPECT_EQ(store.GetTableBarRect(), (Rect32{10, 5, 30, 70}));
  for (unsigned n : {store.GetUnitCount(), store.GetHeadCount(), store.GetBarCount(), store.GetIdCardCount()})
    EXPECT_EQ(n, 2u);
  EXPECT_EQ(store.GetUnitRect(0), (Rect32{10, 20, 50, 60}));
  // Storing a table bar also sets the caller's flag.
  EXPECT_EQ(tableBar, 1);
  EXPECT_FALSE(editor.HasDragRectangle());

  // A press and release without movement stores nothing; no recognised sheet, nothing at all.
  editor.ChooseKind(road::kKindUnit);
  editor.Press(5, 5, true);
  EXPECT_FALSE(editor.Release(true, true));
  EXPECT_EQ(store.GetUnitCount(), 2u);
  // The last argument of Press, Move and Release says whether a sheet is recognised; with false
  // even a real movement leaves the unit count at 2.
  editor.Press(1, 1, false);
  editor.Move(9, 9, true, false);
  EXPECT_FALSE(editor.Release(true, false));
  EXPECT_EQ(store.GetUnitCount(), 2u);
}

TEST(RegionEditor, AFifthLocateMarkIsNotStoredYetCountsAsPlaced) {
  CHeadRegion store;
  int marks = 0, tableBar = 0;
  road::RegionEditor editor(store, marks, tableBar);
  editor.ChooseKind(road::kKindLocate);
  EXPECT_EQ(road::KindMessage(road::kKindLocate), "请标记四个定位孔中心点!");
  // Points are placed by the press alone, without a release. The fifth press still returns true
  // although the store stays at four points.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(editor.Press(10 * i, 10 * i, true));
  EXPECT_EQ(store.LocatePointCount(), 4u);
  EXPECT_EQ(marks, 1);
  editor.ChooseKind(road::kKindFill);
  editor.Press(7, 8, true);
  EXPECT_EQ(store.GetFillPointCount(), 1u);
}

TEST(RegionEditor, ClearsWriteTheirCountsAtOnceAndTheShiftNeedsAPositiveStep) {
  testkit::TempFolder dir("editor");
  const std::string ini = dir.File("regionrect.ini");
  // The file starts with a count of 5, so the 0 read after the clear can only come from Clear
  // itself; no separate save follows.
  platform::WritePrivateProfileString("pic", "unitCount", "5", ini);
  CHeadRegion store;
  store.width = 600;
  store.AddUnitRect({1, 2, 3, 4});
  store.AddHeadRect({10, 20, 30, 40});
  store.AddLocatePoint({100, 100});
  store.AddFillPoint({50, 50});
  store.AddFillFramePos({7, 7});
  int marks = 0, tableBar = 0;
  road::RegionEditor editor(store, marks, tableBar);
  // Zero, negative, non-numeric and empty steps are refused, and so is a number with trailing
  // characters such as 2x.
  for (const char* bad : {"0", "-3", "abc", "", "2x"})
    EXPECT_FALSE(editor.Shift(bad, road::ShiftDirection::kUp)) << bad;
  // Up subtracts the step from y: the head's 20 and 40 become 15 and 35, and the locate point's
  // 100 becomes 95.
  ASSERT_TRUE(editor.Shift("5", road::ShiftDirection::kUp));
  EXPECT_EQ(store.GetHeadRect(0), (Rect32{10, 15, 30, 35}));
  Point32 p;
  store.LocatePointAt(0, p);
  EXPECT_EQ(p, (Point32{100, 95}));
  store.GetFillFramePos(0, p);
  EXPECT_EQ(p, (Point32{7, 7}));  // frame positions stay
  ASSERT_TRUE(editor.Shift("2", road::ShiftDirection::kRight));
  EXPECT_EQ(store.GetHeadRect(0), (Rect32{12, 15, 32, 35}));

  editor.Clear(road::kKindUnit, ini);
  EXPECT_EQ(store.GetUnitCount(), 0u);
  // The default of -1 tells a missing key from a written 0.
  EXPECT_EQ(platform::GetPrivateProfileInt("pic", "unitCount", -1, ini), 0);
  // The table bar is a single rectangle, so its clear writes the flag showTableBar where the other
  // kinds write a count.
  editor.Clear(road::kKindTableBar, ini);
  EXPECT_EQ(platform::GetPrivateProfileInt("pic", "showTableBar", -1, ini), 0);
  editor.ClearAll(ini);
  EXPECT_EQ(store.GetHeadCount(), 0u);
  EXPECT_EQ(store.LocatePointCount(), 0u);
  // ClearAll empties the regions but keeps the sheet's measures.
  EXPECT_EQ(store.width, 600);
  EXPECT_EQ(platform::GetPrivateProfileInt("pic", "headCount", -1, ini), 0);
}
