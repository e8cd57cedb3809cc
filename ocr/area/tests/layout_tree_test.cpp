// The layout tree: its child array, placement checks, walks, editing, hit tests, table cells from
// grids (made here and by gridex on a drawn table) and the line model of text columns.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "area/layout_tree.h"
#include "platform/globalmem.h"
#include "rowsplit/records.h"
#include "testkit/TestSupport.h"

namespace {

using namespace area;

// A node that counts its deletions, to see that the tree deletes what it removes.
struct Counted : CRectRoot {
  Counted(int32_t l, int32_t t, int32_t r, int32_t b, int* deleted) : CRectRoot(l, t, r, b, 1), deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }
  int* deleted_;
};

TEST(LayoutTree, ChildArrayGrowsAndShrinksInStepsOfFive) {
  CRectRoot root(0, 0, 999, 999, 0);
  EXPECT_EQ(root.Capacity(), 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(root.AppendRegion(CBox(i, i, i + 10, i + 10), 1));
  EXPECT_EQ(root.Capacity(), 5);
  ASSERT_TRUE(root.AppendRegion(CBox(5, 5, 15, 15), 1));
  EXPECT_EQ(root.Capacity(), 10);
  EXPECT_EQ(root.CurrentIndex(), 5);  // the new child is current
  // Ten entries holding six: one removal leaves five children in five entries.
  ASSERT_TRUE(root.RemoveAt(2));
  EXPECT_EQ(root.ChildCount(), 5);
  EXPECT_EQ(root.Capacity(), 5);
  EXPECT_EQ(root.Child(2)->left, 3);
  // Five entries holding five, four, three, two: no shrinking below the children it holds.
  for (int n = 4; n >= 1; --n) {
    ASSERT_TRUE(root.RemoveAt(0));
    EXPECT_EQ(root.ChildCount(), n);
    EXPECT_EQ(root.Capacity(), 5);
  }
  ASSERT_TRUE(root.RemoveAt(0));
  EXPECT_EQ(root.ChildCount(), 0);
  EXPECT_EQ(root.Capacity(), 0);
  EXPECT_EQ(root.CurrentIndex(), -1);
  EXPECT_FALSE(root.RemoveAt(0));
}

TEST(LayoutTree, ArrayOfTenHoldingSevenKeepsRoomForTheRest) {
  CRectRoot root(0, 0, 99, 99, 0);
  for (int i = 0; i < 7; ++i) root.AppendRegion(CBox(i, 0, i + 1, 1), 1);
  ASSERT_EQ(root.Capacity(), 10);
  root.RemoveAt(6);
  EXPECT_EQ(root.ChildCount(), 6);
  EXPECT_EQ(root.Capacity(), 10);
  root.RemoveAt(0);
  EXPECT_EQ(root.Capacity(), 5);
  for (int i = 0; i < root.ChildCount(); ++i) EXPECT_EQ(root.Child(i)->left, i + 1);
}

TEST(LayoutTree, PlacementChecksAndChildKinds) {
  CImageBound root(0, 0, 99, 99);
  EXPECT_FALSE(root.AppendRegion(CBox(0, 0, 100, 99), 1));  // one pixel beyond the right edge
  EXPECT_FALSE(root.AppendRegion(CBox(-1, 0, 99, 99), 1));
  EXPECT_TRUE(root.AppendRegion(CBox(0, 0, 99, 99), 1));  // edges are inside
  EXPECT_EQ(root.ChildCount(), 1);

  struct Case {
    int32_t flags;
    bool made;
    bool column, graph, table;
  } cases[] = {{1, true, true, false, false},   {2, true, true, false, false},  {16, true, true, false, false},
               {4, true, false, true, false},   {8, true, false, false, true},  {32, false, false, false, false},
               {0, false, false, false, false}, {3, false, false, false, false}};
  for (const Case& c : cases) {
    std::unique_ptr<CRectRoot> node(root.CreateChild(CBox(1, 1, 9, 9), c.flags));
    EXPECT_EQ(node != nullptr, c.made) << c.flags;
    if (!node) continue;
    EXPECT_EQ(node->flags, c.flags);
    EXPECT_EQ(dynamic_cast<CColumn*>(node.get()) != nullptr, c.column) << c.flags;
    EXPECT_EQ(dynamic_cast<CGraph*>(node.get()) != nullptr, c.graph) << c.flags;
    EXPECT_EQ(dynamic_cast<CTable*>(node.get()) != nullptr, c.table) << c.flags;
  }
  // A table makes horizontal cells whatever it is asked for; a column takes no children.
  CTable table(0, 0, 50, 50);
  std::unique_ptr<CRectRoot> cell(table.CreateChild(CBox(1, 1, 5, 5), 8));
  EXPECT_EQ(cell->flags, kRegionHorizontal);
  CColumn column(0, 0, 50, 50, 1);
  CRectRoot inner(1, 1, 2, 2, 1);
  EXPECT_FALSE(column.Append(&inner));
  // InsertAt takes 0..count; count appends.
  auto* a = new CRectRoot(1, 1, 2, 2, 1);
  EXPECT_FALSE(root.InsertAt(a, 2));
  EXPECT_FALSE(root.InsertAt(a, -1));
  EXPECT_TRUE(root.InsertAt(a, 1));
  EXPECT_EQ(root.Child(1), a);
}

TEST(LayoutTree, WalkContinuesAfterRemovingTheChildUnderTheCursor) {
  CRectRoot root(0, 0, 99, 99, 0);
  for (int i = 0; i < 4; ++i) root.AppendRegion(CBox(i, 0, i, 0), 1);
  std::vector<int> seen;
  for (CRectRoot* c = root.FirstChild(); c; c = root.NextChild()) {
    seen.push_back(c->left);
    if (c->left == 1) {
      ASSERT_TRUE(root.RemoveCurrent());
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(root.ChildCount(), 3);
  // Removing the current last child makes the one before it current; removing one before the
  // current child keeps the same child current.
  ASSERT_TRUE(root.SelectChild(2));
  root.RemoveAt(2);
  EXPECT_EQ(root.CurrentIndex(), 1);
  EXPECT_EQ(root.Child(1)->left, 2);
  root.RemoveAt(0);
  EXPECT_EQ(root.CurrentIndex(), 0);
  EXPECT_EQ(root.CurrentChild()->left, 2);
  EXPECT_FALSE(root.SelectChild(1));
}

TEST(LayoutTree, RemovedAndReplacedChildrenAreDeleted) {
  int deleted = 0;
  {
    CImageBound root(0, 0, 99, 99);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(root.Append(new Counted(i, i, 10, 10, &deleted)));
    root.RemoveAt(1);
    EXPECT_EQ(deleted, 1);
    CRectRoot* first = root.Child(0);
    EXPECT_EQ(root.ReplaceChild(first, kRegionTable), 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_NE(dynamic_cast<CTable*>(root.Child(0)), nullptr);
    EXPECT_EQ(root.Child(0)->right, 10);
    EXPECT_EQ(root.ReplaceChild(first, 1), -1);
    EXPECT_EQ(root.ReplaceChild(root.Child(1), 32), 0);  // no node of flags 32
  }
  EXPECT_EQ(deleted, 3);
}

TEST(LayoutTree, MoveAfterAndCurrentChild) {
  CRectRoot root(0, 0, 99, 99, 0);
  for (int i = 0; i < 4; ++i) root.AppendRegion(CBox(i, 0, i, 0), 1);
  CRectRoot *a = root.Child(0), *c = root.Child(2), *d = root.Child(3);
  root.SelectChild(0);
  ASSERT_TRUE(root.MoveAfter(a, c));  // b c a d
  EXPECT_EQ(root.Child(2), a);
  EXPECT_TRUE(root.IsCurrent(a));
  ASSERT_TRUE(root.MoveAfter(d, root.Child(0)));  // b d c a
  EXPECT_EQ(root.Child(1), d);
  EXPECT_EQ(root.Child(3), a);
  EXPECT_TRUE(root.IsCurrent(a));
  EXPECT_FALSE(root.MoveAfter(a, a));
  CRectRoot stranger(0, 0, 1, 1, 1);
  EXPECT_FALSE(root.MoveAfter(&stranger, a));
}

TEST(LayoutTree, EdgeCodes) {
  CImageBound root(0, 0, 199, 199);
  root.AppendRegion(CBox(50, 50, 150, 100), 1);
  struct Case {
    int32_t x, y, t;
    int code;
  } cases[] = {
      {50, 48, 3, 9},     // two pixels above the region's top-left corner
      {150, 100, 3, 6},   // its bottom-right corner
      {100, 52, 3, 1},    // its top edge
      {47, 75, 3, 0},     // three pixels off the left edge: outside the tolerance
      {48, 75, 3, 8},     //
      {100, 75, 3, 0},    // inside, away from the edges
      {0, 0, 3, 9},       // the root's own corner
      {100, 197, 3, 4},   // the root's bottom edge
      {154, 49, 3, 0},    // beyond both ends of the region's edges
  };
  for (const Case& c : cases) EXPECT_EQ(root.HitEdge(c.x, c.y, c.t), c.code) << c.x << "," << c.y;
}

TEST(LayoutTree, HitSelectReportsNodeAndParentAndMovesTheSelection) {
  CImageBound root(0, 0, 299, 299);
  root.AppendRegion(CBox(10, 10, 100, 100), 1);
  root.AppendRegion(CBox(150, 150, 290, 290), 8);
  auto* table = static_cast<CTable*>(root.Child(1));
  GridCell cell{};
  cell.textFlag = 1, cell.firstColumnLine = 0, cell.endColumnLine = 1;
  cell.left = 2, cell.top = 2, cell.right = 60, cell.bottom = 130;
  GridCell second = cell;
  second.firstColumnLine = 1, second.endColumnLine = 2, second.left = 70, second.right = 130;
  ASSERT_EQ(table->AdoptGrid(NewGridTable({{cell, second}}, 2)), 1);
  ASSERT_EQ(table->ChildCount(), 2);

  CRectRoot *hit = nullptr, *parent = nullptr;
  EXPECT_EQ(root.HitSelect(250, 220, &hit, &parent, 3), kHitInside);  // inside the second cell
  EXPECT_EQ(hit, table->Child(1));
  EXPECT_EQ(parent, table);
  EXPECT_EQ(root.CurrentIndex(), 1);
  EXPECT_EQ(table->CurrentIndex(), 1);

  EXPECT_EQ(root.HitSelect(10, 50, &hit, &parent, 3), kEdgeLeft);  // the text region's left edge
  EXPECT_EQ(hit, root.Child(0));
  EXPECT_EQ(parent, &root);
  EXPECT_EQ(root.CurrentIndex(), 0);
  EXPECT_EQ(table->CurrentIndex(), -1);  // the table was not hit

  EXPECT_EQ(root.HitSelect(120, 20, &hit, &parent, 3), kHitInside);  // the page itself
  EXPECT_EQ(hit, &root);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(root.CurrentIndex(), -1);
  EXPECT_EQ(root.HitSelect(400, 20, &hit, &parent, 3), 0);
  EXPECT_EQ(hit, nullptr);
}

TEST(LayoutTree, OffsetEraseClipResizeAndMove) {
  CImageBound root(0, 0, 999, 999);
  root.AppendRegion(CBox(10, 10, 50, 50), 1);
  root.AppendRegion(CBox(100, 100, 400, 400), 8);
  root.AppendRegion(CBox(600, 600, 900, 900), 4);
  auto* table = static_cast<CTable*>(root.Child(1));
  GridCell a{}, b{};
  a.textFlag = b.textFlag = 1, b.firstColumnLine = 1;
  a.left = 0, a.top = 0, a.right = 100, a.bottom = 300;
  b.left = 120, b.top = 0, b.right = 300, b.bottom = 300;
  ASSERT_EQ(table->AdoptGrid(NewGridTable({{a, b}}, 2)), 1);

  root.Offset(5, 7);
  EXPECT_EQ(root.left, 5);
  EXPECT_EQ(root.Child(0)->top, 17);
  EXPECT_EQ(table->Child(1)->left, 225);

  // Erasing takes the regions inside and, within the table it overlaps, the cells inside.
  root.EraseInside(CBox(0, 0, 210, 420));
  ASSERT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.Child(0), table);
  ASSERT_EQ(table->ChildCount(), 1);
  EXPECT_EQ(table->Child(0)->left, 225);

  // A child may take a new rectangle only inside its parent.
  CRectRoot* graph = root.Child(1);
  EXPECT_FALSE(root.MoveChild(graph, CBox(600, 600, 1010, 900)));
  EXPECT_TRUE(root.MoveChild(graph, CBox(700, 700, 950, 950)));
  EXPECT_EQ(graph->right, 950);

  // The page shrinks inside its bound: the graphics region is clipped, the table gone outside.
  EXPECT_FALSE(root.Resize(CBox(0, 0, 2000, 800), CBox(0, 0, 1000, 1000)));
  EXPECT_TRUE(root.Resize(CBox(500, 500, 800, 800), CBox(0, 0, 1000, 1000)));
  ASSERT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(root.Child(0)->left, 700);
  EXPECT_EQ(root.Child(0)->right, 800);
  EXPECT_EQ(root.Child(0)->bottom, 800);
  CRectRoot plain(0, 0, 10, 10, 1);
  EXPECT_FALSE(plain.Resize(CBox(0, 0, 5, 5), CBox(0, 0, 10, 10)));
  EXPECT_FALSE(plain.Overlaps(CBox(0, 0, 5, 5)));
}

TEST(LayoutTree, CellsFollowTheirGridDownwardAndCountEveryRecord) {
  // Three rows: a cell over column 0 spanning all rows, column 1 with a cell per row, and the
  // middle row continuing a cell of column 2 (the last row holds only continuing records).
  auto rec = [](int32_t col, int32_t row, int32_t flag, int32_t l, int32_t t, int32_t r, int32_t b) {
    GridCell c{};
    c.firstColumnLine = col, c.endColumnLine = col + 1, c.firstRowLine = row, c.endRowLine = row + 1;
    c.textFlag = flag, c.left = l, c.top = t, c.right = r, c.bottom = b;
    return c;
  };
  CTable table(100, 200, 399, 499);
  const std::vector<std::vector<GridCell>> rows = {
      {rec(0, 0, 1, 2, 2, 98, 98), rec(1, 0, 1, 102, 2, 198, 98), rec(2, 0, 1, 202, 2, 320, 98)},
      {rec(0, 1, 0, 2, 102, 98, 198), rec(1, 1, 1, 102, 102, 198, 198), rec(2, 1, 0, 202, 102, 320, 198)},
      {rec(0, 2, 0, 2, 202, 98, 298)},
  };
  ASSERT_EQ(table.AdoptGrid(NewGridTable(rows, 3)), 1);
  EXPECT_TRUE(table.OwnsGrid());
  EXPECT_EQ(table.cellCount, 7);
  ASSERT_EQ(table.ChildCount(), 4);
  const CRectRoot* spanning = table.Child(0);
  EXPECT_EQ(spanning->top, 202);
  EXPECT_EQ(spanning->bottom, 498);  // the bottom of the third row
  EXPECT_EQ(table.Child(1)->bottom, 298);
  EXPECT_EQ(table.Child(2)->left, 302);
  EXPECT_EQ(table.Child(2)->right, 399);  // clipped to the table
  EXPECT_EQ(table.Child(2)->bottom, 398);
  EXPECT_EQ(table.Child(3)->top, 302);
  EXPECT_EQ(CountTextCells(table.Grid()), 4);

  // A new rectangle makes a fresh table: no grid, no cells.
  table.SetRect(0, 0, 50, 50);
  EXPECT_EQ(table.Grid(), nullptr);
  EXPECT_EQ(table.ChildCount(), 0);
  EXPECT_EQ(table.cellCount, 0);
}

// A white 1-bit plane with rules drawn two pixels thick.
struct Plane {
  int32_t width, height;
  std::vector<uint8_t> bits;
  Plane(int32_t w, int32_t h) : width(w), height(h), bits(size_t((w + 7) / 8) * size_t(h), 0) {}
  void Set(int32_t x, int32_t y) { bits[size_t(y) * size_t((width + 7) / 8) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); }
  void Fill(int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x) Set(x, y);
  }
  // Attaches a copy to `page`, which frees it.
  void AttachTo(CPageImage& page) const {
    HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable, bits.size());
    std::memcpy(platform::GlobalLock(h), bits.data(), bits.size());
    platform::GlobalUnlock(h);
    page.AttachPlane(h, width, height);
  }
};

std::vector<uint8_t> PlaneBytes(const CPageImage& page) {
  LockedBlock b(page.plane);
  return std::vector<uint8_t>(b.get(), b.get() + page.PlaneBytes());
}

TEST(LayoutTree, TableGridsFromDrawnRulesAndTheirRebuildOnACopy) {
  Plane plane(400, 300);
  for (int32_t x : {20, 200, 380}) plane.Fill(x, 20, x + 1, 281);
  for (int32_t y : {20, 150, 280}) plane.Fill(20, y, 381, y + 1);
  plane.Fill(60, 60, 90, 90);  // ink inside the first cell
  CPageImage page;
  plane.AttachTo(page);
  const GridLibrary lib{GridExtract, GridFree};

  CImageBound root(0, 0, 399, 299);
  ASSERT_TRUE(root.AppendRegion(CBox(10, 10, 390, 290), 8));
  ASSERT_TRUE(root.AppendRegion(CBox(0, 0, 5, 5), 1));
  const std::vector<uint8_t> before = PlaneBytes(page);
  EXPECT_EQ(RebuildTableGrids(root, page, lib), 1);
  EXPECT_EQ(PlaneBytes(page), before);  // the rules stay on the page
  auto* table = static_cast<CTable*>(root.Child(0));
  ASSERT_NE(table->Grid(), nullptr);
  EXPECT_FALSE(table->OwnsGrid());
  ASSERT_EQ(table->ChildCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(table->Contains(*table->Child(i)));
  EXPECT_LT(table->Child(0)->left, 60);
  EXPECT_GT(table->Child(0)->right, 90);
  EXPECT_LT(table->Child(0)->bottom, table->Child(2)->top);

  // Building on the page itself clears the rules from it and keeps the cell's ink.
  ASSERT_EQ(table->BuildGrid(&page, lib), 1);
  const std::vector<uint8_t> after = PlaneBytes(page);
  EXPECT_NE(after, before);
  const size_t row = (400 + 7) / 8;
  EXPECT_EQ(after[size_t(100) * row + 200 / 8], 0);  // the middle vertical rule is gone
  EXPECT_NE(after[size_t(70) * row + 70 / 8], 0);    // the ink in the cell stays

  // A table on a blank page gets no grid.
  Plane blank(400, 300);
  CPageImage blankPage;
  blank.AttachTo(blankPage);
  CTable empty(10, 10, 390, 290);
  EXPECT_EQ(empty.BuildGrid(&blankPage, lib), 0);
  EXPECT_EQ(empty.Grid(), nullptr);
}

// --- the line model

INDEXCHAIN Node(int lineNo, int lineTop, int lineHeight, int left, int top, int w, int h, int spaces = 0) {
  INDEXCHAIN n{};
  n.lineNo = uint8_t(lineNo), n.lineTop = uint16_t(lineTop), n.lineHeight = uint16_t(lineHeight);
  n.left = uint16_t(left), n.top = uint16_t(top), n.width = uint16_t(w), n.height = uint16_t(h);
  n.spaces = spaces;
  return n;
}

// A column of two lines at 100..129 and 200..229, each with boxes 20 wide every 30 pixels
// (the second word of the first line after a space).
struct Lines {
  CColumn column{50, 90, 450, 250, kRegionHorizontal};
  std::vector<INDEXCHAIN> nodes;
  Lines() {
    for (int i = 0; i < 4; ++i) nodes.push_back(Node(0, 100, 30, 60 + 30 * i, 102, 20, 25, i == 2 ? 1 : 0));
    for (int i = 0; i < 3; ++i) nodes.push_back(Node(1, 200, 30, 60 + 30 * i, 202, 20, 25));
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    column.BuildLines(nodes.data());
  }
  const LineRecord& Line(int i) const { return column.Lines()[size_t(i)]; }
};

TEST(LayoutTreeLines, ChainBecomesLinesGroupsAndBoxes) {
  Lines m;
  EXPECT_EQ(m.column.lineCount, 2);
  EXPECT_TRUE(m.column.hasLines);
  const LineRecord& first = m.Line(0);
  EXPECT_EQ(first.rect.left, 50);
  EXPECT_EQ(first.rect.right, 450);
  EXPECT_EQ(first.rect.top, 100);
  EXPECT_EQ(first.rect.bottom, 129);
  ASSERT_EQ(first.boxes.size(), 4u);
  EXPECT_EQ(first.boxes[1].left, 90);
  EXPECT_EQ(first.boxes[1].right, 109);
  EXPECT_EQ(first.boxes[1].state, 1);
  ASSERT_EQ(first.groups.size(), 2u);
  EXPECT_EQ(first.groups[1].first, 2);
  EXPECT_EQ(first.groups[1].count, 2);
  EXPECT_EQ(first.wordA, 32);

  // A vertical column takes the line top as the line's right edge and spans its height.
  CColumn vertical(10, 10, 200, 400, kRegionVertical);
  INDEXCHAIN v = Node(0, 150, 40, 111, 20, 40, 30);
  vertical.BuildLines(&v);
  const CBox& r = vertical.Lines()[0].rect;
  EXPECT_EQ(r.left, 111);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 400);
  vertical.Clear();
  EXPECT_EQ(vertical.lineCount, 0);
  EXPECT_TRUE(vertical.Lines().empty());
}

TEST(LayoutTreeLines, AddedBoxesJoinMergeOrOpenLines) {
  Lines m;
  // Too narrow (7 pixels once clipped to the column) or too low.
  EXPECT_FALSE(m.column.AddBox(CBox(444, 100, 470, 120)));
  EXPECT_FALSE(m.column.AddBox(CBox(300, 100, 320, 106)));
  // Overlapping the first line and its second box: merged into one edited box.
  ASSERT_TRUE(m.column.AddBox(CBox(100, 95, 115, 120)));
  ASSERT_EQ(m.Line(0).boxes.size(), 4u);
  const CharBox& merged = m.Line(0).boxes[1];
  EXPECT_EQ(merged.left, 90);
  EXPECT_EQ(merged.right, 115);
  EXPECT_EQ(merged.bottom, 126);
  EXPECT_EQ(merged.state, 129);
  EXPECT_EQ(m.Line(0).rect.top, 95);  // the line grows to hold it
  EXPECT_EQ(m.column.SelectedLine(), 0);
  EXPECT_EQ(m.column.SelectedBox(), 1);
  // Between the lines: a new line before the first line below it.
  ASSERT_TRUE(m.column.AddBox(CBox(300, 150, 320, 170)));
  EXPECT_EQ(m.column.lineCount, 3);
  EXPECT_EQ(m.Line(1).rect.top, 150);
  EXPECT_EQ(m.Line(2).rect.top, 200);
  EXPECT_EQ(m.Line(1).boxes.capacity(), 300u);
  // At the end of a line: sorted by its left edge and in the last group.
  ASSERT_TRUE(m.column.AddBox(CBox(300, 205, 320, 225)));
  EXPECT_EQ(m.Line(2).boxes.back().left, 300);
  EXPECT_EQ(m.Line(2).groups.back().count, 4);
}

TEST(LayoutTreeLines, FindSetStretchAndDeleteTheSelectedBox) {
  Lines m;
  // Lines are widened by the tolerance and a tenth of their height (3 + 3 here).
  EXPECT_TRUE(m.column.FindBox(95, 94, 3));
  EXPECT_EQ(m.column.SelectedBox(), 1);
  EXPECT_EQ(m.column.SelectedGroup(), 0);
  EXPECT_FALSE(m.column.FindBox(95, 93, 3));
  EXPECT_EQ(m.column.SelectedBox(), -1);
  EXPECT_FALSE(m.column.FindBox(115, 110, 3));  // between two boxes

  ASSERT_TRUE(m.column.FindBox(155, 110, 0));  // the fourth box, in the second word
  EXPECT_EQ(m.column.SelectedBox(), 3);
  EXPECT_EQ(m.column.SelectedGroup(), 1);
  EXPECT_FALSE(m.column.SetSelectedBox(CBox(150, 100, 156, 120)));  // 7 pixels wide
  ASSERT_TRUE(m.column.SetSelectedBox(CBox(125, 100, 165, 125)));   // reaches into the third box
  ASSERT_EQ(m.Line(0).boxes.size(), 3u);
  CBox r;
  ASSERT_TRUE(m.column.SelectedBoxRect(&r));
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right, 165);
  EXPECT_EQ(m.column.SelectedBox(), 2);

  // Stretching to the left swallows the box it meets.
  ASSERT_TRUE(m.column.StretchSelectedBox(100));
  ASSERT_EQ(m.Line(0).boxes.size(), 2u);
  ASSERT_TRUE(m.column.SelectedBoxRect(&r));
  EXPECT_EQ(r.left, 90);
  EXPECT_EQ(r.right, 165);
  EXPECT_EQ(m.Line(0).boxes[1].state, 129);
  int grouped = 0;
  for (const BoxGroup& g : m.Line(0).groups) grouped += g.count;
  EXPECT_EQ(grouped, 2);

  ASSERT_TRUE(m.column.DeleteSelectedBox());
  EXPECT_EQ(m.Line(0).boxes.size(), 1u);
  EXPECT_FALSE(m.column.DeleteSelectedBox());
  EXPECT_FALSE(m.column.SelectedBoxRect(&r));
}

