// layout_tree.cpp - the nodes of the layout tree, their editing and hit tests, table grids and
// cells, and the line model of text columns.
#include "area/layout_tree.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace area {

namespace {

// Keeps a page layout as a tree of rectangles in which each parent owns its children through a
// growable pointer array. CImageBound creates text columns, graphics and tables, CTable turns a
// grid into child columns, and CColumn holds lines of character boxes divided into groups. Moving
// or resizing a node clips what lies below it, and hit tests walk down the tree and leave the
// selection along their path. Adding, resizing and stretching a box share the same merge and
// sorted insert, which keep box order and group indices in step. Coordinates are inclusive, so a
// width is right - left + 1. WriteLineModels saves the lines to disk.
constexpr int kArrayStep = 5;

CBox Intersection(const CBox& a, const CBox& b) {
  return CBox(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom));
}

// Edges are inclusive, so left equal to right is a box one pixel wide and not an empty one.
bool Empty(const CBox& b) { return b.left > b.right || b.top > b.bottom; }

}  // namespace

// A horizontal and a vertical edge can both match, and their codes are then combined for a corner.
// The distance must be below t: with t = 3 a point 2 pixels from the edge hits and one 3 pixels
// away does not. On a box thinner than that, top wins over bottom and left over right.
int CBox::EdgeCodeAt(int32_t x, int32_t y, int32_t t) const {
  int code = kEdgeNone;
  if (x >= left - t && x <= right + t) {
    if (std::abs(y - top) < t) code = kEdgeTop;
    else if (std::abs(y - bottom) < t) code = kEdgeBottom;
  }
  if (y >= top - t && y <= bottom + t) {
    if (std::abs(x - left) < t) code |= kEdgeLeft;
    else if (std::abs(x - right) < t) code |= kEdgeRight;
  }
  return code;
}

// --- CRectRoot: the child array

CRectRoot::~CRectRoot() { DeleteChildren(); }

void CRectRoot::DeleteChildren() {
  for (int i = 0; i < count_; ++i) {
    children_[i]->Clear();
    delete children_[i];
  }
  delete[] children_;
  children_ = nullptr;
  capacity_ = count_ = 0;
  current_ = cursor_ = -1;
}

// Takes ownership of the child without testing that it fits; index must lie in 0..count_. The new
// child becomes current_, while cursor_ moves along so that a running iteration stays on the same
// node.
void CRectRoot::InsertUnchecked(CRectRoot* child, int index) {
  if (count_ == capacity_) {
    auto** grown = new CRectRoot*[size_t(count_ + kArrayStep)];
    if (count_) std::memcpy(grown, children_, sizeof(CRectRoot*) * size_t(count_));
    delete[] children_;
    children_ = grown;
    capacity_ = count_ + kArrayStep;
  }
  std::memmove(children_ + index + 1, children_ + index, sizeof(CRectRoot*) * size_t(count_ - index));
  children_[index] = child;
  ++count_;
  current_ = index;
  if (cursor_ >= index) ++cursor_;
}

// Takes a child out without deleting it, so the caller owns the result. index must be valid.
CRectRoot* CRectRoot::Detach(int index) {
  CRectRoot* node = children_[index];
  if (count_ == 1) {
    delete[] children_;
    children_ = nullptr;
    capacity_ = count_ = 0;
    current_ = -1;
    if (cursor_ >= index) --cursor_;
    return node;
  }
  // Gives back one step of five once four slots are free. With capacity 10 and 6 children, the 5
  // that remain exactly fill the new array of 5.
  if (capacity_ - count_ >= kArrayStep - 1) {
    auto** shrunk = new CRectRoot*[size_t(capacity_ - kArrayStep)];
    std::memcpy(shrunk, children_, sizeof(CRectRoot*) * size_t(index));
    std::memcpy(shrunk + index, children_ + index + 1, sizeof(CRectRoot*) * size_t(count_ - index - 1));
    delete[] children_;
    children_ = shrunk;
    capacity_ -= kArrayStep;
  } else {
    std::memmove(children_ + index, children_ + index + 1, sizeof(CRectRoot*) * size_t(count_ - index - 1));
  }
  --count_;
  // count_ is already reduced here, so index == count_ means the last child left. The selection
  // then falls back to the one before; otherwise the following child slides into the selected
  // place.
  if (current_ > index || (current_ == index && index == count_)) --current_;
  // Stepping back lets NextChild continue correctly: with A, B, C and the cursor on B, removing B
  // puts the cursor on A, and NextChild gives C.
  if (cursor_ >= index) --cursor_;
  return node;
}

