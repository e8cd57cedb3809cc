// Segmentation results and pages from anywhere through the Korean character library, with and
// without the dictionary pass: boxes may lie partly or wholly off the page, be inverted, huge
// or tiny, and lines may hold more boxes than their count says; every result line's count
// matches its characters and the list is freed whole.
#include <algorithm>

#include "FuzzSupport.h"
#include "kglyph/kglyph.h"
#include "kglyph/model.h"
#include "kglyphset/KGLYPHSET.h"

namespace {

// With the height limit this keeps a page to 100 x 300 = 30000 bytes.
constexpr int kMaxWidth = 800;
constexpr int kMaxHeight = 300;

// A small model: eight projected values summing the direction planes, prototypes of a few
// shapes in both cluster groups.
KGLYPH_HANDLE* Model() {
  // Made on the first call and shared by all later inputs. KGLYPH_Open takes a path, so the model
  // goes through a scratch file.
  static KGLYPH_HANDLE* handle = [] {
    kglyph::KglyphContents c;
    c.projectedCount = 8;
    c.mean.assign(kglyph::kFeatureCount, 0);
    c.projection.assign(8 * kglyph::kFeatureCount, 0);
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 49; ++i) c.projection[r * kglyph::kFeatureCount + 49 * r + i] = 64;
    const std::uint16_t classes[] = {0, 117, 1513, 2342, 7239, 7285, 7300, 7302, 7333, 7407, 7428, 7478};
    for (std::size_t p = 0; p < std::size(classes); ++p) {
      // The remainder stays within 0 to 119 and so fits a signed byte: p = 3, d = 1 gives 122 %
      // 120 = 2.
      for (int d = 0; d < 8; ++d) c.prototypes.push_back(static_cast<std::int8_t>((p * 37 + d * 11) % 120));
      c.classes.push_back(classes[p]);
    }
    // Both centres are the same, eight values of 20 each, and the ends below give each cluster six
    // of the twelve prototypes.
    c.centres.assign(16, 20);
    c.clusterEnds = {6, static_cast<std::int16_t>(std::size(classes))};
    c.clustersSearched = 1;
    c.groupSplit = 1;
    const auto image = kglyph::WriteKglyphModel(c);
    static ScratchFile file("korean_recognition_kglyph.db");
    file.Write(image.data(), image.size());
    return KGLYPH_Open(file.Path().c_str());
  }();
  return handle;
}

void NoLine(char*) {}

