// pipeline.cpp - the steps of the segmentation entries: clearing outside the blocks, blocks to
// chains in one context, vertical lines reversed, and the chains as segmentation regions.
#include "pipeline.h"

#include <memory>

#include "rowsplit/segment.h"

#include <algorithm>
#include <new>
#include <vector>

#include "frame/chain.h"
#include "frame/rowsegment.h"
#include "platform/globalmem.h"

namespace rowsplit::korean {


// A locked page handle; unlocks on destruction.
LockedPage::LockedPage(void* handle, int width, int height) : h_(static_cast<platform::HGLOBAL>(handle)) {
  // On each early return plane_ is left unassigned, and the destructor unlocks only when
  // plane_.bits is set, so a lock that was not taken is not released.
  if (!h_ || width <= 0 || height <= 0 || width > ROWSPLIT_MAX_SIDE || height > ROWSPLIT_MAX_SIDE) return;
  // The stride is widened to size_t before the multiplication, so the product is not computed in
  // int. A handle smaller than this is refused before locking, because later code addresses whole
  // rows.
  size_t need = static_cast<size_t>(PlaneStride(width)) * height;
  if (platform::GlobalSize(h_) < need) return;
  auto* bits = static_cast<unsigned char*>(platform::GlobalLock(h_));
  if (!bits) return;
  plane_ = Plane(bits, width, height);
}

LockedPage::~LockedPage() {
  if (plane_.bits) platform::GlobalUnlock(h_);
}


// Clamps the caller's blocks to the page and clears every pixel outside them.
void ClearOutsideBlocks(const Plane& page, _recblock* blocks) {
  // Clearing happens in the page itself, so the ink has to be copied first; the blocks are then
  // restored from this copy.
  std::vector<unsigned char> saved(page.bits, page.bits + static_cast<size_t>(page.stride) * page.height);
  std::fill(page.bits, page.bits + saved.size(), 0);
  Plane from(saved.data(), page.width, page.height, page.stride);
  for (_recblock* b = blocks; b; b = b->next) {
    // The clamped values are written back into the caller's list, where segmentation and
    // BuildSegRegions read them later. Right and bottom are inclusive: on a page 100 wide, a right
    // of 100 becomes 99.
    b->left = std::max(b->left, 0);
    b->top = std::max(b->top, 0);
    b->right = std::min(b->right, page.width - 1);
    b->bottom = std::min(b->bottom, page.height - 1);
    // A block wholly off the page ends up inverted, e.g. left 120 and right 99, and restores
    // nothing. It stays in the list, so block indexes still count it.
    if (b->right < b->left || b->bottom < b->top) continue;
    rowsplit::OrBitRect(from, rowsplit::Rect{b->left, b->top, b->right, b->bottom}, page, b->left, b->top);
  }
}


void FreeLineIndex(LINEINDEX* list) {
  while (list) {
    LINEINDEX* n = list->next;
    rowsplit::FreeChain(list->chain);
    delete list;
    list = n;
  }
}

// Clears the page in place before segmenting it, then builds one node per block line entry. The
// caller owns the result and frees it with FreeLineIndex. Null means failure or simply no lines.
LINEINDEX* GetIdxInContext(void* hImage, int width, int height, _recblock* blocks, SplitContext* ctx) {
  LockedPage page(hImage, width, height);
  if (!page.ok()) return nullptr;
  ClearOutsideBlocks(page.plane(), blocks);
  BLOCKLine* blockLines = rowsplit::SegmentBlocks(page.plane(), blocks);
  LINEINDEX* head = nullptr;
  LINEINDEX** tail = &head;
  for (BLOCKLine* bl = blockLines; bl; bl = bl->next) {
    LINEINDEX* node = new (std::nothrow) LINEINDEX{};
    if (!node) {
      // Frees the finished nodes with their chains, then the block lines, so a failed allocation
      // returns nothing partial.
      FreeLineIndex(head);
      rowsplit::FreeBlockLines(blockLines);
      return nullptr;
    }
    node->blockIndex = bl->blockIndex;
    node->vertical = bl->direction;
    if (bl->direction & 1)
      node->chain = rowsplit::ChainVerLines(page.plane(), bl->lines, rowsplit::korean::CutLine, rowsplit::kKoreanBoxCapacity, ctx);
    else
      node->chain = rowsplit::ChainHorLines(page.plane(), bl->lines, nullptr, nullptr, rowsplit::korean::CutLine,
                                            rowsplit::kKoreanBoxCapacity, ctx);
    *tail = node;
    tail = &node->next;
  }
  rowsplit::FreeBlockLines(blockLines);
  return head;
}

// The lines of a vertical block's chain in reverse order (the rightmost column of text, cut
// last, becomes line 0); nodes are grouped by a change of line number.
INDEXCHAIN* ReverseVerticalLines(INDEXCHAIN* chain) {
  std::vector<std::pair<INDEXCHAIN*, INDEXCHAIN*>> lines;  // first and last node of each line
  for (INDEXCHAIN* n = chain; n;) {
    INDEXCHAIN* first = n;
    INDEXCHAIN* last = n;
    while (last->next && last->next->lineNo == first->lineNo) last = last->next;
    n = last->next;
    lines.push_back({first, last});
  }
  INDEXCHAIN* head = nullptr;
  INDEXCHAIN* tail = nullptr;  // the packed node's links are written through the node
  int k = 0;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it, ++k) {
    for (INDEXCHAIN* n = it->first;; n = n->next) {
      // The number wraps after 255, but neighbouring lines still differ, which is what the
      // grouping in BuildSegRegions depends on.
      n->lineNo = static_cast<std::uint8_t>(k);
      // The stop is the run's stored last node, not a null link, because that node may still point
      // into the next original line.
      if (n == it->second) break;
    }
    if (tail) tail->next = it->first;
    else head = it->first;
    tail = it->second;
  }
  // The new last node comes from the original first line and may still link to the second; without
  // this the chain would be a cycle.
  if (tail) tail->next = nullptr;
  return head;
}