bool CRectRoot::Append(CRectRoot* child) { return InsertAt(child, ChildCount()); }

// The child must lie inside this rectangle. On false it still belongs to the caller, which is why
// AppendRegion deletes its node.
bool CRectRoot::InsertAt(CRectRoot* child, int index) {
  if (!child || index < 0 || index > ChildCount() || !Contains(*child)) return false;
  InsertUnchecked(child, index);
  return true;
}

CRectRoot* CRectRoot::CreateChild(const CBox& r, int32_t f) { return new CRectRoot(r.left, r.top, r.right, r.bottom, f); }

bool CRectRoot::RemoveAt(int index) {
  if (index < 0 || index >= count_) return false;
  CRectRoot* node = Detach(index);
  node->Clear();
  delete node;
  return true;
}

// Removes the child under the iteration cursor cursor_, which is not necessarily the selected one
// in current_.
bool CRectRoot::RemoveCurrent() { return RemoveAt(cursor_); }

int CRectRoot::IndexOf(const CRectRoot* child) const {
  for (int i = 0; i < count_; ++i)
    if (children_[i] == child) return i;
  return -1;
}

CRectRoot* CRectRoot::FirstChild() {
  cursor_ = 0;
  return Child(0);
}

CRectRoot* CRectRoot::NextChild() {
  ++cursor_;
  return Child(cursor_);
}

bool CRectRoot::SelectChild(int index) {
  if (index < 0 || index >= count_) return false;
  current_ = index;
  return true;
}

// Reorders without creating or deleting nodes, and the selection stays on the same child. In A B C
// D, moving A after C gives B C A D, and moving D after A gives A D B C.
bool CRectRoot::MoveAfter(CRectRoot* child, CRectRoot* after) {
  int from = IndexOf(child);
  const int to = IndexOf(after);
  if (from < 0 || to < 0 || from == to) return false;
  const bool wasCurrent = current_ == from;
  CRectRoot* node = children_[from];
  // Shift the children between the two places by one and put the node after `after`.
  if (from < to) {
    std::memmove(children_ + from, children_ + from + 1, sizeof(CRectRoot*) * size_t(to - from));
    children_[to] = node;
    if (wasCurrent) current_ = to;
    else if (current_ > from && current_ <= to) --current_;
  } else {
    std::memmove(children_ + to + 2, children_ + to + 1, sizeof(CRectRoot*) * size_t(from - to - 1));
    children_[to + 1] = node;
    if (wasCurrent) current_ = to + 1;
    else if (current_ > to && current_ < from) ++current_;
  }
  return true;
}