// Writes the layout the target reads: width, height, a line count, then for each line a box count
// and five 16-bit values a box, low byte first, and last the page bits. The order and sizes here
// must change together with the target's reads. An odd perLine also makes the target overstate
// that line's count.
FuzzBytes Seed(int w, int h, int lines, int perLine, int boxW, int boxH, int flags) {
  FuzzBytes out;
  auto u16 = [&](int v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  u16(w);
  u16(h);
  out.push_back(uint8_t(lines));
  for (int l = 0; l < lines; ++l) {
    out.push_back(uint8_t(perLine));
    for (int b = 0; b < perLine; ++b) {
      const int x = 4 + b * (boxW + 4), y = 4 + l * (boxH + 8);
      // Right and bottom are inclusive: a box 20 wide at x = 4 ends at 23, and the next starts at
      // 28.
      u16(x); u16(y); u16(x + boxW - 1); u16(y + boxH - 1);
      u16(b == 0 ? flags : 0);
    }
  }
  const int stride = (w + 7) / 8;
  // Or-ing in 0x11 keeps two bits set in every byte, so no part of the page is blank for eight
  // pixels running.
  for (int i = 0; i < stride * h; ++i) out.push_back(uint8_t((i * 37) % 255 | 0x11));
  return out;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // The third and fourth seeds run off the page: of forty boxes 2 wide, the last starts at 4 + 39
  // * 6 = 238, far beyond a page about 64 wide.
  return {Seed(200, 60, 2, 5, 20, 20, 0), Seed(120, 120, 1, 3, 30, 30, 0x80), Seed(700, 260, 1, 2, 610, 200, 0x40),
          Seed(64, 16, 1, 40, 2, 3, 0x21)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int w = 1 + static_cast<int>(in.U16() % kMaxWidth), h = 1 + static_cast<int>(in.U16() % kMaxHeight);
  const int lines = in.Byte() % 4;
  // Both vectors get their final size here, because the lines point to one another and into the
  // box vectors.
  std::vector<std::vector<_seg_charinfo>> boxes(lines);
  std::vector<_seg_lineinfo> segLines(lines);
  for (int l = 0; l < lines; ++l) {
    const int n = in.Byte();
    // A box takes five 16-bit reads, 10 bytes. When fewer are left the chain ends early, whatever
    // n says.
    for (int b = 0; b < n && in.Left() >= 10; ++b) {
      _seg_charinfo box{};
      // The cast lets coordinates go negative: 0xFFFF becomes -1.
      box.left = static_cast<std::int16_t>(in.U16());
      box.top = static_cast<std::int16_t>(in.U16());
      box.right = static_cast<std::int16_t>(in.U16());
      box.bottom = static_cast<std::int16_t>(in.U16());
      box.flags = static_cast<std::int32_t>(in.U16());
      boxes[l].push_back(box);
    }
    // Linked only once the line has all its boxes, since push_back may move them and leave the
    // pointers dangling. The last box keeps its null next.
    for (std::size_t b = 0; b + 1 < boxes[l].size(); ++b) boxes[l][b].next = &boxes[l][b + 1];
    _seg_lineinfo& line = segLines[l];
    // An odd count byte makes the count claim 256 more boxes than the chain holds.
    line.nChars = static_cast<std::int16_t>(boxes[l].size() + ((n & 1) ? 0x100 : 0));
    line.chars = boxes[l].empty() ? nullptr : boxes[l].data();
    line.left = 0, line.top = 0, line.right = w - 1, line.bottom = h - 1;
    // Stretches the line up and down to its boxes, even off the page; left and right stay at the
    // page's edges.
    for (const auto& b : boxes[l]) {
      line.top = std::min<int>(line.top, b.top);
      line.bottom = std::max<int>(line.bottom, b.bottom);
    }
    line.next = l + 1 < lines ? &segLines[l + 1] : nullptr;
  }
  _seg_regioninfo region{};
  region.nLines = static_cast<std::int16_t>(lines);
  region.lines = lines ? segLines.data() : nullptr;
  region.right = w - 1, region.bottom = h - 1;
  // Taken from the input's length, so it uses up no byte of the layout.
  region.flags = static_cast<std::int32_t>(size % 2);
  const std::string_view rest = in.Rest();
  const std::size_t stride = (w + 7) / 8;
  // Exactly the page's size, so reads beyond it can be caught. A short input leaves the remaining
  // pixels 0, and surplus bytes are dropped.
  std::vector<unsigned char> page(stride * h, 0);
  std::copy_n(rest.begin(), std::min(rest.size(), page.size()), page.begin());
  char dir[] = "/nonexistent/";
  // Both entry points get the same region, page and model, first without the dictionary pass and
  // then with it.
  for (int dictionary = 0; dictionary < 2; ++dictionary) {
    auto fn = dictionary ? &KX_KGLYPHSET_RecogIdx : &KX_KGLYPHSET_RecogIdx_NODYNAMIC;
    _regioninfo* r = fn(page.data(), w, h, &region, 0, dir, Model(), &NoLine, nullptr);
    FUZZ_CHECK(r != nullptr);
    for (_regioninfo* reg = r; reg; reg = reg->next)
      for (_lineinfo* line = reg->lines; line; line = line->next) {
        // Counted along the chain to its null end, so an overstated count taken over from the
        // input line would show up here.
        int n = 0;
        for (_charinfo* c = line->chars; c; c = c->next) {
          ++n;
          FUZZ_CHECK(c->nCand >= 1 && c->nCand <= 10);
        }
        FUZZ_CHECK(n == line->nChars);
      }
    KX_KGLYPHSET_FreeInfo(r);
  }
  return 0;
}
