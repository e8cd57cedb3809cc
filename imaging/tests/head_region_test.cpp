// The card template region store.
#include "imaging/head_region.h"

#include <gtest/gtest.h>

namespace {

// The four sides differ from each other and from one index to the next, so a swapped side or an
// entry in the wrong slot shows up. Even R(0) = {0, 1, 2, 3} is distinct from the zero rectangle
// that stands for "no entry".
Rect32 R(int i) { return {i, i + 1, i + 2, i + 3}; }

TEST(HeadRegion, GrowableListsKeepEveryEntry) {
  // Member pointers let one test body run over four lists that share the same five operations.
  struct List {
    const char* name;
    void (CHeadRegion::*add)(Rect32);
    Rect32 (CHeadRegion::*get)(unsigned) const;
    unsigned (CHeadRegion::*count)() const;
    int (CHeadRegion::*capacity)() const;
    void (CHeadRegion::*clear)();
  } lists[] = {
      {"units", &CHeadRegion::AddUnitRect, &CHeadRegion::GetUnitRect, &CHeadRegion::GetUnitCount,
       &CHeadRegion::UnitCapacity, &CHeadRegion::ClearUnitRects},
      {"heads", &CHeadRegion::AddHeadRect, &CHeadRegion::GetHeadRect, &CHeadRegion::GetHeadCount,
       &CHeadRegion::HeadCapacity, &CHeadRegion::ClearHeadRects},
      {"bars", &CHeadRegion::AddBarRect, &CHeadRegion::GetBarRect, &CHeadRegion::GetBarCount,
       &CHeadRegion::BarCapacity, &CHeadRegion::ClearBarRects},
      {"id cards", &CHeadRegion::AddIdCardRect, &CHeadRegion::GetIdCardRect,
       &CHeadRegion::GetIdCardCount, &CHeadRegion::IdCardCapacity, &CHeadRegion::ClearIdCardRects},
  };
  for (const List& l : lists) {
    CHeadRegion store;
    EXPECT_EQ((store.*l.get)(0), Rect32{}) << l.name << ": empty list";
    EXPECT_EQ((store.*l.capacity)(), 10) << l.name;
    // Capacity grows by ten only when an append finds the list full: the tenth entry (i = 9) still
    // leaves 10, the eleventh (i = 10) makes it 20, and the 25th ends at 30. The earlier entries
    // must survive both moves, which the reads below check.
    for (int i = 0; i < 25; ++i) {
      (store.*l.add)(R(i));
      EXPECT_EQ((store.*l.capacity)(), (i / 10 + 1) * 10) << l.name << " after " << i + 1;
    }
    ASSERT_EQ((store.*l.count)(), 25u) << l.name;
    for (unsigned i = 0; i < 25; ++i) EXPECT_EQ((store.*l.get)(i), R(int(i))) << l.name << " " << i;
    EXPECT_EQ((store.*l.get)(25), Rect32{}) << l.name << ": index at the count";
    (store.*l.clear)();
    EXPECT_EQ((store.*l.count)(), 0u);
    // The bound is the count and not the allocation: 30 slots still exist here, yet index 0 reads
    // as empty.
    EXPECT_EQ((store.*l.get)(0), Rect32{});
    EXPECT_EQ((store.*l.capacity)(), 30) << l.name << ": a clear keeps the allocation";
  }
}

TEST(HeadRegion, FixedListsDropAppendsBeyondTheirCapacity) {
  CHeadRegion store;
  // Four slots and five appends: the fifth point {5, 6} is dropped without replacing an older one,
  // so index 3 still holds {4, 5}.
  for (int i = 0; i < 5; ++i) {
    store.AddLocatePoint({i + 1, i + 2});
    store.AddLocateValue(i == 0 ? -1 : 2);
  }
  EXPECT_EQ(store.LocatePointCount(), 4u);
  // A non-zero start shows that a read past the end writes zeros into p instead of leaving it as
  // it was.
  Point32 p{7, 7};
  store.LocatePointAt(4, p);
  EXPECT_EQ(p, Point32{});
  store.LocatePointAt(3, p);
  EXPECT_EQ(p, (Point32{4, 5}));
  // A stored -1 comes back as -1, while an index past the end gives 0, so 0 alone does not tell a
  // stored zero from a missing entry.
  EXPECT_EQ(store.LocateValueAt(0), -1);
  EXPECT_EQ(store.LocateValueAt(4), 0);

  // Here 20 slots meet 21 appends. The last entry kept is i = 19, which gives {19, 119}, value 19
  // % 2 = 1 and frame position {1019, 2019}.
  for (int i = 0; i < 21; ++i) {
    store.AddFillPoint({i, 100 + i});
    store.AddFillValue(i % 2);
    store.AddFillFramePos({1000 + i, 2000 + i});
  }
  EXPECT_EQ(store.GetFillPointCount(), 20u);
  store.GetFillPoint(20, p);
  EXPECT_EQ(p, Point32{});
  store.GetFillPoint(19, p);
  EXPECT_EQ(p, (Point32{19, 119}));
  EXPECT_EQ(store.GetFillValue(19), 1);
  EXPECT_EQ(store.GetFillValue(20), 0);
  store.GetFillFramePos(20, p);
  EXPECT_EQ(p, Point32{});
  store.GetFillFramePos(19, p);
  EXPECT_EQ(p, (Point32{1019, 2019}));

  // Points and their values clear together; the frame positions separately.
  store.ClearLocatePoints();
  EXPECT_EQ(store.LocatePointCount(), 0u);
  EXPECT_EQ(store.LocateValueAt(0), 0);
  store.ClearFillFramePos();
  store.GetFillFramePos(0, p);
  EXPECT_EQ(p, Point32{});
  // Clearing the frame positions must not touch the fill points, although both were filled in
  // step.
  EXPECT_EQ(store.GetFillPointCount(), 20u);
  store.ClearFillPoints();
  EXPECT_EQ(store.GetFillPointCount(), 0u);
  EXPECT_EQ(store.GetFillValue(0), 0);
}

TEST(HeadRegion, ShiftsMoveEverythingButTheFramePositions) {
  CHeadRegion store;
  store.SetTitleRect({10, 20, 30, 40});
  store.SetTableBarRect({1, 2, 3, 4});
  store.SetBackgroundRect({5, 6, 7, 8});
  store.AddUnitRect({100, 200, 300, 400});
  store.AddHeadRect({11, 12, 13, 14});
  store.AddBarRect({21, 22, 23, 24});
  store.AddIdCardRect({31, 32, 33, 34});
  store.AddLocatePoint({50, 60});
  store.AddFillPoint({70, 80});
  store.AddFillFramePos({90, 95});

  // ShiftUp subtracts from both y values and ShiftLeft from both x values, so the title {10, 20,
  // 30, 40} becomes {10 - 3, 20 + 5, 30 - 3, 40 + 5} = {7, 25, 27, 45}. Sizes never change.
  store.ShiftUp(-5);  // five pixels down
  store.ShiftLeft(3);
  EXPECT_EQ(store.GetTitleRect(), (Rect32{7, 25, 27, 45}));
  // Shifts do not clamp at the sheet's edge: 1 - 3 gives a left side of -2.
  EXPECT_EQ(store.GetTableBarRect(), (Rect32{-2, 7, 0, 9}));
  EXPECT_EQ(store.GetBackgroundRect(), (Rect32{2, 11, 4, 13}));
  EXPECT_EQ(store.GetUnitRect(0), (Rect32{97, 205, 297, 405}));
  EXPECT_EQ(store.GetHeadRect(0), (Rect32{8, 17, 10, 19}));
  EXPECT_EQ(store.GetBarRect(0), (Rect32{18, 27, 20, 29}));
  EXPECT_EQ(store.GetIdCardRect(0), (Rect32{28, 37, 30, 39}));
  Point32 p;
  store.LocatePointAt(0, p);
  EXPECT_EQ(p, (Point32{47, 65}));
  store.GetFillPoint(0, p);
  EXPECT_EQ(p, (Point32{67, 85}));
  store.GetFillFramePos(0, p);
  EXPECT_EQ(p, (Point32{90, 95}));
}

TEST(HeadRegion, ClearAllKeepsSizeAngleAndFillParameters) {
  CHeadRegion store;
  store.width = 2480;
  store.height = 3508;
  store.angle = -0.75;
  store.squarewidth = 24;
  store.greyoffset = 40;
  store.SetTitleRect({1, 2, 3, 4});
  // Twelve entries force one growth from 10 to 20, so the capacity check at the end shows that
  // ClearAll keeps the allocation too.
  for (int i = 0; i < 12; ++i) store.AddUnitRect(R(i));
  store.AddIdCardRect(R(1));
  store.AddLocatePoint({1, 1});
  store.AddLocateValue(1);
  store.AddFillPoint({2, 2});
  store.AddFillValue(1);
  store.AddFillFramePos({3, 3});
  store.ClearAll();
  EXPECT_EQ(store.GetTitleRect(), Rect32{});
  // The counts are unsigned, so they cannot cancel out: a zero sum means that each of the six
  // lists is empty.
  EXPECT_EQ(store.GetUnitCount() + store.GetHeadCount() + store.GetBarCount() +
                store.GetIdCardCount() + store.LocatePointCount() + store.GetFillPointCount(),
            0u);
  EXPECT_EQ(store.LocateValueAt(0), 0);
  EXPECT_EQ(store.GetFillValue(0), 0);
  Point32 p{9, 9};
  store.GetFillFramePos(0, p);
  EXPECT_EQ(p, Point32{});
  EXPECT_EQ(store.width, 2480);
  EXPECT_EQ(store.height, 3508);
  // -0.75 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(store.angle, -0.75);
  EXPECT_EQ(store.squarewidth, 24);
  EXPECT_EQ(store.greyoffset, 40);
  EXPECT_EQ(store.UnitCapacity(), 20);
}

}  // namespace