TEST(LayoutTreeLines, SplitTrimsBothPartsToTheirInk) {
  Plane plane(500, 300);
  plane.Fill(62, 105, 68, 120);  // two strokes inside the first box (60..79)
  plane.Fill(73, 110, 78, 126);
  CPageImage page;
  plane.AttachTo(page);
  Lines m;
  ASSERT_TRUE(m.column.FindBox(65, 110, 0));
  EXPECT_FALSE(m.column.SplitSelectedBox(67, page));  // left part 7 pixels wide
  EXPECT_FALSE(m.column.SplitSelectedBox(74, page));  // right part 6 pixels wide
  // A wide box of the first line, split at 71.
  ASSERT_TRUE(m.column.SetSelectedBox(CBox(60, 102, 79, 128)));
  ASSERT_TRUE(m.column.SplitSelectedBox(71, page));
  ASSERT_EQ(m.Line(0).boxes.size(), 5u);
  const CharBox& a = m.Line(0).boxes[0];
  const CharBox& b = m.Line(0).boxes[1];
  EXPECT_EQ(a.left, 62);
  EXPECT_EQ(a.right, 68);
  EXPECT_EQ(a.top, 105);
  EXPECT_EQ(a.bottom, 120);
  EXPECT_EQ(b.left, 73);
  EXPECT_EQ(b.right, 78);
  EXPECT_EQ(b.bottom, 126);
  EXPECT_EQ(m.Line(0).groups[0].count, 3);

  // A line holding 299 boxes is not split further.
  CColumn wide(0, 0, 20000, 100, kRegionHorizontal);
  std::vector<ChainBox> boxes;
  for (int i = 0; i < 299; ++i) boxes.push_back({0, 50, 0, 20 * i, 10, 18, 30, 0, 0});
  wide.BuildLinesFromBoxes(boxes);
  ASSERT_TRUE(wide.FindBox(5, 20, 0));
  EXPECT_FALSE(wide.SplitSelectedBox(9, page));
}