void CRectRoot::ResetSelection() {
  current_ = -1;
  for (int i = 0; i < count_; ++i) children_[i]->ResetSelection();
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

// Returns -1 when child is not a direct child, 0 when no node can be made for the flags, and 1 on
// success. The new node is created first because it takes its rectangle from the old one, and
// because a refusal must leave the old one in place. Nothing below the old node is carried over.
int CRectRoot::ReplaceChild(CRectRoot* child, int32_t f) {
  const int i = IndexOf(child);
  if (i < 0) return -1;
  CRectRoot* node = CreateChild(*child, f);
  if (!node) return 0;
  child->Clear();
  delete child;
  children_[i] = node;
  current_ = i;
  return 1;
}

// --- CRectRoot: editing and hit tests

void CRectRoot::Offset(int32_t dx, int32_t dy) {
  left += dx, right += dx, top += dy, bottom += dy;
  for (int i = 0; i < count_; ++i) children_[i]->Offset(dx, dy);
}

// A child wholly inside rect goes with its subtree; one that only overlaps stays and is searched
// in turn. After a removal the next child has moved into slot i, so i does not advance.
void CRectRoot::EraseInside(const CBox& rect) {
  for (int i = 0; i < count_;) {
    CRectRoot* c = children_[i];
    if (rect.Contains(*c)) {
      RemoveAt(i);
      continue;
    }
    if (rect.OverlapsStrictly(*c)) c->EraseInside(rect);
    ++i;
  }
}

// The new rectangle has to lie inside this node, which keeps the rule that children never reach
// outside their parent. The child's own children are then clipped to its new place.
bool CRectRoot::MoveChild(CRectRoot* child, const CBox& rect) {
  if (IndexOf(child) < 0 || !Contains(rect) || Empty(rect)) return false;
  child->SetRect(rect);
  child->ClipChildren();
  return true;
}

// Children left with no area are removed, and those that stick out are cut and clipped further
// down. A child that already fits is not touched, which spares it a SetRect that, in a table,
// would drop the grid.
void CRectRoot::ClipChildren() {
  for (int i = 0; i < count_;) {
    CRectRoot* c = children_[i];
    const CBox clipped = Intersection(*this, *c);
    if (Empty(clipped)) {
      RemoveAt(i);
      continue;
    }
    if (!clipped.SameRect(*c)) {
      c->SetRect(clipped);
      c->ClipChildren();
    }
    ++i;
  }
}

int CRectRoot::HitEdge(int32_t x, int32_t y, int32_t t) const {
  if (int code = EdgeCodeAt(x, y, t)) return code;
  if (!ContainsPoint(x, y)) return kEdgeNone;
  for (int i = 0; i < count_; ++i)
    if (int code = children_[i]->HitEdge(x, y, t)) return code;
  return kEdgeNone;
}

// The node's own edge wins over its children, and among the children the first that reports a hit
// wins. A node that is hit itself leaves parent null, and the level above fills in its own
// address. Siblings lose their selection, so the current_ values from the root down lead to the
// hit node.
int CRectRoot::HitSelect(int32_t x, int32_t y, CRectRoot** hit, CRectRoot** parent, int32_t t) {
  if (hit) *hit = nullptr;
  if (parent) *parent = nullptr;
  const int own = EdgeCodeAt(x, y, t);
  if (!own && ContainsPoint(x, y)) {
    for (int i = 0; i < count_; ++i) {
      CRectRoot *h = nullptr, *p = nullptr;
      const int code = children_[i]->HitSelect(x, y, &h, &p, t);
      if (!code) continue;
      for (int j = 0; j < count_; ++j)
        if (j != i) children_[j]->ResetSelection();
      current_ = i;
      if (hit) *hit = h;
      if (parent) *parent = p ? p : this;
      return code;
    }
  }
  if (!own && !ContainsPoint(x, y)) return kEdgeNone;
  ResetSelection();
  if (hit) *hit = this;
  return own ? own : kHitInside;
}

// --- CColumn

void CColumn::Clear() {
  lines_.clear();
  lineCount = 0;
  hasLines = false;
  ClearSelection();
}

// Lines and boxes hold page coordinates and must move with the column; groups hold box indices and
// need no change.
void CColumn::Offset(int32_t dx, int32_t dy) {
  CRectRoot::Offset(dx, dy);
  for (LineRecord& l : lines_) {
    l.rect.left += dx, l.rect.right += dx, l.rect.top += dy, l.rect.bottom += dy;
    for (CharBox& b : l.boxes) b.left += dx, b.right += dx, b.top += dy, b.bottom += dy;
  }
}

// A column is a leaf for hit tests: it reports itself and does not look at its boxes, which
// FindBox handles.
int CColumn::HitSelect(int32_t x, int32_t y, CRectRoot** hit, CRectRoot** parent, int32_t t) {
  if (hit) *hit = nullptr;
  if (parent) *parent = nullptr;
  const int own = EdgeCodeAt(x, y, t);
  if (!own && !ContainsPoint(x, y)) return kEdgeNone;
  if (hit) *hit = this;
  return own ? own : kHitInside;
}

namespace {

CBox RectOf(const CharBox& b) { return CBox(b.left, b.top, b.right, b.bottom); }

// Starts from a copy of a, so the result keeps a's state and type and takes only the extent of b.
CharBox Union(CharBox a, const CharBox& b) {
  a.left = std::min(a.left, b.left), a.top = std::min(a.top, b.top);
  a.right = std::max(a.right, b.right), a.bottom = std::max(a.bottom, b.bottom);
  return a;
}

void Grow(CBox& r, const CharBox& b) {
  r.left = std::min(r.left, b.left), r.top = std::min(r.top, b.top);
  r.right = std::max(r.right, b.right), r.bottom = std::max(r.bottom, b.bottom);
}

// Box `at` of a line leaves; its group shrinks and the following groups move up.
void EraseBoxAt(LineRecord& line, int at) {
  line.boxes.erase(line.boxes.begin() + at);
  for (size_t g = 0; g < line.groups.size();) {
    BoxGroup& group = line.groups[g];
    if (at >= group.first && at < group.first + group.count) {
      if (--group.count == 0) {
        line.groups.erase(line.groups.begin() + long(g));
        continue;
      }
    } else if (group.first > at) {
      --group.first;
    }
    ++g;
  }
}

// A box enters a line at its place from the left; it joins the group it lands in (the group
// before it at a group's end, the first group at the start).
int InsertBoxSorted(LineRecord& line, const CharBox& box) {
  int at = 0;
  while (at < int(line.boxes.size()) && line.boxes[size_t(at)].left <= box.left) ++at;
  line.boxes.insert(line.boxes.begin() + at, box);
  // A line can be empty here, because an edit takes out the old box before putting back the new
  // one and DeleteSelectedBox keeps emptied lines.
  if (line.groups.empty()) {
    line.groups.push_back({0, 1, 0, 0});
    return at;
  }
  bool joined = false;
  for (BoxGroup& group : line.groups) {
    if (!joined && at >= group.first && at <= group.first + group.count && (at > group.first || group.first == 0)) {
      ++group.count;
      joined = true;
    } else if (group.first >= at) {
      ++group.first;
    }
  }
  if (!joined) ++line.groups.back().count;
  return at;
}

// The boxes of the line that `box` overlaps, other than `except`, merged into it and removed.
CharBox SwallowOverlapping(LineRecord& line, CharBox box) {
  for (int j = 0; j < int(line.boxes.size());) {
    if (RectOf(box).OverlapsStrictly(RectOf(line.boxes[size_t(j)]))) {
      box = Union(box, line.boxes[size_t(j)]);
      EraseBoxAt(line, j);
      continue;
    }
    ++j;
  }
  return box;
}

}  // namespace

// Negative indices clear the group and stop; others must be valid. The group is looked up again
// each time because edits shift the group ranges.
void CColumn::SelectBox(int line, int box) {
  selLine_ = line, selBox_ = box, selGroup_ = -1;
  if (line < 0 || box < 0) return;
  const std::vector<BoxGroup>& groups = lines_[size_t(line)].groups;
  for (size_t g = 0; g < groups.size(); ++g)
    if (box >= groups[g].first && box < groups[g].first + groups[g].count) selGroup_ = int(g);
}

// Expects the nodes of a line to follow each other. A line that reaches kCapacity continues in a
// new record with the same rectangle rule.
int CColumn::BuildLinesFromBoxes(const std::vector<ChainBox>& nodes) {
  Clear();
  // Makes the first node open a line, so lines_.back() is not read while lines_ is empty. This
  // relies on no node using INT_MIN as its number.
  int lastLineNo = INT_MIN;
  for (const ChainBox& n : nodes) {
    if (n.lineNo != lastLineNo || lines_.back().boxes.size() >= size_t(LineRecord::kCapacity)) {
      LineRecord line;
      line.groups.reserve(LineRecord::kCapacity);
      line.boxes.reserve(LineRecord::kCapacity);
      // In vertical text lineTop is the right edge and the line extends to the left: lineTop 100
      // and lineHeight 20 give 81..100. In horizontal text the same values give rows 100..119.
      if (Vertical())
        line.rect = CBox(n.lineTop - n.lineHeight + 1, top, n.lineTop, bottom);
      else
        line.rect = CBox(left, n.lineTop, right, n.lineTop + n.lineHeight - 1);
      lines_.push_back(std::move(line));
      lastLineNo = n.lineNo;
    }
    LineRecord& line = lines_.back();
    const int at = int(line.boxes.size());
    CharBox box;
    box.left = n.left, box.top = n.top, box.right = n.left + n.width - 1, box.bottom = n.top + n.height - 1;
    box.state = 1, box.type = n.type;
    line.boxes.push_back(box);
    // A positive space count starts a new group. Three boxes with spaces 0, 0, 2 give one group of
    // two and one of a single box with spaces 2.
    if (line.groups.empty() || n.spaces > 0)
      line.groups.push_back({at, 1, n.spaces, 0});
    else
      ++line.groups.back().count;
  }
  lineCount = int32_t(lines_.size());
  hasLines = !lines_.empty();
  return lineCount;
}

// The rectangle is clipped to the column and must keep at least 8 by 8 pixels. The first line that
// shares rows with it takes the box; if there is none, a new line is inserted by its top.
bool CColumn::AddBox(const CBox& rect) {
  const CBox r = Intersection(*this, rect);
  if (Empty(r) || r.right - r.left + 1 < 8 || r.bottom - r.top + 1 < 8) return false;
  CharBox box;
  box.left = r.left, box.top = r.top, box.right = r.right, box.bottom = r.bottom, box.state = 129;
  for (size_t i = 0; i < lines_.size(); ++i) {
    LineRecord& line = lines_[i];
    if (r.top > line.rect.bottom || r.bottom < line.rect.top) continue;
    // Boxes that will be merged free their places, so a full line can still accept a box that
    // overlaps one of its own. Counting comes before any change, so a refusal leaves the line as
    // it was.
    size_t overlapped = 0;
    for (const CharBox& b : line.boxes) overlapped += RectOf(box).OverlapsStrictly(RectOf(b));
    if (line.boxes.size() - overlapped >= size_t(LineRecord::kCapacity)) return false;
    const CharBox merged = SwallowOverlapping(line, box);
    const int at = InsertBoxSorted(line, merged);
    Grow(line.rect, merged);
    SelectBox(int(i), at);
    return true;
  }
  size_t at = 0;
  while (at < lines_.size() && lines_[at].rect.top <= r.bottom) ++at;
  LineRecord line;
  line.groups.reserve(LineRecord::kCapacity);
  line.boxes.reserve(LineRecord::kCapacity);
  line.rect = r;
  line.boxes.push_back(box);
  line.groups.push_back({0, 1, 0, 0});
  lines_.insert(lines_.begin() + long(at), std::move(line));
  lineCount = int32_t(lines_.size());
  hasLines = true;
  SelectBox(int(at), 0);
  return true;
}

bool CColumn::FindBox(int32_t x, int32_t y, int32_t tolerance) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const LineRecord& line = lines_[i];
    // The margin grows with the line height: a tolerance of 2 and a height of 40 give 2 + 40 / 10
    // = 6 rows on each side. Within a line only x is compared with the boxes.
    const int32_t widen = tolerance + (line.rect.bottom - line.rect.top + 1) / 10;
    if (y < line.rect.top - widen || y > line.rect.bottom + widen) continue;
    for (size_t j = 0; j < line.boxes.size(); ++j)
      if (x >= line.boxes[j].left && x <= line.boxes[j].right) {
        SelectBox(int(i), int(j));
        return true;
      }
  }
  ClearSelection();
  return false;
}

