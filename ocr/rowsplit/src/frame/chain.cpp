// chain.cpp - line images, the cutter per line, and the chain of boxes in page coordinates.
#include "chain.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rowsplit {

namespace {

// Follows strokes that leave the piece (page rectangle pc) through its top (dir -1) or bottom
// (dir +1) row for at most `depth` rows and ORs what it finds into the line image.
// Returns the row furthest from the piece that a trace reached (the edge row when none did).
int TraceStrokesH(const Plane& page, Rect pc, LineImage& img, int depth, int dir) {
  int furthest = dir < 0 ? pc.top : pc.bottom;
  if (depth <= 0) return furthest;
  // Sideways reach allowed in one row, a third of the image height with its margins.
  int spread = img.plane.view.height / 3;
  int edge = dir < 0 ? pc.top : pc.bottom;
  for (int x = std::max(pc.left, 0); x <= std::min(pc.right, page.width - 1); ++x) {
    // A trace starts only where ink crosses the edge: the pixel on the edge row and the one
    // directly beyond it must both be set.
    if (!(TestBit(page, x, edge) && TestBit(page, x, edge + dir))) continue;
    int a = x, b = x, reached = edge, resume = x;
    for (int k = 1; k <= depth; ++k) {
      int y = edge + dir * k;
      if (y < 0 || y >= page.height) break;
      int px = -1;
      // The stroke continues from the leftmost ink within the columns gathered so far. As a and b
      // only ever widen, a leaning stroke can be followed to either side; a row with no ink in
      // that span ends the trace.
      for (int c = a; c <= b; ++c)
        if (TestBit(page, c, y)) { px = c; break; }
      if (px < 0) break;
      // The run around px grows by at most spread pixels to the left and spread - 1 to the right;
      // px 50 with spread 10 gives at most 40..59.
      int lo = px, hi = px;
      while (lo - 1 >= 0 && px - (lo - 1) <= spread && TestBit(page, lo - 1, y)) --lo;
      while (hi + 1 < page.width && (hi + 1) - px <= spread - 1 && TestBit(page, hi + 1, y)) ++hi;
      a = std::min(a, lo);
      b = std::max(b, hi);
      reached = y;
      // The scan along the edge resumes after the run found in the first row, so one stroke isn't
      // traced again for each of its columns.
      if (k == 1) resume = hi;
    }
    if (reached != edge) {
      // The copied window runs from the first row beyond the edge to the last row reached, cut to
      // the piece's own columns. All ink in that window is taken, connected to the stroke or not.
      Rect w{std::max(a, pc.left), std::min(reached, edge + dir), std::min(b, pc.right), std::max(reached, edge + dir)};
      w.left = std::max(w.left, 0);
      w.right = std::min(w.right, page.width - 1);
      OrBitRect(page, w, img.plane.view, w.left - img.pageLeft, w.top - img.pageTop);
      furthest = dir < 0 ? std::min(furthest, reached) : std::max(furthest, reached);
    }
    x = std::max(x, resume);
  }
  return furthest;
}

void FillLineFields(INDEXCHAIN* n, int lineTop, int lineHeight, int lineLeft, int lineNo) {
  n->lineTop = static_cast<std::uint16_t>(lineTop);
  n->lineHeight = static_cast<std::uint16_t>(lineHeight);
  n->lineLeft = static_cast<std::uint16_t>(lineLeft);
  n->lineNo = static_cast<std::uint8_t>(lineNo);
}

// Appends nodes of one cut line, splitting it into chain lines of at most
// ROWSPLIT_MAX_LINE_BOXES nodes. Returns false when a node could not be made.
// The links of the packed node are written through the node, never through a pointer to them.
struct ChainBuilder {
  // Stays at the first node once set; callers return it as the finished chain, or free it on
  // failure.
  INDEXCHAIN* head = nullptr;
  INDEXCHAIN* last = nullptr;
  // Runs on across AddLine calls, so each group gets the next number whether it came from a new
  // line or from splitting a long one.
  int lineNo = 0;
  void Append(INDEXCHAIN* n) {
    // Nodes taken from the pending list still point at their old neighbour, so the link is cut
    // before the node becomes the tail.
    n->next = nullptr;
    if (last) last->next = n;
    else head = n;
    last = n;
  }
  // Numbers the nodes of one line in groups; `nodes` are in reading order.
  void AddLine(std::vector<INDEXCHAIN*>& nodes) {
    // A line without boxes uses up no line number.
    if (nodes.empty()) return;
    size_t total = nodes.size();
    for (size_t at = 0; at < total; at += ROWSPLIT_MAX_LINE_BOXES) {
      // The last group takes the remainder: with a limit of N, 2N + 1 nodes become groups of N, N
      // and 1.
      size_t count = std::min<size_t>(ROWSPLIT_MAX_LINE_BOXES, total - at);
      for (size_t i = 0; i < count; ++i) {
        INDEXCHAIN* n = nodes[at + i];
        n->lineNo = static_cast<std::uint8_t>(lineNo);
        n->boxesInLine = static_cast<std::uint8_t>(count);
        n->indexInLine = static_cast<std::uint8_t>(i);
        Append(n);
      }
      ++lineNo;
    }
  }
};

INDEXCHAIN* NewNode(const RowSplitBox& box) {
  INDEXCHAIN* n = new (std::nothrow) INDEXCHAIN;
  if (!n) return nullptr;
  // Copies everything in front of the links in one go. This relies on RowSplitBox having the same
  // layout as the leading part of INDEXCHAIN, so a change to either record must be made in both.
  std::memcpy(n, &box, offsetof(INDEXCHAIN, next));
  n->next = nullptr;
  n->link = nullptr;
  return n;
}

// Zeroes the whole box array before each call, so nothing from the previous line remains. A
// negative count is treated as no boxes and a count above the capacity is cut to it, which keeps
// the callers' indexing within the array.
int RunCutter(RowSplitLineCutter cutter, const LineImage& img, std::vector<RowSplitBox>& boxes, int capacity, int dir, void* ctx) {
  boxes.assign(static_cast<size_t>(capacity), RowSplitBox{});
  int n = cutter(img.plane.view.bits, img.plane.view.width, img.plane.view.height, boxes.data(), capacity, dir, ctx);
  if (n < 0) n = 0;
  return std::min(n, capacity);
}

// A pending box belongs when the point a quarter down its height is above the line's bottom and it
// starts left of the line's right edge. A box with top 100 and height 20 needs a bottom beyond
// 105. The line's top isn't tested, so boxes left from higher up match too.
bool PendingBelongs(const INDEXCHAIN* p, int lineBottom, int lineRight) {
  return p->top + p->height / 4 < lineBottom && p->left < lineRight;
}

// Counts only the leading run of matching nodes and stops at the first that doesn't match, so the
// pending list has to be in line order.
int CountLinePending(const INDEXCHAIN* pending, int lineBottom, int lineRight) {
  int count = 0;
  for (const INDEXCHAIN* p = pending; p; p = p->next) {
    if (PendingBelongs(p, lineBottom, lineRight)) { ++count; continue; }
    // A box under 5 rows high that doesn't match is still counted when its successor does;
    // otherwise it would block the matching boxes behind it.
    if (p->height < 5 && p->next && PendingBelongs(p->next, lineBottom, lineRight)) { ++count; continue; }
    break;
  }
  return count;
}

}  // namespace