TEST(LayoutTreeLines, NarrowBoxesJoinTheNeighbourOnTheSideOfTheSmallerGap) {
  CColumn column(0, 0, 400, 100, kRegionHorizontal);
  // Widths 20, 4, 20, 20, 4: mean 13; the narrow boxes are below 6.5.
  column.BuildLinesFromBoxes({{10, 40, 0, 10, 12, 20, 30, 0, 0},
                              {10, 40, 0, 33, 12, 4, 30, 0, 0},    // gap 3 to the left, 7 to the right
                              {10, 40, 0, 44, 12, 20, 30, 0, 0},
                              {10, 40, 0, 70, 12, 20, 30, 0, 0},
                              {10, 40, 0, 100, 12, 4, 30, 0, 0}});  // last: only a left neighbour
  EXPECT_EQ(column.MergeNarrowBoxes(), 2);
  const LineRecord& line = column.Lines()[0];
  ASSERT_EQ(line.boxes.size(), 3u);
  EXPECT_EQ(line.boxes[0].right, 36);
  EXPECT_EQ(line.boxes[1].left, 44);
  EXPECT_EQ(line.boxes[2].right, 103);
  EXPECT_EQ(line.groups[0].count, 3);
}

TEST(LayoutTreeLines, LineModelsOfColumnsAndCellsWrittenToTheirFiles) {
  CImageBound root(0, 0, 999, 999);
  root.AppendRegion(CBox(0, 0, 400, 100), kRegionHorizontal);
  root.AppendRegion(CBox(0, 200, 400, 400), kRegionTable);
  auto* column = static_cast<CColumn*>(root.Child(0));
  column->BuildLinesFromBoxes({{10, 40, 0, 10, 12, 20, 30, 0, 'H'}, {10, 40, 0, 40, 12, 20, 30, 1, 'H'},
                               {60, 30, 1, 10, 62, 20, 25, 0, 'F'}});
  auto* table = static_cast<CTable*>(root.Child(1));
  GridCell a{}, b{};
  a.textFlag = b.textFlag = 1, b.firstColumnLine = 1;
  a.right = 190, a.bottom = 190, b.left = 210, b.right = 390, b.bottom = 190;
  ASSERT_EQ(table->AdoptGrid(NewGridTable({{a, b}}, 2)), 1);
  static_cast<CColumn*>(table->Child(1))->AddBox(CBox(220, 210, 250, 250));

  testkit::TempFolder dir("line-models");
  ASSERT_EQ(WriteLineModels(root, dir.Path()), 1);
  auto read = [&](const char* name) {
    std::ifstream f(dir.File(name), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(f), {});
    std::vector<int32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
  };
  const std::vector<int32_t> idx = read("000.IDX"), dat = read("000.DAT");
  ASSERT_EQ(idx.size(), 1u + 3 * 7);
  EXPECT_EQ(idx[0], 3);
  EXPECT_EQ(idx[5], kRegionHorizontal);
  EXPECT_EQ(idx[6], 2);  // two lines
  EXPECT_EQ(idx[7], 0);
  EXPECT_EQ(idx[1 + 7 + 5], 0);  // the first cell has no lines
  EXPECT_EQ(idx[1 + 7 + 6], idx[1 + 14 + 6]);
  EXPECT_EQ(idx[1 + 14 + 5], 1);
  // The first column: a line of two boxes in two groups, a line of one box.
  const size_t first = 6 + 2 * 5 + 2 * 4, second = 6 + 5 + 4, cell = 6 + 5 + 4;
  ASSERT_EQ(dat.size(), first + second + cell);
  EXPECT_EQ(dat[4], 2);
  EXPECT_EQ(dat[5], 2);
  EXPECT_EQ(dat[6], 10);
  EXPECT_EQ(dat[10], 1 | 'H' << 8);
  EXPECT_EQ(dat[6 + 10 + 4], 1);  // the second group starts at box 1
  EXPECT_EQ(size_t(idx[1 + 14 + 6]), (first + second) * 4);
  EXPECT_EQ(dat[first + second + 6], 220);
  EXPECT_EQ(dat[first + second + 10] & 0xFF, 129);  // an edited box
  EXPECT_EQ(WriteLineModels(root, dir.File("missing/folder")), 0);
}

}  // namespace