bool CColumn::SelectedBoxRect(CBox* out) const {
  if (selLine_ < 0 || selBox_ < 0 || !out) return false;
  *out = RectOf(lines_[size_t(selLine_)].boxes[size_t(selBox_)]);
  return true;
}

// The old box is taken out first so that it is not merged with its new version, then inserted by
// its new left, since it may have passed its neighbours. The line rectangle only grows here.
bool CColumn::SetSelectedBox(const CBox& rect) {
  if (selLine_ < 0 || selBox_ < 0) return false;
  const CBox r = Intersection(*this, rect);
  if (Empty(r) || r.right - r.left + 1 <= 7 || r.bottom - r.top + 1 <= 7) return false;
  LineRecord& line = lines_[size_t(selLine_)];
  CharBox box = line.boxes[size_t(selBox_)];
  box.left = r.left, box.top = r.top, box.right = r.right, box.bottom = r.bottom, box.state = 129;
  EraseBoxAt(line, selBox_);
  box = SwallowOverlapping(line, box);
  const int at = InsertBoxSorted(line, box);
  Grow(line.rect, box);
  SelectBox(selLine_, at);
  return true;
}

// The line itself stays, even without boxes, and a later AddBox can fill it again.
bool CColumn::DeleteSelectedBox() {
  if (selLine_ < 0 || selBox_ < 0) return false;
  EraseBoxAt(lines_[size_t(selLine_)], selBox_);
  ClearSelection();
  return true;
}