// Builds the image piece by piece: the piece's ink first, then ink that continues into the
// margins. Returns false, with line and image untouched, when nothing of the line lies on the
// page. Without pieces the image stays blank.
bool BuildHorLineImage(const Plane& page, ROWLINE* line, const LineImageStyle& style, LineImage* out) {
  int L = std::max(line->left, 0), R = std::min(line->right, page.width - 1);
  int T = std::max(line->top, 0), B = std::min(line->bottom, page.height - 1);
  if (R < L || B < T) return false;
  int h = B - T + 1;
  int m = h / style.marginDivisor;
  // The image starts on a byte boundary and covers whole bytes: columns 13..30 give x0 = 8, three
  // bytes per row and a width of 24.
  int x0 = L & ~7;
  int rowBytes = (R + 8) / 8 - L / 8;
  int width = rowBytes * 8;
  int height = h + 2 * m;
  out->plane = OwnedPlane(width, height, rowBytes);
  out->pageLeft = x0;
  // May be negative for a line near the top of the page; rows above the page then stay blank.
  out->pageTop = T - m;
  const Plane& img = out->plane.view;
  int newTop = T, newBottom = B;
  int np = std::clamp(line->nPieces, 0, ROWSPLIT_MAX_PIECES);
  for (int i = 0; i < np; ++i) {
    Rect pc{line->pieces[i][0], line->pieces[i][1], line->pieces[i][2], line->pieces[i][3]};
    // Pieces are cut to the line's columns but only to the page's rows, so a piece may stick out
    // of the line vertically; OrBitRect drops whatever misses the image.
    pc.left = std::max(pc.left, L); pc.right = std::min(pc.right, R);
    pc.top = std::max(pc.top, 0); pc.bottom = std::min(pc.bottom, page.height - 1);
    if (pc.Empty()) continue;
    OrBitRect(page, pc, img, pc.left - x0, pc.top - out->pageTop);
    for (int x = pc.left; x <= pc.right && style.extendColumns; ++x) {
      if (TestBit(page, x, pc.top)) {
        // Ink in this column is followed straight up until the first blank pixel, for at most the
        // margin m. The loop below does the same downwards.
        for (int k = 1; k <= m; ++k) {
          int y = pc.top - k;
          if (y < 0 || !TestBit(page, x, y)) break;
          SetBit(img, x - x0, y - out->pageTop);
          newTop = std::min(newTop, y);
        }
      }
      if (TestBit(page, x, pc.bottom)) {
        for (int k = 1; k <= m; ++k) {
          int y = pc.bottom + k;
          if (y > page.height - 1 || !TestBit(page, x, y)) break;
          SetBit(img, x - x0, y - out->pageTop);
          newBottom = std::max(newBottom, y);
        }
      }
    }
    // The traces add their ink to the image for every style; the rows they reach change the line's
    // rectangle only when tracesWiden is set.
    int up = TraceStrokesH(page, pc, *out, m, -1);
    int down = TraceStrokesH(page, pc, *out, m, +1);
    if (style.tracesWiden) {
      newTop = std::min(newTop, up);
      newBottom = std::max(newBottom, down);
    }
  }
  // The caller's line now holds the widened rows, so the original top must be read before this
  // call if it is needed to place boxes.
  line->top = newTop;
  line->bottom = newBottom;
  return true;
}

