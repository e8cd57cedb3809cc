// A character library's result of any shape, over a page of any ink, through the post-recognition
// of either library: no read outside the page, the crop or the line tables, every line's count
// matching its characters, and every list freed once.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "charlib/records.h"
#include "latin/Latn20.h"
#include "post/post.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROWSPLIT_POST_FUZZ_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ROWSPLIT_POST_FUZZ_LSAN 1
#endif
#ifdef ROWSPLIT_POST_FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kMaxWidth = 480;
constexpr int kMaxHeight = 200;

// Page size, script and direction, then per character: code (two bytes), score (two bytes),
// type bit and a box as left, top, width, height; the rest of the input is the page's ink.
FuzzBytes Seed(int w, int h, int flags, const std::vector<std::vector<int>>& chars, uint8_t ink) {
  FuzzBytes out;
  auto u16 = [&](int v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  u16(w);
  u16(h);
  out.push_back(uint8_t(flags));
  out.push_back(uint8_t(chars.size()));
  for (const auto& c : chars) {
    u16(c[0]);
    u16(c[1]);
    out.push_back(uint8_t(c[2]));
    for (int k = 3; k < 7; ++k) u16(c[size_t(k)]);
  }
  out.insert(out.end(), size_t((w + 7) / 8) * h, ink);
  return out;
}

std::vector<std::vector<int>> Row(int n, int code, int score, int size, int step) {
  std::vector<std::vector<int>> out;
  for (int k = 0; k < n; ++k) out.push_back({code, score, 0, 10 + k * step, 10, size, size});
  return out;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  auto mixed = Row(4, 0x8C93, 30, 36, 40);
  auto latin = Row(4, 'A', 70, 20, 24);
  for (auto& c : latin) c[3] += 170;
  mixed.insert(mixed.end(), latin.begin(), latin.end());
  return {Seed(400, 60, 0, mixed, 0x3C), Seed(60, 400, 1 | 4, mixed, 0x66), Seed(300, 80, 2, Row(20, 'x', 40, 12, 14), 0x18),
          Seed(200, 200, 1, Row(6, 0x8C93, 90, 30, 4), 0xFF), Seed(8, 8, 0, {}, 0)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The Latin reader stays open for the process, as in the libraries: it is opened once here, its
  // lasting tables kept out of the leak check, and closed at exit.
  static const bool opened = [] {
#ifdef ROWSPLIT_POST_FUZZ_LSAN
    __lsan::ScopedDisabler keep;
#endif
    unsigned char blank[8] = {};
    _recblockeng block{0, 7, 0, 7, nullptr};
    KX_LATN20_FREERGNINFO_ENGSTR(KX_LATN20_RECOGLINE_ENGSTR(blank, 8, 8, &block));
    return std::atexit([] { KX_LATN20_Term(); }) == 0;
  }();
  (void)opened;
  FuzzInput in(data, size);
  const int width = int(in.U16() % kMaxWidth) + 1;
  const int height = int(in.U16() % kMaxHeight) + 1;
  const int flags = in.Byte();
  const int count = in.Byte() % 64;
  auto* region = new _regioninfo{};
  region->flags = flags & 1;
  region->left = 0;
  region->top = 0;
  region->right = width - 1;
  region->bottom = height - 1;
  auto* line = new _lineinfo{};
  region->lines = line;
  region->nLines = 1;
  line->left = 0; line->top = 0; line->right = width - 1; line->bottom = height - 1;
  _charinfo** tail = &line->chars;
  for (int k = 0; k < count && in.Left() >= 13; ++k) {
    auto* c = new _charinfo{};
    c->nCand = 1;
    c->code[0] = uint16_t(in.U16());
    c->score[0] = uint16_t(in.U16());
    c->type = (in.Byte() & 1) ? 0x800 : 0;
    c->left = int(in.U16() % (2 * kMaxWidth)) - kMaxWidth / 2;
    c->top = int(in.U16() % (2 * kMaxHeight)) - kMaxHeight / 2;
    c->right = c->left + int(in.U16() % 300) - 20;
    c->bottom = c->top + int(in.U16() % 300) - 20;
    *tail = c;
    tail = &c->next;
    ++line->nChars;
  }
  std::string_view rest = in.Rest();
  const size_t bytes = size_t((width + 7) / 8) * height;
  std::vector<unsigned char> page(bytes, 0);
  for (size_t i = 0; i < bytes && !rest.empty(); ++i) page[i] = uint8_t(rest[i % rest.size()]);
  const auto script = (flags & 2) ? rowsplit::post::Script::kKorean : rowsplit::post::Script::kJapanese;
  _regioninfo* out = rowsplit::post::PostRecognizeRegions(page.data(), width, height, region, script, !(flags & 4));
  FUZZ_CHECK(out != nullptr);
  for (const _regioninfo* r = out; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next) {
      int n = 0;
      for (const _charinfo* c = l->chars; c; c = c->next) ++n;
      FUZZ_CHECK(n == l->nChars);
    }
  charlib::FreeRegionList(out);
  charlib::FreeRegionList(region);
  return 0;
}