// Only widens: an x within the box returns false, and an x beyond the column is pulled to its edge
// first.
bool CColumn::StretchSelectedBox(int32_t x) {
  if (selLine_ < 0 || selBox_ < 0) return false;
  LineRecord& line = lines_[size_t(selLine_)];
  CharBox box = line.boxes[size_t(selBox_)];
  x = std::clamp(x, left, right);
  if (x > box.right) {
    box.right = x;
  } else if (x < box.left) {
    box.left = x;
  } else {
    return false;
  }
  box.state = 129;
  EraseBoxAt(line, selBox_);
  // Every box the stretched box now reaches into joins it.
  for (int j = 0; j < int(line.boxes.size());) {
    const CharBox& other = line.boxes[size_t(j)];
    // Only the horizontal extent counts, and touching is enough. Stretching 10..20 to 35 takes in
    // a box at 30..40 and gives 10..40, which then also reaches one at 38..50.
    if (other.left <= box.right && other.right >= box.left) {
      box = Union(box, other);
      EraseBoxAt(line, j);
      continue;
    }
    ++j;
  }
  const int at = InsertBoxSorted(line, box);
  Grow(line.rect, box);
  SelectBox(selLine_, at);
  return true;
}

namespace {

// A part of a box trimmed to the ink inside it (kept whole when it holds none).
CharBox TrimToInk(CharBox part, const CPageImage& page) {
  const int32_t w = part.right - part.left + 1, h = part.bottom - part.top + 1;
  std::vector<int16_t> columns(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
  page.ColumnProfile(part.left, part.top, part.right, part.bottom, columns.data());
  page.RowProfile(part.left, part.top, part.right, part.bottom, rows.data());
  int32_t l = 0, r = w - 1, t = 0, b = h - 1;
  while (l <= r && columns[size_t(l)] == 0) ++l;
  // No column holds ink, so the part is returned whole. Past this point some column has ink, so
  // some row has too, and the unbounded loops below must stop.
  if (l > r) return part;
  while (columns[size_t(r)] == 0) --r;
  while (rows[size_t(t)] == 0) ++t;
  while (rows[size_t(b)] == 0) --b;
  // right is computed before left moves, because both offsets count from the old left edge; the
  // same holds for bottom and top.
  part.right = part.left + r, part.left += l;
  part.bottom = part.top + b, part.top += t;
  return part;
}

}  // namespace

bool CColumn::SplitSelectedBox(int32_t x, const CPageImage& page) {
  if (selLine_ < 0 || selBox_ < 0) return false;
  LineRecord& line = lines_[size_t(selLine_)];
  if (line.boxes.size() >= size_t(LineRecord::kCapacity - 1)) return false;
  const CharBox box = line.boxes[size_t(selBox_)];
  // Both parts need at least 8 columns. A box at 10..30 can be split at x from 18 to 23: 18 gives
  // 10..17 on the left, and 23 gives 23..30 on the right.
  if (x - box.left <= 7 || box.right - x + 1 <= 7) return false;
  CharBox first = box, second = box;
  first.right = x - 1, second.left = x;
  first.state = second.state = 129;
  first = TrimToInk(first, page);
  second = TrimToInk(second, page);
  line.boxes[size_t(selBox_)] = first;
  line.boxes.insert(line.boxes.begin() + selBox_ + 1, second);
  for (BoxGroup& g : line.groups) {
    if (selBox_ >= g.first && selBox_ < g.first + g.count) ++g.count;
    else if (g.first > selBox_) ++g.first;
  }
  SelectBox(selLine_, selBox_);
  return true;
}

int CColumn::MergeNarrowBoxes() {
  int merged = 0;
  for (LineRecord& line : lines_) {
    if (line.boxes.size() < 2) continue;
    int64_t sum = 0;
    for (const CharBox& b : line.boxes) sum += b.right - b.left + 1;
    // The mean is taken once, before any merge, so the limit does not drift as boxes grow. Widths
    // 4, 20 and 24 give 16, and only the 4 is below half of it.
    const int64_t mean = sum / int64_t(line.boxes.size());
    for (int j = 0; j < int(line.boxes.size()) && line.boxes.size() > 1;) {
      const CharBox& b = line.boxes[size_t(j)];
      if (int64_t(b.right - b.left + 1) * 2 >= mean) {
        ++j;
        continue;
      }
      // A missing neighbour counts as infinitely far, so the first box goes right and the last
      // goes left. The loop condition guarantees that at least one neighbour exists, and equal
      // gaps go left.
      const int64_t gapLeft = j > 0 ? b.left - line.boxes[size_t(j - 1)].right : INT64_MAX;
      const int64_t gapRight = j + 1 < int(line.boxes.size()) ? line.boxes[size_t(j + 1)].left - b.right : INT64_MAX;
      const int into = gapLeft <= gapRight ? j - 1 : j + 1;
      CharBox& neighbour = line.boxes[size_t(into)];
      neighbour = Union(neighbour, b);
      neighbour.state = 129;
      EraseBoxAt(line, j);
      ++merged;
      if (into < j) continue;  // box j is now the following box
    }
  }
  if (merged) ClearSelection();
  return merged;
}

// --- tables

GridTable* NewGridTable(const std::vector<std::vector<GridCell>>& rows, int32_t columns) {
  auto* g = new GridTable{};
  g->rows = int32_t(rows.size());
  g->columns = columns;
  g->cellsPerRow = new int32_t[rows.size()];
  g->rowCells = new GridCell*[rows.size()];
  for (size_t r = 0; r < rows.size(); ++r) {
    g->cellsPerRow[r] = int32_t(rows[r].size());
    g->rowCells[r] = new GridCell[rows[r].size()];
    std::copy(rows[r].begin(), rows[r].end(), g->rowCells[r]);
  }
  return g;
}

void DeleteGridTable(GridTable* g) {
  if (!g) return;
  for (int32_t r = 0; r < g->rows; ++r) delete[] g->rowCells[r];
  delete[] g->rowCells;
  delete[] g->cellsPerRow;
  delete g;
}

// Text flags must equal exactly one of the three text kinds; a combination gives null, as does an
// unknown flag, and AppendRegion and ReplaceChild then fail without changing the tree.
CRectRoot* CImageBound::CreateChild(const CBox& r, int32_t f) {
  if (f & kRegionTextKinds) {
    if (f != kRegionHorizontal && f != kRegionVertical && f != kRegionLatin) return nullptr;
    return new CColumn(r.left, r.top, r.right, r.bottom, f);
  }
  if (f == kRegionGraphics) return new CGraph(r.left, r.top, r.right, r.bottom);
  if (f == kRegionTable) return new CTable(r.left, r.top, r.right, r.bottom);
  return nullptr;
}

bool CImageBound::Resize(const CBox& rect, const CBox& bound) {
  if (Empty(rect) || !bound.Contains(rect)) return false;
  SetRect(rect);
  ClipChildren();
  return true;
}

CRectRoot* CTable::CreateChild(const CBox& r, int32_t) {
  return new CColumn(r.left, r.top, r.right, r.bottom, kRegionHorizontal);
}

// Grid and cells were built for the old rectangle, so any change of it discards both.
void CTable::SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  Clear();
  CBox::SetRect(l, t, r, b);
}

