// layout_tree.cpp - the nodes of the layout tree, table grids and cells.
#include "area/layout_tree.h"

#include <algorithm>
#include <vector>

namespace area {

CRectRoot::~CRectRoot() {
  for (auto& c : children_) c->Clear();
}

bool CRectRoot::Append(CRectRoot* child) { return InsertAt(child, ChildCount()); }

bool CRectRoot::InsertAt(CRectRoot* child, int index) {
  if (!child || index < 0 || index > ChildCount() || !Contains(*child)) return false;
  InsertUnchecked(child, index);
  return true;
}

void CRectRoot::InsertUnchecked(CRectRoot* child, int index) {
  children_.insert(children_.begin() + index, std::unique_ptr<CRectRoot>(child));
  current_ = index;
  if (cursor_ >= index) ++cursor_;
}

CRectRoot* CRectRoot::CreateChild(const CBox& r, int32_t f) { return new CRectRoot(r.left, r.top, r.right, r.bottom, f); }

void CRectRoot::RemoveAt(int index) {
  if (index < 0 || index >= ChildCount()) return;
  children_[size_t(index)]->Clear();
  children_.erase(children_.begin() + index);
  if (children_.empty()) {
    current_ = -1;
  } else if (current_ >= ChildCount()) {
    current_ = ChildCount() - 1;
  }
  if (cursor_ >= index) --cursor_;
}

CRectRoot* CRectRoot::FirstChild() {
  cursor_ = 0;
  return children_.empty() ? nullptr : children_[0].get();
}

CRectRoot* CRectRoot::NextChild() {
  ++cursor_;
  return cursor_ >= 0 && cursor_ < ChildCount() ? children_[size_t(cursor_)].get() : nullptr;
}

bool CRectRoot::SelectChild(int index) {
  if (index < 0 || index >= ChildCount()) return false;
  current_ = index;
  return true;
}

bool CRectRoot::AppendRegion(const CBox& rect, int32_t f) {
  CRectRoot* node = CreateChild(rect, f);
  if (!node) return false;
  if (!InsertAt(node, InsertPosition(rect))) {
    delete node;
    return false;
  }
  return true;
}

int CRectRoot::ReplaceChild(CRectRoot* child, int32_t f) {
  for (int i = 0; i < ChildCount(); ++i) {
    if (children_[size_t(i)].get() != child) continue;
    CRectRoot* node = CreateChild(*child, f);
    if (!node) return 0;
    child->Clear();
    children_[size_t(i)].reset(node);
    current_ = i;
    return 1;
  }
  return -1;
}

CRectRoot* CImageBound::CreateChild(const CBox& r, int32_t f) {
  if (f & kRegionTextKinds) {
    if (f != kRegionHorizontal && f != kRegionVertical && f != kRegionLatin) return nullptr;
    return new CColumn(r.left, r.top, r.right, r.bottom, f);
  }
  if (f == kRegionGraphics) return new CGraph(r.left, r.top, r.right, r.bottom);
  if (f == kRegionTable) return new CTable(r.left, r.top, r.right, r.bottom);
  return nullptr;
}

CRectRoot* CTable::CreateChild(const CBox& r, int32_t) {
  return new CColumn(r.left, r.top, r.right, r.bottom, kRegionHorizontal);
}

void CTable::SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  Clear();
  CBox::SetRect(l, t, r, b);
}

void CTable::Clear() {
  if (grid_ && gridFree_) gridFree_(grid_);
  grid_ = nullptr;
  gridFree_ = nullptr;
  for (auto& c : children_) c->Clear();
  children_.clear();
  current_ = -1;
  cursor_ = -1;
  cellCount = 0;
}

int CTable::BuildGrid(CPageImage* page, const GridLibrary& lib) {
  if (!page || !page->plane || !lib.extract || !lib.release) return 0;
  const int32_t w = right - left + 1, h = bottom - top + 1;
  if (w <= 0 || h <= 0 || right >= page->width || bottom >= page->height || left < 0 || top < 0) return 0;
  std::vector<uint8_t> block(size_t((w + 7) / 8) * size_t(h), 0);
  const PlaneRect rect{left, top, right, bottom};
  if (!page->CopyRectBits(rect, block.data(), 0)) return 0;
  GridTable* grid = nullptr;
  if (!lib.extract(block.data(), w, h, 0, &grid) || !grid) {
    if (grid) lib.release(grid);
    grid_ = nullptr;
    return 0;
  }
  page->PasteRectBits(rect, block.data());
  grid_ = grid;
  gridFree_ = lib.release;
  if (!BuildCells()) {
    Clear();
    return 0;
  }
  return 1;
}

int CTable::BuildCells() {
  cellCount = 0;
  if (!grid_) return 0;
  children_.clear();
  for (int r = 0; r < grid_->rows; ++r) {
    for (int j = 0; j < grid_->cellsPerRow[r]; ++j) {
      const GridCell& c = grid_->rowCells[r][j];
      ++cellCount;
      if (c.textFlag != 1) continue;
      int32_t cellBottom = c.bottom;
      for (int below = r + 1; below < grid_->rows; ++below) {
        const GridCell* next = nullptr;
        for (int i = 0; i < grid_->cellsPerRow[below]; ++i) {
          const GridCell& d = grid_->rowCells[below][i];
          if (d.textFlag == 0 && d.firstColumnLine == c.firstColumnLine && d.endColumnLine == c.endColumnLine) next = &d;
        }
        if (!next) break;
        cellBottom = next->bottom;
      }
      // Cells are clipped to the table: a grid never reaches outside its own rectangle.
      const CBox cell(std::clamp(left + c.left, left, right), std::clamp(top + c.top, top, bottom),
                      std::clamp(left + c.right, left, right), std::clamp(top + cellBottom, top, bottom));
      InsertUnchecked(CreateChild(cell, kRegionHorizontal), ChildCount());
    }
  }
  return 1;
}

int CountTextCells(const GridTable* grid) {
  if (!grid) return 0;
  int n = 0;
  for (int r = 0; r < grid->rows; ++r)
    for (int j = 0; j < grid->cellsPerRow[r]; ++j) n += grid->rowCells[r][j].textFlag == 1;
  return n;
}

}  // namespace area