// Turns the line so that image column = page row - T and image row = R + g - page column; the
// page's right side becomes the top. Returns false, changing nothing, when the line misses the
// page.
bool BuildVerLineImage(const Plane& page, ROWLINE* line, LineImage* out) {
  int L = std::max(line->left, 0), R = std::min(line->right, page.width - 1);
  int T = std::max(line->top, 0), B = std::min(line->bottom, page.height - 1);
  if (R < L || B < T) return false;
  int t = R - L + 1;
  // A thickness of 50 gives g = 10 and an image 70 rows high.
  int g = t / 5;
  int width = B - T + 1;
  int height = t + 2 * g;
  int rowBytes = (B - T + 8) / 8;
  out->plane = OwnedPlane(width, height, rowBytes);
  out->pageLeft = T;
  out->pageTop = 0;
  const Plane& img = out->plane.view;
  int xHi = std::min(R + g, page.width - 1), xLo = std::max(L - g, 0);
  // The start row keeps the mapping when the page edge cuts the margin. With R = 995, g = 10 and a
  // page 1000 wide, column 999 goes to row 6 and rows 0..5 stay blank.
  CopyRotBitRect(page, xLo, T, xHi, B, img.bits, height, R + g - xHi);

  // Mask what lies outside the pieces, and follow strokes across the pieces' long edges.
  std::vector<unsigned char> snapshot(out->plane.data);
  // Traces read this unmasked copy, because the margins they follow strokes into are erased from
  // img just before.
  Plane snap(snapshot.data(), width, height, rowBytes);
  auto clearCols = [&](int c0, int c1) { EraseBitRect(img, Rect{c0, 0, c1, height - 1}); };
  int np = std::clamp(line->nPieces, 0, ROWSPLIT_MAX_PIECES);
  int newLeft = L, newRight = R;
  int prevEnd = -1;
  int depth = height / 5, spread = height / 3;
  for (int i = 0; i < np; ++i) {
    int pl = line->pieces[i][0], pt = line->pieces[i][1], pr = line->pieces[i][2], pb = line->pieces[i][3];
    int c0 = std::max(pt - T, 0), c1 = std::min(pb - T, width - 1);
    if (c1 < c0) continue;
    // Columns before the first piece, between pieces and after the last belong to no piece and are
    // cleared. prevEnd is the furthest end so far, so overlapping pieces don't erase each other's
    // columns here.
    if (i == 0 && c0 > 0) clearCols(0, c0 - 1);
    if (i > 0 && c0 > prevEnd + 1) clearCols(prevEnd + 1, c0 - 1);
    prevEnd = std::max(prevEnd, c1);
    // Image rows of the piece's right and left page edges. With R = 60, g = 10 and pr = 55 the
    // right edge is row 15, and rows 0..14 are cleared over this piece's columns.
    int rightRow = R + g - pr, leftRow = R + g - pl;
    if (pr != R + g && rightRow > 0) EraseBitRect(img, Rect{c0, 0, c1, rightRow - 1});
    if (pl != L - g && leftRow + 1 <= height - 1) EraseBitRect(img, Rect{c0, leftRow + 1, c1, height - 1});
    // Traces toward row 0 across the right edge, and toward the last row across the left edge.
    for (int dir : {-1, +1}) {
      int edge = dir < 0 ? rightRow : leftRow;
      if (edge < 0 || edge >= height || depth < 1) continue;
      int deepest = 0;
      for (int c = c0; c <= c1; ++c) {
        // Same tracing as in TraceStrokesH, with image columns as the position along the edge and
        // image rows as the depth.
        if (!(TestBit(snap, c, edge) && TestBit(snap, c, edge + dir))) continue;
        int a = c, b = c, k = 0, resume = c;
        for (int d = 1; d <= depth; ++d) {
          int y = edge + dir * d;
          if (y < 0 || y >= height) break;
          int px = -1;
          for (int x = a; x <= b; ++x)
            if (TestBit(snap, x, y)) { px = x; break; }
          if (px < 0) break;
          int lo = px, hi = px;
          while (lo - 1 >= 0 && px - (lo - 1) <= spread && TestBit(snap, lo - 1, y)) --lo;
          while (hi + 1 < width && (hi + 1) - px <= spread - 1 && TestBit(snap, hi + 1, y)) ++hi;
          a = std::min(a, lo); b = std::max(b, hi);
          k = d;
          if (d == 1) resume = hi;
        }
        if (k > 0) {
          Rect w{std::max(a, c0), std::min(edge + dir, edge + dir * k), std::min(b, c1), std::max(edge + dir, edge + dir * k)};
          OrBitRect(snap, w, img, w.left, w.top);
          deepest = std::max(deepest, k);
        }
        c = std::max(c, resume);
      }
      // One image row is one page column, so the deepest trace is added directly to the piece's
      // edge to widen the line.
      if (dir < 0) newRight = std::max(newRight, pr + deepest);
      else newLeft = std::min(newLeft, pl - deepest);
    }
  }
  // With no pieces nothing is masked, and the whole turned rectangle is kept.
  if (np > 0 && prevEnd + 1 <= width - 1 && prevEnd >= 0) clearCols(prevEnd + 1, width - 1);
  line->left = newLeft;
  line->right = newRight;
  return true;
}