// A grid goes back to whoever allocated it: DeleteGridTable for adopted ones, the stored release
// function for those from the library. Resetting the pointers makes a second call harmless.
void CTable::Clear() {
  if (grid_) {
    if (ownsGrid_) DeleteGridTable(grid_);
    else if (gridFree_) gridFree_(grid_);
  }
  grid_ = nullptr;
  gridFree_ = nullptr;
  ownsGrid_ = false;
  DeleteChildren();
  cellCount = 0;
}

int CTable::BuildGrid(CPageImage* page, const GridLibrary& lib) {
  if (!page || !page->plane || !lib.extract || !lib.release) return 0;
  const int32_t w = right - left + 1, h = bottom - top + 1;
  if (w <= 0 || h <= 0 || right >= page->width || bottom >= page->height || left < 0 || top < 0) return 0;
  if (grid_) Clear();
  // Rows are packed to whole bytes, so a width of 20 takes 3 bytes per row.
  std::vector<uint8_t> block(size_t((w + 7) / 8) * size_t(h), 0);
  const PlaneRect rect{left, top, right, bottom};
  if (!page->CopyRectBits(rect, block.data(), 0)) return 0;
  GridTable* grid = nullptr;
  if (!lib.extract(block.data(), w, h, 0, &grid) || !grid) {
    if (grid) lib.release(grid);
    return 0;
  }
  // The block is pasted back after extract has had it, so any change made there reaches the page.
  // A failed extraction leaves the page as it was.
  page->PasteRectBits(rect, block.data());
  grid_ = grid;
  gridFree_ = lib.release;
  ownsGrid_ = false;
  if (!BuildCells()) {
    Clear();
    return 0;
  }
  return 1;
}

