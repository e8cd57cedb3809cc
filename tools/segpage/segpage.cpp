// segpage - segments a page picture into text lines and character boxes with the Korean line
// segmentation, and prints or draws what it found.
//
//   segpage PICTURE [--vertical] [--dict DIR] [--draw OUT.png]
//   segpage --sample OUT_PAGE.png [--columns N] [--font FAMILY]   draws a Korean sample page first
//
// The blocks come from a simple ink-box layout: ink is gathered on a grid of 16-pixel cells,
// neighbouring cells (within 4 cells along a line, 2 across it) join, and each group's
// ink box is one block. With --dict the cutter consults the classifier kglyph.db of that folder;
// without it the cut is the one KX_KR40_SegImg makes. Output: one line per text line, its
// rectangle and its boxes as left-top-right-bottom:code, and with --draw a copy of the page with
// the lines in blue and the boxes in red (boxes split for the recogniser to join in orange).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kglyph/kglyph.h"
#include "picturefiles/picture.h"
#include "platform/globalmem.h"
#include "rowsplit/RowSplitK.h"
#include "rowsplit/segment.h"
#include "testkit/GlyphPage.h"

namespace {

constexpr int kCell = 16;

struct Page {
  int width = 0, height = 0;
  std::vector<unsigned char> bits;
  bool At(int x, int y) const { return (bits[size_t(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; }
};

bool LoadPage(const std::string& path, Page* page) {
  picturefiles::Picture pic;
  if (!picturefiles::LoadPicture(path, pic) || pic.Empty()) return false;
  if (pic.width > ROWSPLIT_MAX_SIDE || pic.height > ROWSPLIT_MAX_SIDE) return false;
  page->width = pic.width;
  page->height = pic.height;
  int stride = (pic.width + 7) / 8;
  page->bits.assign(size_t(stride) * pic.height, 0);
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t* row = pic.Row(y);
    for (int x = 0; x < pic.width; ++x) {
      int grey = (row[3 * x] + 2 * row[3 * x + 1] + row[3 * x + 2]) / 4;
      if (grey < 128) page->bits[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return true;
}

// Groups of inked cells, each as the ink box of its cells.
std::vector<_recblock> LayoutBlocks(const Page& page, bool vertical) {
  int gw = (page.width + kCell - 1) / kCell, gh = (page.height + kCell - 1) / kCell;
  std::vector<int> ink(size_t(gw) * gh, 0);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.At(x, y)) ++ink[size_t(y / kCell) * gw + x / kCell];
  std::vector<int> label(ink.size(), -1);
  std::vector<_recblock> blocks;
  int reachX = vertical ? 2 : 4, reachY = vertical ? 4 : 2;
  for (int cy = 0; cy < gh; ++cy)
    for (int cx = 0; cx < gw; ++cx) {
      if (ink[size_t(cy) * gw + cx] < 2 || label[size_t(cy) * gw + cx] >= 0) continue;
      int id = int(blocks.size());
      _recblock b{vertical ? 1 : 0, page.width, page.height, -1, -1, nullptr};
      std::vector<std::pair<int, int>> stack{{cx, cy}};
      label[size_t(cy) * gw + cx] = id;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        b.left = std::min(b.left, x * kCell);
        b.top = std::min(b.top, y * kCell);
        b.right = std::max(b.right, std::min(x * kCell + kCell - 1, page.width - 1));
        b.bottom = std::max(b.bottom, std::min(y * kCell + kCell - 1, page.height - 1));
        for (int dy = -reachY; dy <= reachY; ++dy)
          for (int dx = -reachX; dx <= reachX; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
            size_t k = size_t(ny) * gw + nx;
            if (ink[k] < 2 || label[k] >= 0) continue;
            label[k] = id;
            stack.push_back({nx, ny});
          }
      }
      blocks.push_back(b);
    }
  std::sort(blocks.begin(), blocks.end(), [](const _recblock& a, const _recblock& b) {
    return a.left / 200 != b.left / 200 ? a.left < b.left : a.top < b.top;
  });
  for (size_t i = 0; i + 1 < blocks.size(); ++i) blocks[i].next = &blocks[i + 1];
  return blocks;
}

void Draw(picturefiles::Picture& pic, int l, int t, int r, int b, uint8_t blue, uint8_t green, uint8_t red) {
  auto put = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return;
    uint8_t* p = pic.Row(y) + 3 * x;
    p[0] = blue; p[1] = green; p[2] = red;
  };
  for (int x = l; x <= r; ++x) { put(x, t); put(x, b); }
  for (int y = t; y <= b; ++y) { put(l, y); put(r, y); }
}

int Usage() {
  std::fprintf(stderr,
               "usage: segpage PICTURE [--vertical] [--dict DIR] [--draw OUT.png]\n"
               "       segpage --sample OUT_PAGE.png [--columns N] [--font FAMILY] [--draw OUT.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, draw, dict, sample, font = "NanumGothic";
  bool vertical = false;
  int columns = 2;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--vertical") vertical = true;
    else if (a == "--dict") dict = next();
    else if (a == "--draw") draw = next();
    else if (a == "--sample") sample = next();
    else if (a == "--columns") columns = std::atoi(next().c_str());
    else if (a == "--font") font = next();
    else if (!a.empty() && a[0] != '-') input = a;
    else return Usage();
  }
  Page page;
  if (!sample.empty()) {
    testkit::TextStyle style;
    style.family = font;
    auto rendered = testkit::RenderGlyphPage(testkit::SampleKoreanText(10 * columns), style, columns, 2480, 30);
    picturefiles::Picture pic;
    pic.Resize(rendered.page.width, rendered.page.height);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        if (rendered.page.At(x, y)) std::memset(pic.Row(y) + 3 * x, 0, 3);
    if (!picturefiles::SavePng(sample, pic)) {
      std::fprintf(stderr, "segpage: cannot write %s\n", sample.c_str());
      return 1;
    }
    input = sample;
  }
  if (input.empty()) return Usage();
  if (!LoadPage(input, &page)) {
    std::fprintf(stderr, "segpage: cannot read %s as a picture\n", input.c_str());
    return 1;
  }
  std::vector<_recblock> blocks = LayoutBlocks(page, vertical);
  std::printf("%s: %d x %d, %zu blocks\n", input.c_str(), page.width, page.height, blocks.size());
  if (blocks.empty()) return 0;

  platform::HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, page.bits.size());
  std::memcpy(platform::GlobalLock(h), page.bits.data(), page.bits.size());
  platform::GlobalUnlock(h);
  KGLYPH_HANDLE* classifier = nullptr;
  if (!dict.empty()) {
    std::string path = dict + "/kglyph.db";
    classifier = KGLYPH_Open(path.c_str());
    if (!classifier) {
      std::fprintf(stderr, "segpage: cannot open %s\n", path.c_str());
      return 1;
    }
  }
  _seg_regioninfo* regions = rowsplit::SegmentKorean(h, page.width, page.height, blocks.data(), classifier);
  KGLYPH_Close(classifier);

  picturefiles::Picture pic;
  if (!draw.empty()) picturefiles::LoadPicture(input, pic);
  int r = 0;
  for (_seg_regioninfo* region = regions; region; region = region->next, ++r) {
    std::printf("region %d: %d,%d-%d,%d, %d lines\n", r, region->left, region->top, region->right, region->bottom, region->nLines);
    int n = 0;
    for (_seg_lineinfo* line = region->lines; line; line = line->next, ++n) {
      std::printf("  line %d: %d,%d-%d,%d, %d boxes:", n, line->left, line->top, line->right, line->bottom, line->nChars);
      if (!pic.Empty()) Draw(pic, line->left, line->top, line->right, line->bottom, 255, 80, 0);
      for (_seg_charinfo* c = line->chars; c; c = c->next) {
        std::printf(" %d,%d-%d,%d", c->left, c->top, c->right, c->bottom);
        if (c->flags & 0x60) std::printf("*");
        if (!pic.Empty()) {
          if (c->flags & 0x60) Draw(pic, c->left, c->top, c->right, c->bottom, 0, 140, 255);
          else Draw(pic, c->left, c->top, c->right, c->bottom, 0, 0, 230);
        }
      }
      std::printf("\n");
    }
  }
  KX_KR40_FreeSegInfo(regions);
  platform::GlobalFree(h);
  if (!draw.empty() && (pic.Empty() || !picturefiles::SavePng(draw, pic))) {
    std::fprintf(stderr, "segpage: cannot write %s\n", draw.c_str());
    return 1;
  }
  return 0;
}