// Nodes of the pending list are moved into the result, not copied, so afterwards the caller's list
// and the returned chain share them. Returns null both when no line gave a node and when a node
// could not be allocated.
INDEXCHAIN* ChainHorLines(const Plane& page, ROWLINE* lines, ROWLINE* eraseRects, INDEXCHAIN* pending,
                          RowSplitLineCutter cutter, int capacity, void* ctx, const LineImageStyle& style) {
  // The call works on a private copy of the page.
  std::vector<unsigned char> copy(page.bits, page.bits + static_cast<size_t>(page.stride) * page.height);
  Plane work(copy.data(), page.width, page.height, page.stride);
  for (ROWLINE* e = style.eraseRects ? eraseRects : nullptr; e; e = e->next) {
    if (e->bottom == 0) continue;
    EraseBitRect(work, Rect{std::max(e->left, 0), std::max(e->top, 0), std::min(e->right, page.width - 1),
                            std::min(e->bottom, page.height - 1)});
  }
  ChainBuilder chain;
  std::vector<RowSplitBox> boxes;
  for (ROWLINE* line = lines; line; line = line->next) {
    // Taken before BuildHorLineImage rewrites the line; the box offsets and the lineLeft field
    // need the original values.
    int L = line->left, T = line->top, B = line->bottom;
    // Must match the margin computed in BuildHorLineImage, since it turns image rows back into
    // page rows below.
    int m = (std::min(B, page.height - 1) - std::max(T, 0) + 1) / style.marginDivisor;
    LineImage img;
    // A line that lies wholly off the page ends the loop; the lines after it are not cut.
    if (!BuildHorLineImage(work, line, style, &img)) break;
    int n = RunCutter(cutter, img, boxes, capacity, 'H', ctx);
    int lineTop = line->top, lineHeight = line->bottom - line->top + 1;
    int lineBottom = line->bottom, lineRight = line->right;
    // Matched against the widened line, so this has to follow the image build.
    int p = CountLinePending(pending, lineBottom, lineRight);
    std::vector<INDEXCHAIN*> nodes;
    bool failed = false;
    auto takePending = [&](INDEXCHAIN* node) {
      FillLineFields(node, lineTop, lineHeight, L, 0);
      nodes.push_back(node);
    };
    for (int i = 0; i < n && !failed; ++i) {
      RowSplitBox box = boxes[static_cast<size_t>(i)];
      box.left = static_cast<std::uint16_t>(box.left + img.pageLeft);
      // Image row 0 is page row max(T, 0) - m: with T = 100 and m = 4, a box at image row 7 lands
      // on page row 103.
      box.top = static_cast<std::uint16_t>(box.top + (std::max(T, 0) - m));
      // Merges by left edge: pending boxes that start left of this cut box go in front of it,
      // provided their middle is above the line's bottom.
      while (p > 0 && pending && pending->top + pending->height / 2 < lineTop + lineHeight && pending->left < box.left) {
        INDEXCHAIN* node = pending;
        pending = pending->next;
        --p;
        takePending(node);
      }
      INDEXCHAIN* node = NewNode(box);
      if (!node) { failed = true; break; }
      FillLineFields(node, lineTop, lineHeight, L, 0);
      nodes.push_back(node);
    }
    // Counted boxes not placed so far close the line, including all of them when the cutter found
    // nothing.
    while (!failed && p > 0 && pending) {
      INDEXCHAIN* node = pending;
      pending = pending->next;
      --p;
      takePending(node);
    }
    if (failed) {
      // The nodes of the unfinished line aren't in the chain yet, so they are deleted separately.
      // Both steps also release pending nodes that were already moved over.
      for (INDEXCHAIN* node : nodes) delete node;
      FreeChain(chain.head);
      return nullptr;
    }
    chain.AddLine(nodes);
  }
  return chain.head;
}

