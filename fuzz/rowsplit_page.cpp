// Page pictures and block lists from anywhere through the Korean line segmentation: every
// block is cut into lines and boxes without a read outside the page, and every box it returns
// lies on the page.
#include "FuzzSupport.h"
#include "platform/globalmem.h"
#include "rowsplit/RowSplitK.h"

namespace {

// Sizes are taken modulo these limits plus one, so a width is 1 to 1600 and never zero: 1599 gives
// 1600, and 1600 wraps to 1.
constexpr int kMaxWidth = 1600;
constexpr int kMaxHeight = 400;

FuzzBytes Seed(int w, int h, int rows, int cols, int boxW, int boxH, int dir) {
  FuzzBytes out;
  // Low byte first, as U16 values are laid out in the input. A negative value survives the trip:
  // -5 is stored as FB FF and the int16_t cast on the reading side makes it -5 again.
  auto u16 = [&](int v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  u16(w);
  u16(h);
  out.push_back(2);
  for (int b = 0; b < 2; ++b) {
    // The first block covers the left half of the page; the second hangs over it on the left,
    // right and bottom, to exercise clipping.
    out.push_back(uint8_t(dir));
    u16(b ? -5 : 0); u16(0); u16(b ? w + 40 : w / 2); u16(b ? h + 9 : h - 1);
  }
  int stride = (w + 7) / 8;
  FuzzBytes page(size_t(stride) * h, 0);
  // Boxes start at 10 and repeat every boxW + 6 across and boxH + 14 down, so 30-high boxes begin
  // at rows 10, 54, 98. The modulo test leaves gaps in the ink, and bit 0x80 is the leftmost pixel
  // of a byte.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (int y = 10 + r * (boxH + 14); y < 10 + r * (boxH + 14) + boxH && y < h; ++y)
        for (int x = 10 + c * (boxW + 6); x < 10 + c * (boxW + 6) + boxW && x < w; ++x)
          if ((x * 7 + y * 3) % 11 != 0) page[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
  out.insert(out.end(), page.begin(), page.end());
  return out;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {Seed(640, 200, 4, 20, 26, 30, 0), Seed(300, 380, 6, 8, 30, 40, 1), Seed(1500, 60, 1, 50, 20, 36, 0),
          Seed(64, 64, 1, 1, 30, 28, 0)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  int width = int(in.U16() % kMaxWidth) + 1;
  int height = int(in.U16() % kMaxHeight) + 1;
  int count = in.Byte() % 5;
  std::vector<_recblock> blocks(count);
  for (int i = 0; i < count; ++i) {
    blocks[i].direction = in.Byte() & 1;
    blocks[i].left = int16_t(in.U16());
    blocks[i].top = int16_t(in.U16());
    blocks[i].right = int16_t(in.U16());
    blocks[i].bottom = int16_t(in.U16());
    // The links point into the vector itself, which has its final size already; growing it after
    // this would leave them dangling.
    blocks[i].next = i + 1 < count ? &blocks[i + 1] : nullptr;
  }
  std::string_view rest = in.Rest();
  size_t bytes = size_t((width + 7) / 8) * height;
  platform::HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, bytes);
  auto* page = static_cast<uint8_t*>(platform::GlobalLock(h));
  // A short input is repeated until the page is full; with no bytes left the page stays blank from
  // the zeroed allocation.
  for (size_t i = 0; i < bytes && !rest.empty(); ++i) page[i] = uint8_t(rest[i % rest.size()]);
  platform::GlobalUnlock(h);

  LINEINDEX* list = GetIdx(h, width, height, count ? blocks.data() : nullptr, nullptr);
  for (LINEINDEX* li = list; li; li = li->next) {
    FUZZ_CHECK(li->blockIndex >= 0 && li->blockIndex < count);
    for (INDEXCHAIN* c = li->chain; c; c = c->next) {
      FUZZ_CHECK(c->width > 0 && c->height > 0);
      // Boxes of a vertical line are in turned coordinates: top is a page column and height runs
      // from it towards column 0, while left and width run down the page. Top 99 with height 30
      // covers columns 70 to 99.
      if (li->vertical & 1) {
        FUZZ_CHECK(c->top < width && c->top - c->height + 1 >= 0 && c->left + c->width <= height);
      } else {
        // The right edge is held to the row's whole bytes, not to the width: at width 641 a box
        // may reach 648.
        FUZZ_CHECK(c->left + c->width <= ((width + 7) / 8) * 8 && c->top + c->height <= height);
      }
    }
  }
  FreeIdx(list);
  platform::GlobalFree(h);
  return 0;
}
