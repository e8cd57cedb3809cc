// Line segmentation on rendered Korean pages: lines, boxes and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/globalmem.h"
#include "rowsplit/RowSplitK.h"
#include "testkit/GlyphPage.h"

namespace {

struct Handle {
  platform::HGLOBAL h = nullptr;
  explicit Handle(const testkit::PackedPage& p) {
    h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, p.bits.size());
    std::memcpy(platform::GlobalLock(h), p.bits.data(), p.bits.size());
    platform::GlobalUnlock(h);
  }
  ~Handle() { platform::GlobalFree(h); }
};

std::vector<_recblock> Blocks(const testkit::GlyphPage& page) {
  std::vector<_recblock> out;
  for (const auto& b : page.blocks) out.push_back({0, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom, nullptr});
  for (size_t i = 0; i + 1 < out.size(); ++i) out[i].next = &out[i + 1];
  return out;
}

TEST(Segmentation, Explore) {
  testkit::TextStyle style;
  auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(12), style, 2, 2480, 40);
  testkit::SavePbm(page.page, "/tmp/i29-page.pbm");
  auto blocks = Blocks(page);
  Handle h(page.page);
  LINEINDEX* idx = GetIdx(h.h, page.page.width, page.page.height, blocks.data(), nullptr);
  int b = 0;
  for (LINEINDEX* li = idx; li; li = li->next, ++b) {
    int lines = 0, boxes = 0, last = -1;
    for (INDEXCHAIN* c = li->chain; c; c = c->next) {
      if (c->lineNo != last) { ++lines; last = c->lineNo; }
      ++boxes;
    }
    int truthGlyphs = 0;
    for (auto& l : page.blocks[li->blockIndex].lines) truthGlyphs += static_cast<int>(l.glyphs.size());
    if (b == 0) {
      for (INDEXCHAIN* c = li->chain; c && c->lineNo == 0; c = c->next) printf("[%d+%d %d] ", c->left, c->width, c->cutCode);
      printf("\n");
      for (auto& g : page.blocks[0].lines[0].glyphs) printf("[%d..%d] ", g.box.left, g.box.right);
      printf("\n");
    }
    printf("block %d: lines %d (truth %zu) boxes %d (truth %d)\n", li->blockIndex, lines, page.blocks[li->blockIndex].lines.size(), boxes, truthGlyphs);
  }
  FreeIdx(idx);
}

}  // namespace