void FreeSegRegions(_seg_regioninfo* r) {
  while (r) {
    _seg_regioninfo* nr = r->next;
    for (_seg_lineinfo* l = r->lines; l;) {
      _seg_lineinfo* nl = l->next;
      for (_seg_charinfo* c = l->chars; c;) {
        _seg_charinfo* nc = c->next;
        delete c;
        c = nc;
      }
      delete l;
      l = nl;
    }
    delete r;
    r = nr;
  }
}

namespace {

// For ch 3, cutCode 777 and vertical text the low byte is 3 + 32 + 128 = 163; an odd aux makes it
// 419. The mask keeps a carry out of the 0x100 bit.
int BoxFlags(const INDEXCHAIN& c, bool vertical) {
  int low = c.ch;
  if (c.cutCode == 777) low += 0x20;
  if (c.cutCode == 778) low += 0x40;
  if (vertical) low += 0x80;
  return (low & 0xFF) | ((c.aux & 1) ? 0x100 : 0);
}

}  // namespace

// Copies values out of list and blocks and keeps no pointer to either. If an allocation fails, the
// regions linked so far are returned, so a result can be incomplete.
_seg_regioninfo* BuildSegRegions(LINEINDEX* list, _recblock* blocks) {
  _seg_regioninfo* head = nullptr;
  _seg_regioninfo** tail = &head;
  for (LINEINDEX* li = list; li; li = li->next) {
    const _recblock* b = blocks;
    // blockIndex counts from 0 along the same list that was segmented; an index past its end stops
    // the build.
    for (int i = 0; b && i < li->blockIndex; ++i) b = b->next;
    if (!b) break;
    auto* region = new (std::nothrow) _seg_regioninfo{};
    if (!region) return head;
    bool vertical = li->vertical & 1;
    region->flags = vertical ? 1 : 0;
    region->left = b->left; region->top = b->top; region->right = b->right; region->bottom = b->bottom;
    *tail = region;
    tail = &region->next;
    _seg_lineinfo* line = nullptr;
    _seg_lineinfo** lineTail = &region->lines;
    _seg_charinfo** boxTail = nullptr;
    int prevLine = -1;
    for (INDEXCHAIN* c = li->chain; c; c = c->next) {
      auto* box = new (std::nothrow) _seg_charinfo{};
      if (!box) return head;
      if (!vertical) {
        box->left = c->left; box->top = c->top; box->right = c->left + c->width - 1; box->bottom = c->top + c->height - 1;
      } else {
        // Vertical chains hold turned coordinates: top is the page x of the right edge, left is
        // the page y. With left 40, top 100, width 12 and height 20, the box spans x 81 to 100 and
        // y 40 to 51.
        box->left = c->top - c->height + 1; box->right = c->top; box->top = c->left; box->bottom = c->left + c->width - 1;
      }
      box->flags = BoxFlags(*c, vertical);
      if (c->lineNo != prevLine || !line) {
        line = new (std::nothrow) _seg_lineinfo{};
        // The box is not linked yet, so it must be deleted here; FreeSegRegions could not reach
        // it.
        if (!line) { delete box; return head; }
        if (!vertical) {
          line->top = c->lineTop; line->bottom = c->lineTop + c->lineHeight - 1; line->left = c->lineLeft; line->right = box->right;
        } else {
          line->left = c->lineTop - c->lineHeight + 1; line->right = c->lineTop; line->top = c->lineLeft;
          line->bottom = region->nLines == 0 ? c->lineLeft + c->width - 1 : box->bottom;
        }
        *lineTail = line;
        lineTail = &line->next;
        boxTail = &line->chars;
        ++region->nLines;
        // The region starts as the block's rectangle and only grows, to cover lines that reach
        // beyond it.
        region->left = std::min(region->left, line->left); region->top = std::min(region->top, line->top);
        region->right = std::max(region->right, line->right); region->bottom = std::max(region->bottom, line->bottom);
        prevLine = c->lineNo;
      } else if (!vertical) {
        line->right = box->right;
        region->right = std::max(region->right, box->right);
      } else {
        line->bottom = box->bottom;
        region->bottom = std::max(region->bottom, box->bottom);
      }
      *boxTail = box;
      boxTail = &box->next;
      ++line->nChars;
    }
  }
  return head;
}

}  // namespace rowsplit::korean

namespace rowsplit {

// Lines are reversed before the regions are built, since regions take their line order from the
// chain. The list can be freed afterwards because the regions are separate copies, which the
// caller releases with FreeSegmentation.
_seg_regioninfo* SegmentKorean(void* hImage, int width, int height, _recblock* blocks, KGLYPH_HANDLE* classifier) {
  auto ctx = std::make_unique<korean::SplitContext>();
  korean::InitSplitContext(ctx.get());
  ctx->classifier = classifier;
  LINEINDEX* list = korean::GetIdxInContext(hImage, width, height, blocks, ctx.get());
  for (LINEINDEX* li = list; li; li = li->next)
    if (li->vertical & 1) li->chain = korean::ReverseVerticalLines(li->chain);
  _seg_regioninfo* regions = korean::BuildSegRegions(list, blocks);
  korean::FreeLineIndex(list);
  return regions;
}

void FreeSegmentation(_seg_regioninfo* regions) { korean::FreeSegRegions(regions); }

}  // namespace rowsplit
