// layout_tree.h - the layout tree of one page: the root, its regions and the cells of tables.
//
// Index
//   CBox             a rectangle (left, top, right, bottom, inclusive)
//   CRectRoot        a node with children and region type flags
//   CColumn          a text region (horizontal, vertical, Latin) or a table cell, with its line count
//   CGraph           a graphics region
//   CTable           a table region with the grid of its rules and its cells
//   CImageBound      the page root, with the optional colour-frame rectangle
//   GridLibrary      where tables take their grids from (gridex.dll)
//
// Notes
//  1. Nodes own their children. Append and InsertAt refuse a child that does not lie inside the
//     parent (all four sides compared inclusively) and delete nothing: the caller keeps the
//     refused node (AppendRegion deletes it). A table's cells are inserted without the check.
//  2. Appending or inserting makes the new child the current child. The walk (FirstChild,
//     NextChild) keeps its place when the child under it is removed.
//  3. The editing model of the columns (line records and character boxes) is not kept: no
//     operation of the engine builds or reads it.
//  4. Building a grid copies the table's rectangle of the page's 1-bit plane, has gridex find the
//     rules (it clears their ink), pastes the block back, and makes one cell per grid cell that
//     starts there, down to the last row it continues into; cells are clipped to the table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "area/ocr_records.h"
#include "area/page_image.h"
#include "gridex/gridex.h"

namespace area {

class CBox {
 public:
  CBox() = default;
  CBox(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  virtual ~CBox() = default;
  virtual void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l, top = t, right = r, bottom = b; }
  bool Contains(const CBox& o) const {
    return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
  }
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CRectRoot : public CBox {
 public:
  CRectRoot(int32_t l, int32_t t, int32_t r, int32_t b, int32_t f) : CBox(l, t, r, b), flags(f) {}
  ~CRectRoot() override;
  virtual void Clear() {}
  virtual bool Append(CRectRoot* child);
  virtual bool InsertAt(CRectRoot* child, int index);
  virtual int InsertPosition(const CBox&) const { return ChildCount(); }
  virtual CRectRoot* CreateChild(const CBox& rect, int32_t flags);
  void RemoveAt(int index);

  int ChildCount() const { return int(children_.size()); }
  CRectRoot* Child(int i) const { return children_[size_t(i)].get(); }
  CRectRoot* FirstChild();
  CRectRoot* NextChild();
  bool SelectChild(int index);
  int CurrentIndex() const { return current_; }
  // A new region of `flags` with `rect`, appended; false (nothing kept) when it cannot be placed.
  bool AppendRegion(const CBox& rect, int32_t flags);
  // Replaces `child` by a new node of `flags` with the same rectangle; -1 when not found, 0 when
  // no node could be made, 1 done.
  int ReplaceChild(CRectRoot* child, int32_t flags);

  int32_t flags;

 protected:
  void InsertUnchecked(CRectRoot* child, int index);
  std::vector<std::unique_ptr<CRectRoot>> children_;
  int current_ = -1;
  int cursor_ = -1;
};

class CColumn : public CRectRoot {
 public:
  using CRectRoot::CRectRoot;
  void Clear() override { lineCount = 0, hasLines = false; }
  bool Append(CRectRoot*) override { return false; }
  bool InsertAt(CRectRoot*, int) override { return false; }
  int32_t lineCount = 0;
  bool hasLines = false;  // the line array of the editing model (never built here)
};

class CGraph : public CRectRoot {
 public:
  CGraph(int32_t l, int32_t t, int32_t r, int32_t b) : CRectRoot(l, t, r, b, kRegionGraphics) {}
};

struct GridLibrary {
  GridExtractFn extract = nullptr;
  GridFreeFn release = nullptr;
};

class CTable : public CRectRoot {
 public:
  CTable(int32_t l, int32_t t, int32_t r, int32_t b) : CRectRoot(l, t, r, b, kRegionTable) {}
  ~CTable() override { Clear(); }
  void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) override;
  void Clear() override;
  CRectRoot* CreateChild(const CBox& rect, int32_t flags) override;
  // 1 when the grid and its cells were built on the page's plane, else 0 (no grid kept).
  int BuildGrid(CPageImage* page, const GridLibrary& lib);
  int BuildCells();
  const GridTable* Grid() const { return grid_; }
  int32_t cellCount = 0;

 private:
  GridTable* grid_ = nullptr;
  GridFreeFn gridFree_ = nullptr;
};

class CImageBound : public CRectRoot {
 public:
  CImageBound(int32_t l, int32_t t, int32_t r, int32_t b) : CRectRoot(l, t, r, b, 0) {}
  CRectRoot* CreateChild(const CBox& rect, int32_t flags) override;
  std::unique_ptr<PlaneRect> colourFrame;
};

// Counts and lookups over a grid (null grids count nothing).
int CountTextCells(const GridTable* grid);

}  // namespace area
