// layout_tree.h - the layout tree of one page: the root, its regions and the cells of tables.
//
// Index
//   CBox             a rectangle (left, top, right, bottom, inclusive) and its tests
//   CRectRoot        a node with children and region type flags
//     children       Append, InsertAt, RemoveAt, RemoveCurrent, MoveAfter, ReplaceChild
//     walk           FirstChild, NextChild, SelectChild, IsCurrent
//     editing        Offset, EraseInside, MoveChild, ClipChildren, Resize
//     hit tests      HitEdge, HitSelect (edge codes 1 top, 2 right, 4 bottom, 8 left, 255 inside)
//   CColumn          a text region (horizontal, vertical, Latin) or a table cell, with its line
//                    count and its line model (lines of character boxes)
//   CGraph           a graphics region
//   CTable           a table region with the grid of its rules and its cells
//   CImageBound      the page root, with the optional colour-frame rectangle
//   GridLibrary      where tables take their grids from (gridex.dll)
//   NewGridTable, DeleteGridTable, CountTextCells, RebuildTableGrids
//   WriteLineModels  the line models of a page's columns and cells as 000.IDX and 000.DAT
//
// Notes
//  1. Nodes own their children. Append and InsertAt refuse a child that does not lie inside the
//     parent (all four sides compared inclusively) and delete nothing: the caller keeps the
//     refused node (AppendRegion deletes it). A table's cells are inserted without the check.
//  2. The child array gets room for 5 children on the first insertion and grows by 5 whenever
//     it is full; removing the only child frees it. Capacity() tells the array's size.
//  3. A removal from an array with 4 or more spare entries shrinks it by 5 first (spare entries
//     are counted before the child leaves, so the array always holds the rest).
//  4. Appending or inserting makes the new child the current child; a removal keeps the current
//     child current (removing the current last child makes the one before it current).
//  5. The walk (FirstChild, NextChild) keeps its place when the child under it, or one before it,
//     is removed: the next step gives the child that followed.
//  6. Building a grid copies the table's rectangle of the page's 1-bit plane, has gridex find the
//     rules (it clears their ink), pastes the block back, and makes one cell per grid cell that
//     starts there, down to the last row it continues into; cells are clipped to the table.
//  7. A grid handed over with AdoptGrid was made by NewGridTable and is freed by the table.
//  8. The line model of a column: lines in top-to-bottom order, each with up to 300 character
//     boxes in left-to-right order (state 1 read, 129 edited) and groups of consecutive boxes.
//  9. Boxes lie inside the column; edits that would leave a box 7 pixels or less wide or high
//     are refused. The column's line count is the number of its lines once a model is built.
// 10. WriteLineModels (little-endian int32 throughout): 000.IDX holds the number of columns,
//     then per text column of the page and per cell of every table, in layout order: left, top,
//     right, bottom, flags, line count and the byte offset of its first line in 000.DAT.
// 11. Each line in 000.DAT is left, top, right, bottom, box count, group count, then its boxes
//     (left, top, right, bottom, and one int32 holding the state in the low byte and the type in
//     the next) and its groups (first box, count, spaces, 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "area/ocr_records.h"
#include "area/page_image.h"
#include "gridex/gridex.h"