// The table takes ownership, so the grid must come from NewGridTable and must not be the one
// already held, which Clear frees first.
int CTable::AdoptGrid(GridTable* grid) {
  Clear();
  if (!grid) return 0;
  grid_ = grid;
  ownsGrid_ = true;
  if (!BuildCells()) {
    Clear();
    return 0;
  }
  return 1;
}

int CTable::BuildCells() {
  cellCount = 0;
  if (!grid_) return 0;
  // Only the children go; Clear would also free the grid that is about to be read.
  DeleteChildren();
  for (int r = 0; r < grid_->rows; ++r) {
    for (int j = 0; j < grid_->cellsPerRow[r]; ++j) {
      const GridCell& c = grid_->rowCells[r][j];
      // Counts each grid cell, including those that get no child of their own.
      ++cellCount;
      if (c.textFlag != 1) continue;
      int32_t cellBottom = c.bottom;
      // A text cell extends down over cells with textFlag 0 that lie between the same column
      // lines. If its bottom is 30 and the one below has flag 0 and bottom 60, the cell ends at
      // 60; the first row without such a cell stops it.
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

// Gives the number of child columns that BuildCells makes from the same grid.
int CountTextCells(const GridTable* grid) {
  if (!grid) return 0;
  int n = 0;
  for (int r = 0; r < grid->rows; ++r)
    for (int j = 0; j < grid->cellsPerRow[r]; ++j) n += grid->rowCells[r][j].textFlag == 1;
  return n;
}

// Runs on a copy of the plane because BuildGrid writes its block back to the page it is given, and
// the caller's page is const. A table whose extraction fails is left without grid and cells; the
// result counts the successes.
int RebuildTableGrids(CImageBound& root, const CPageImage& page, const GridLibrary& lib) {
  if (!page.plane) return 0;
  const size_t bytes = page.PlaneBytes();
  HGLOBAL copy = platform::GlobalAlloc(platform::kGmemMoveable, bytes);
  if (!copy) return 0;
  {
    LockedBlock from(page.plane), to(copy);
    if (!from || !to || from.size() < bytes) {
      platform::GlobalFree(copy);
      return 0;
    }
    std::memcpy(to.get(), from.get(), bytes);
  }
  CPageImage work;
  work.AttachPlane(copy, page.width, page.height);
  int built = 0;
  for (int i = 0; i < root.ChildCount(); ++i) {
    CRectRoot* c = root.Child(i);
    if (c->flags != kRegionTable) continue;
    auto* table = static_cast<CTable*>(c);
    table->Clear();
    built += table->BuildGrid(&work, lib);
  }
  return built;
}

namespace {

// Writes the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void PutInt(std::string& out, int32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}

bool WriteBytes(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result matters,
  // since buffered data may only fail to reach the disk at this point.
  return std::fclose(f) == 0 && written;
}

}  // namespace

// A table contributes its cell columns in its own place in the order. The index holds the column
// count, then seven integers per column, so record i starts at byte 4 + 28 * i.
int WriteLineModels(const CImageBound& root, const std::string& folder) {
  std::vector<const CColumn*> columns;
  for (int i = 0; i < root.ChildCount(); ++i) {
    const CRectRoot* c = root.Child(i);
    if (c->flags == kRegionTable) {
      for (int k = 0; k < c->ChildCount(); ++k)
        if (const auto* cell = dynamic_cast<const CColumn*>(c->Child(k))) columns.push_back(cell);
    } else if (const auto* column = dynamic_cast<const CColumn*>(c)) {
      columns.push_back(column);
    }
  }
  std::string idx, dat;
  PutInt(idx, int32_t(columns.size()));
  for (const CColumn* c : columns) {
    // dat.size() is read before the column's lines are appended, so it is the byte offset where
    // they start. One line with 3 boxes and 1 group takes 24 + 60 + 16 = 100 bytes, which puts the
    // next column at 100.
    for (int32_t v : {c->left, c->top, c->right, c->bottom, c->flags, int32_t(c->Lines().size()), int32_t(dat.size())})
      PutInt(idx, v);
    for (const LineRecord& line : c->Lines()) {
      for (int32_t v : {line.rect.left, line.rect.top, line.rect.right, line.rect.bottom, int32_t(line.boxes.size()),
                        int32_t(line.groups.size())})
        PutInt(dat, v);
      // State and type share one integer, with type from bit 8 up: state 1 and type 2 give 513.
      for (const CharBox& b : line.boxes)
        for (int32_t v : {b.left, b.top, b.right, b.bottom, int32_t(b.state) | int32_t(b.type) << 8}) PutInt(dat, v);
      for (const BoxGroup& g : line.groups)
        for (int32_t v : {g.first, g.count, g.spaces, 0}) PutInt(dat, v);
    }
  }
  const std::string base = platform::GbkPathToUtf8(folder) + "/000";
  return WriteBytes(base + ".IDX", idx) && WriteBytes(base + ".DAT", dat) ? 1 : 0;
}

}  // namespace area
