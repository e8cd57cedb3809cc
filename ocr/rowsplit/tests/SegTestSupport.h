// SegTestSupport.h - pages, handles and block lists for the segmentation tests.
#pragma once

#include <cstring>
#include <vector>

#include "platform/globalmem.h"
#include "rowsplit/records.h"
#include "testkit/GlyphPage.h"

namespace segtest {

// A movable block holding a copy of the page; freed with the object.
struct PageHandle {
  platform::HGLOBAL h = nullptr;
  explicit PageHandle(const testkit::PackedPage& p) {
    h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, p.bits.size());
    std::memcpy(platform::GlobalLock(h), p.bits.data(), p.bits.size());
    platform::GlobalUnlock(h);
  }
  ~PageHandle() { platform::GlobalFree(h); }
  PageHandle(const PageHandle&) = delete;
  PageHandle& operator=(const PageHandle&) = delete;
  std::vector<unsigned char> Bytes() const {
    size_t n = platform::GlobalSize(h);
    auto* p = static_cast<unsigned char*>(platform::GlobalLock(h));
    std::vector<unsigned char> out(p, p + n);
    platform::GlobalUnlock(h);
    return out;
  }
};

// Caller-owned block list (linked through the vector).
struct BlockList {
  std::vector<_recblock> nodes;
  void Add(int dir, int l, int t, int r, int b) { nodes.push_back({dir, l, t, r, b, nullptr}); }
  _recblock* Head() {
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    if (!nodes.empty()) nodes.back().next = nullptr;
    return nodes.empty() ? nullptr : nodes.data();
  }
};

inline BlockList BlocksOf(const testkit::GlyphPage& page, int direction = 0) {
  BlockList out;
  for (const auto& b : page.blocks) out.Add(direction, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
  return out;
}

inline testkit::PackedPage BlankPage(int w, int h) {
  testkit::PackedPage p;
  p.width = w;
  p.height = h;
  p.bits.assign(static_cast<size_t>(p.Stride()) * h, 0);
  return p;
}

inline void FillRect(testkit::PackedPage& p, int l, int t, int r, int b) {
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) p.Set(x, y);
}

// The page turned a quarter turn clockwise: a horizontal text page becomes a vertical one whose
// first line is the rightmost column.
inline testkit::PackedPage TurnClockwise(const testkit::PackedPage& p) {
  testkit::PackedPage out = BlankPage(p.height, p.width);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y)) out.Set(p.height - 1 - y, x);
  return out;
}

}  // namespace segtest