INDEXCHAIN* ChainVerLines(const Plane& page, ROWLINE* lines, RowSplitLineCutter cutter, int capacity, void* ctx) {
  ChainBuilder chain;
  std::vector<RowSplitBox> boxes;
  for (ROWLINE* line = lines; line; line = line->next) {
    int R = std::min(line->right, page.width - 1), L = std::max(line->left, 0), T = std::max(line->top, 0);
    // Computed before the build writes the widened left and right back, so it equals the margin
    // used in the image.
    int g = (R - L + 1) / 5;
    LineImage img;
    if (!BuildVerLineImage(page, line, &img)) break;
    int n = RunCutter(cutter, img, boxes, capacity, 'V', ctx);
    std::vector<INDEXCHAIN*> nodes;
    for (int i = 0; i < n; ++i) {
      RowSplitBox box = boxes[static_cast<size_t>(i)];
      box.left = static_cast<std::uint16_t>(box.left + T);
      // Undoes the turn: left now holds the page row where the box begins and top the page column
      // of its right edge. With R = 60 and g = 10, image row 15 is page column 55.
      box.top = static_cast<std::uint16_t>(R + g - box.top);
      INDEXCHAIN* node = NewNode(box);
      if (!node) {
        for (INDEXCHAIN* x : nodes) delete x;
        FreeChain(chain.head);
        return nullptr;
      }
      // The line fields are turned as well: lineTop is the right edge, lineHeight the thickness
      // and lineLeft the top row, all after widening.
      FillLineFields(node, line->right, line->right - line->left + 1, line->top, 0);
      nodes.push_back(node);
    }
    chain.AddLine(nodes);
  }
  return chain.head;
}

// Expects nodes made with new, as NewNode does; a null chain is fine.
void FreeChain(INDEXCHAIN* chain) {
  while (chain) {
    INDEXCHAIN* n = chain->next;
    delete chain;
    chain = n;
  }
}

ROWLINE* FixedSegmentLines() {
  // Each row is left, top, right, bottom.
  static const int kRects[5][4] = {{12, 4, 888, 66}, {12, 67, 888, 129}, {12, 138, 317, 198}, {59, 199, 638, 264}, {54, 266, 970, 334}};
  ROWLINE* head = nullptr;
  ROWLINE** tail = &head;
  for (const auto& r : kRects) {
    ROWLINE* n = new (std::nothrow) ROWLINE{};
    // A failed allocation yields a shorter list, or null if it was the first.
    if (!n) break;
    n->left = r[0]; n->top = r[1]; n->right = r[2]; n->bottom = r[3];
    *tail = n;
    // Points at the link to fill next, so the list keeps the order of the table.
    tail = &n->next;
  }
  return head;
}

}  // namespace rowsplit