namespace area {

enum EdgeCode : int {
  kEdgeNone = 0,
  kEdgeTop = 1,
  kEdgeRight = 2,
  kEdgeBottom = 4,
  kEdgeLeft = 8,
  kHitInside = 255,
};

class CBox {
 public:
  CBox() = default;
  CBox(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  virtual ~CBox() = default;
  virtual void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l, top = t, right = r, bottom = b; }
  void SetRect(const CBox& o) { SetRect(o.left, o.top, o.right, o.bottom); }
  // `o` lies inside (inclusive on all four sides).
  bool Contains(const CBox& o) const {
    return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
  }
  bool ContainsPoint(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  // Overlap strict on all four sides: rectangles that only touch do not overlap.
  bool OverlapsStrictly(const CBox& o) const {
    return o.left < right && o.right > left && o.top < bottom && o.bottom > top;
  }
  // Edge code of (x, y) with tolerance t: top 1 or bottom 4, then left 8 or right 2.
  int EdgeCodeAt(int32_t x, int32_t y, int32_t t) const;
  bool SameRect(const CBox& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CRectRoot : public CBox {
 public:
  CRectRoot(int32_t l, int32_t t, int32_t r, int32_t b, int32_t f) : CBox(l, t, r, b), flags(f) {}
  ~CRectRoot() override;
  CRectRoot(const CRectRoot&) = delete;
  CRectRoot& operator=(const CRectRoot&) = delete;

  // The operations every node answers, each node kind in its own way.
  virtual void Clear() {}
  virtual void Offset(int32_t dx, int32_t dy);
  virtual bool RemoveCurrent();
  virtual bool RemoveAt(int index);
  virtual void EraseInside(const CBox& rect);
  // Edge code or 255 for the node hit under (x, y); *hit and *parent name it and its parent
  // (null for the node asked itself). Nodes on the way make the child on the way current, every
  // node not hit forgets its current child.
  virtual int HitSelect(int32_t x, int32_t y, CRectRoot** hit, CRectRoot** parent, int32_t tolerance);
  virtual bool MoveChild(CRectRoot* child, const CBox& rect);
  virtual void ClipChildren();
  virtual int HitEdge(int32_t x, int32_t y, int32_t tolerance) const;
  virtual bool Resize(const CBox&, const CBox&) { return false; }
  virtual bool Overlaps(const CBox&) const { return false; }
  virtual bool Append(CRectRoot* child);
  virtual bool InsertAt(CRectRoot* child, int index);
  virtual int InsertPosition(const CBox&) const { return ChildCount(); }
  virtual CRectRoot* CreateChild(const CBox& rect, int32_t flags);

  int ChildCount() const { return count_; }
  int Capacity() const { return capacity_; }
  CRectRoot* Child(int i) const { return i >= 0 && i < count_ ? children_[i] : nullptr; }
  int IndexOf(const CRectRoot* child) const;
  CRectRoot* FirstChild();
  CRectRoot* NextChild();
  bool SelectChild(int index);
  int CurrentIndex() const { return current_; }
  CRectRoot* CurrentChild() const { return Child(current_); }
  bool IsCurrent(const CRectRoot* child) const { return child && CurrentChild() == child; }
  // Moves `child` to stand right after `after` in the child list (both children of this node).
  bool MoveAfter(CRectRoot* child, CRectRoot* after);
  // Forgets the current child here and in every node below.
  virtual void ResetSelection();
  // A new region of `flags` with `rect`, appended; false (nothing kept) when it cannot be placed.
  bool AppendRegion(const CBox& rect, int32_t flags);
  // Replaces `child` by a new node of `flags` with the same rectangle; -1 when not found, 0 when
  // no node could be made, 1 done.
  int ReplaceChild(CRectRoot* child, int32_t flags);

  int32_t flags;

 protected:
  void InsertUnchecked(CRectRoot* child, int index);
  void DeleteChildren();
  // Takes the child at `index` out of the array (the array shrinks as note 3 says).
  CRectRoot* Detach(int index);

 private:
  CRectRoot** children_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  int current_ = -1;
  int cursor_ = -1;
};

// One character box of a column's line model.
struct CharBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t state = 1;  // 1 read, 129 edited
  uint8_t type = 0;   // character type of the segmenter
};

// A group of consecutive boxes of a line (a word of the segmenter).
struct BoxGroup {
  int32_t first = 0;
  int32_t count = 0;
  int32_t spaces = 0;
  int32_t reserved = 0;
};

struct LineRecord {
  static constexpr int kCapacity = 300;
  std::vector<BoxGroup> groups;
  std::vector<CharBox> boxes;
  CBox rect;
  int32_t wordA = 32, wordB = 32;
};

// One node of a segmenter's character-box chain, as BuildLines reads it.
struct ChainBox {
  int32_t lineTop, lineHeight, lineNo;
  int32_t left, top, width, height;
  int32_t spaces;
  uint8_t type;
};

class CColumn : public CRectRoot {
 public:
  using CRectRoot::CRectRoot;
  void Clear() override;
  bool RemoveCurrent() override { return false; }
  bool RemoveAt(int) override { return false; }
  void EraseInside(const CBox&) override {}
  int HitSelect(int32_t x, int32_t y, CRectRoot** hit, CRectRoot** parent, int32_t tolerance) override;
  bool MoveChild(CRectRoot*, const CBox&) override { return false; }
  int HitEdge(int32_t x, int32_t y, int32_t tolerance) const override { return EdgeCodeAt(x, y, tolerance); }
  bool Append(CRectRoot*) override { return false; }
  bool InsertAt(CRectRoot*, int) override { return false; }
  void Offset(int32_t dx, int32_t dy) override;

  bool Vertical() const { return flags == kRegionVertical; }
  const std::vector<LineRecord>& Lines() const { return lines_; }
  // The line model from a segmenter's chain (any node type with INDEXCHAIN's fields): nodes
  // grouped into lines by a change of line number. Horizontal lines span the column's width
  // at the chain's line top and height; vertical lines span its height, the line top naming
  // the line's right edge and the height its width. Answers the number of lines.
  template <class Node>
  int BuildLines(const Node* chain) {
    std::vector<ChainBox> boxes;
    for (const Node* n = chain; n; n = n->next)
      boxes.push_back({n->lineTop, n->lineHeight, n->lineNo, n->left, n->top, n->width, n->height, n->spaces,
                       uint8_t(n->ch)});
    return BuildLinesFromBoxes(boxes);
  }
  int BuildLinesFromBoxes(const std::vector<ChainBox>& boxes);
  // A box at `rect` (clipped to the column, refused when narrower or lower than 8 pixels); it
  // joins the first line it overlaps vertically (merging the boxes it overlaps) or a new line
  // before the first line below it. The new box is selected.
  bool AddBox(const CBox& rect);
  // Selects the box under (x, y); each line is widened above and below by the tolerance and a
  // tenth of its height.
  bool FindBox(int32_t x, int32_t y, int32_t tolerance);
  bool SelectedBoxRect(CBox* out) const;
  // The selected box takes `rect` (clipped), merging the boxes of its line it overlaps.
  bool SetSelectedBox(const CBox& rect);
  bool DeleteSelectedBox();
  // The selected box reaches sideways to column x, swallowing the boxes it meets.
  bool StretchSelectedBox(int32_t x);
  // The selected box cut before column x into two boxes, each trimmed to its ink on `page`.
  bool SplitSelectedBox(int32_t x, const CPageImage& page);
  // Boxes narrower than half their line's mean box width join the neighbour nearer to them.
  int MergeNarrowBoxes();
  int SelectedLine() const { return selLine_; }
  int SelectedBox() const { return selBox_; }
  int SelectedGroup() const { return selGroup_; }

  int32_t lineCount = 0;
  bool hasLines = false;

 private:
  void SelectBox(int line, int box);
  void ClearSelection() { selLine_ = selGroup_ = selBox_ = -1; }
  std::vector<LineRecord> lines_;
  int selLine_ = -1, selGroup_ = -1, selBox_ = -1;
};

class CGraph : public CRectRoot {
 public:
  CGraph(int32_t l, int32_t t, int32_t r, int32_t b) : CRectRoot(l, t, r, b, kRegionGraphics) {}
};

struct GridLibrary {
  GridExtractFn extract = nullptr;
  GridFreeFn release = nullptr;
};

// A grid made here (row by row), freed by DeleteGridTable or by the table it is given to.
GridTable* NewGridTable(const std::vector<std::vector<GridCell>>& rows, int32_t columns);
void DeleteGridTable(GridTable* grid);

class CTable : public CRectRoot {
 public:
  CTable(int32_t l, int32_t t, int32_t r, int32_t b) : CRectRoot(l, t, r, b, kRegionTable) {}
  ~CTable() override { Clear(); }
  void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) override;
  void Clear() override;
  int HitEdge(int32_t x, int32_t y, int32_t tolerance) const override { return EdgeCodeAt(x, y, tolerance); }
  CRectRoot* CreateChild(const CBox& rect, int32_t flags) override;
  // 1 when the grid and its cells were built on the page's plane, else 0 (no grid kept).
  int BuildGrid(CPageImage* page, const GridLibrary& lib);
  // Takes a grid made by NewGridTable (owned from then on) and builds the cells from it.
  int AdoptGrid(GridTable* grid);
  int BuildCells();
  const GridTable* Grid() const { return grid_; }
  bool OwnsGrid() const { return grid_ && ownsGrid_; }
  int32_t cellCount = 0;

 private:
  GridTable* grid_ = nullptr;
  GridFreeFn gridFree_ = nullptr;
  bool ownsGrid_ = false;
};

class CImageBound : public CRectRoot {
 public:
  CImageBound(int32_t l, int32_t t, int32_t r, int32_t b) : CRectRoot(l, t, r, b, 0) {}
  CRectRoot* CreateChild(const CBox& rect, int32_t flags) override;
  // Takes `rect` when it lies inside `bound`, then clips the regions to it.
  bool Resize(const CBox& rect, const CBox& bound) override;
  std::unique_ptr<PlaneRect> colourFrame;
};

// Counts and lookups over a grid (null grids count nothing).
int CountTextCells(const GridTable* grid);
// Builds the grid and cells of every table region again on a copy of the page's plane (the
// page itself keeps its rules). Answers the number of tables that got a grid.
int RebuildTableGrids(CImageBound& root, const CPageImage& page, const GridLibrary& lib);
// 1 when both files were written under `folder` (GBK), 0 otherwise.
int WriteLineModels(const CImageBound& root, const std::string& folder);

}  // namespace area
