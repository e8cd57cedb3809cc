// Korean line segmentation on rendered pages (fonts-nanum, fonts-unfonts-core; 300 dpi; 1 to 3
// columns; light specks): text lines found once, character boxes within 2 pixels of the drawn
// syllables, and the text KX_KR40_Recog reads beside Tesseract 5 (kor) reading the same pages.
//
// Box figures: "one box" counts syllables matched by a single box; "joined" counts syllables
// matched by a run of consecutive boxes (the pieces the recogniser may join), so it shows that no
// box reaches into a neighbour. Both for the cut of KX_KR40_SegImg (no classifier) and for the
// cut that consults the classifier (the cut of KX_KR40_RECOGIMG).
// ROWSPLIT_BENCH_NO_TESSERACT leaves Tesseract out; ROWSPLIT_BENCH_SHOW prints the syllables that no
// single box matches, with the boxes over them.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kglyph/kglyph.h"
#include "platform/globalmem.h"
#include "rowsplit/RowSplitK.h"
#include "rowsplit/segment.h"
#include "testkit/GlyphPage.h"

#ifdef ROWSPLIT_BENCH_TESSERACT
#include <tesseract/baseapi.h>
#endif

namespace {

// Converts bytes in the named encoding to UTF-32 so that one element is one code point and texts
// can be compared per syllable. An unknown encoding gives an empty string; if iconv stops early,
// what it converted up to that point is returned. The explicit LE form writes no byte order mark,
// and reading it as char32_t needs a little-endian host.
std::u32string Decode(const std::string& text, const char* from) {
  // No input byte of the encodings used here yields more than one code point, so one element per
  // byte, plus one, is enough room.
  std::u32string out(text.size() + 1, U'\0');
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = text;
  char* ip = in.data();
  char* op = reinterpret_cast<char*>(out.data());
  size_t il = in.size(), ol = out.size() * 4;
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // ol holds the bytes left unused. A three-byte UTF-8 syllable gets 4 elements (16 bytes), writes
  // 4 bytes and leaves 12, so 4 - 12 / 4 = 1 element stays.
  out.resize(out.size() - ol / 4);
  return out;
}

// Drops white space, so that differences in spacing and line breaks do not count as reading
// errors.
std::u32string Letters(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s)
    if (c != U' ' && c != U'\n' && c != U'\t' && c != U'\r' && c != U'\f') out += c;
  return out;
}

// Levenshtein distance (insert, delete, replace, each costing 1) in one row instead of a full
// table. Before row[j] is overwritten it holds the value from the row above, and diag keeps the
// one above and to the left. For "ab" against "b" the row goes 0 1, then 1 1, then 2 1, so the
// distance is 1.
size_t Edits(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Adds up characters and edits over pages, so a long page weighs more than a short one in the
// accuracy.
struct TextScore {
  size_t chars = 0, edits = 0;
  double seconds = 0;
  void Add(const std::u32string& truth, const std::u32string& read) {
    auto t = Letters(truth), r = Letters(read);
    chars += t.size();
    // Capped at the length of the truth: 25 wrong characters read for a truth of 10 count as 10
    // edits, so one page cannot push the total accuracy below 0.
    edits += std::min(Edits(t, r), t.size());
  }
  double Accuracy() const { return chars ? 1.0 - double(edits) / double(chars) : 0; }
};

// Syllables of lines that were not found are counted too, and lower the box percentages; boxes are
// counted only for lines that were found.
struct BoxScore {
  long syllables = 0, one = 0, joined = 0, boxes = 0, lines = 0, linesOnce = 0;
};

bool Near(const testkit::InkBox& g, int l, int t, int r, int b) {
  return std::abs(g.left - l) <= 2 && std::abs(g.right - r) <= 2 && std::abs(g.top - t) <= 2 && std::abs(g.bottom - b) <= 2;
}

// Pairs regions with blocks by position, so the segmenter has to return them in the order of the
// blocks it was given. Each drawn line is then looked up among the found lines, and its syllables
// are compared with the boxes of that line.
void ScoreBoxes(const testkit::GlyphPage& page, const _seg_regioninfo* regions, BoxScore& s) {
  size_t bi = 0;
  for (const _seg_regioninfo* r = regions; r && bi < page.blocks.size(); r = r->next, ++bi) {
    const auto& truth = page.blocks[bi];
    s.lines += static_cast<long>(truth.lines.size());
    std::vector<const _seg_lineinfo*> found;
    for (const _seg_lineinfo* l = r->lines; l; l = l->next) found.push_back(l);
    for (const auto& tl : truth.lines) {
      int mid = (tl.box.top + tl.box.bottom) / 2;
      const _seg_lineinfo* match = nullptr;
      int hits = 0;
      for (const _seg_lineinfo* l : found)
        if (l->top <= mid && l->bottom >= mid && l->right >= tl.box.left && l->left <= tl.box.right) {
          ++hits;
          match = l;
        }
      // No hit means the line was missed, several mean it was split or found twice; only exactly
      // one counts. With several hits the boxes of the last one are scored.
      s.linesOnce += hits == 1;
      s.syllables += static_cast<long>(tl.glyphs.size());
      if (!match) continue;
      std::vector<const _seg_charinfo*> bx;
      for (const _seg_charinfo* c = match->chars; c; c = c->next) bx.push_back(c);
      s.boxes += static_cast<long>(bx.size());
      for (const auto& g : tl.glyphs) {
        bool one = false, grp = false;
        for (const _seg_charinfo* c : bx) one = one || Near(g.box, c->left, c->top, c->right, c->bottom);
        // Starts at each box near the syllable and widens the union box by box until it fits or
        // runs more than 3 pixels past the right edge. For a syllable from 100 to 140 with boxes
        // 100-118 and 121-140, the first box alone fails and the union fits. A run may be a single
        // box, so joined is never below one.
        for (size_t i = 0; i < bx.size() && !grp; ++i) {
          if (bx[i]->right < g.box.left - 3 || bx[i]->left > g.box.right + 3) continue;
          int l0 = bx[i]->left, t0 = bx[i]->top, r0 = bx[i]->right, b0 = bx[i]->bottom;
          for (size_t j = i; j < bx.size(); ++j) {
            if (j > i) {
              l0 = std::min(l0, bx[j]->left); t0 = std::min(t0, bx[j]->top);
              r0 = std::max(r0, bx[j]->right); b0 = std::max(b0, bx[j]->bottom);
            }
            if (Near(g.box, l0, t0, r0, b0)) { grp = true; break; }
            if (r0 > g.box.right + 3) break;
          }
        }
        s.one += one;
        s.joined += grp;
        if (!one && std::getenv("ROWSPLIT_BENCH_SHOW")) {
          std::printf("  missed %s %d,%d-%d,%d:", g.text.c_str(), g.box.left, g.box.top, g.box.right, g.box.bottom);
          for (const _seg_charinfo* c : bx)
            if (c->right >= g.box.left - 3 && c->left <= g.box.right + 3) std::printf(" %d,%d-%d,%d", c->left, c->top, c->right, c->bottom);
          std::printf("\n");
        }
      }
    }
  }
}

// Joins the codes in list order into EUC-KR bytes. The low byte of code[0] comes first and the
// high byte follows only when the first is 0x80 or more: 0xA1B0 gives B0 A1. Codes with a zero low
// byte are skipped.
std::string RegionText(const _regioninfo* r) {
  std::string s;
  for (; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next)
      for (const _charinfo* c = l->chars; c; c = c->next) {
        unsigned lead = c->code[0] & 0xFF;
        if (!lead) continue;
        s += static_cast<char>(lead);
        if (lead >= 0x80) s += static_cast<char>(c->code[0] >> 8);
      }
  return s;
}

// Walks blocks, lines and glyphs in the same nesting as RegionText, so both texts run in the same
// order when the regions follow the blocks.
std::u32string PageTruth(const testkit::GlyphPage& page) {
  std::string s;
  for (const auto& b : page.blocks)
    for (const auto& l : b.lines)
      for (const auto& g : l.glyphs) s += g.text;
  return Decode(s, "UTF-8");
}

// The caller owns the handle and releases it with GlobalFree.
platform::HGLOBAL Handle(const testkit::PackedPage& p) {
  platform::HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, p.bits.size());
  std::memcpy(platform::GlobalLock(h), p.bits.data(), p.bits.size());
  platform::GlobalUnlock(h);
  return h;
}

std::vector<_recblock> Blocks(const testkit::GlyphPage& page) {
  std::vector<_recblock> out;
  for (const auto& b : page.blocks) out.push_back({0, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom, nullptr});
  // Linked only once the vector is full, because push_back may move the elements and leave earlier
  // pointers dangling. The links point into this vector's own buffer, so a copy of it would still
  // point at the original.
  for (size_t i = 0; i + 1 < out.size(); ++i) out[i].next = &out[i + 1];
  return out;
}

void PrintBoxes(const char* name, const BoxScore& s) {
  std::printf("  %-30s lines once %5.1f %%  syllables in one box %6.2f %%  joined %6.2f %%  boxes/syllable %.2f\n", name,
              100.0 * s.linesOnce / std::max(1L, s.lines), 100.0 * s.one / std::max(1L, s.syllables),
              100.0 * s.joined / std::max(1L, s.syllables), double(s.boxes) / std::max(1L, s.syllables));
}

// Renders 18 pages and runs each through both cuts and the recogniser, then hands the same pages
// to Tesseract. The benchmark's own time also covers rendering and scoring, so the printed
// milliseconds come from separate clocks around the calls.
void BM_KoreanPages(benchmark::State& state) {
  std::string dir = ROWSPLIT_BENCH_DATA;
  // The file name is appended directly, so dir has to end with a separator. Without a classifier
  // the guided cut is left out and the rest still runs.
  KGLYPH_HANDLE* classifier = KGLYPH_Open((dir + "kglyph.db").c_str());
  const char* fonts[] = {"NanumGothic", "NanumMyeongjo", "NanumBarunGothic", "UnDotum", "UnBatang", "Baekmuk Gulim"};
  BoxScore plain, guided;
  TextScore ours, tess;
  // Indexed directly by 1 to 3 columns; element 0 stays unused.
  TextScore oursBy[4], tessBy[4];  // by the number of columns
  double segSeconds = 0;
  int pages = 0;
  std::vector<testkit::GlyphPage> rendered;
  std::vector<int> columnsOf;
  for (auto _ : state) {
    for (int f = 0; f < 6; ++f)
      for (int columns = 1; columns <= 3; ++columns) {
        testkit::TextStyle style;
        style.family = fonts[f];
        style.pixelSize = columns == 3 ? 34 : 42;
        // Both unsigned arguments differ on every page: the first runs from 1 to 18, the second
        // through 7-12, 14-19 and 21-26. They depend only on font and columns, so each run asks
        // for the same pages.
        auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(12 * columns, unsigned(f * 3 + columns)), style, columns, 2480,
                                             80, unsigned(f + 7 * columns));
        // This clock includes copying the page into its handle and building the block list; the
        // scoring below is not timed.
        auto t0 = std::chrono::steady_clock::now();
        platform::HGLOBAL h = Handle(page.page);
        auto blocks = Blocks(page);
        _seg_regioninfo* seg = KX_KR40_SegImg(h, short(page.page.width), short(page.page.height), blocks.data(), dir.data());
        segSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ScoreBoxes(page, seg, plain);
        auto t1 = std::chrono::steady_clock::now();
        // Works on the segmentation made above, so ours.seconds is recognition alone and the
        // segmentation time is reported beside it.
        _regioninfo* read = KX_KR40_Recog(seg, h, short(page.page.width), short(page.page.height), dir.data(), 0, 0, 0, nullptr, nullptr);
        ours.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        ours.Add(PageTruth(page), Decode(RegionText(read), "EUC-KR"));
        oursBy[columns].Add(PageTruth(page), Decode(RegionText(read), "EUC-KR"));
        KX_KR40_FREERGNINFO(read);
        KX_KR40_FreeSegInfo(seg);
        platform::GlobalFree(h);
        if (classifier) {
          // A fresh handle and block list, so that this cut does not depend on what the calls
          // above did with theirs.
          platform::HGLOBAL h2 = Handle(page.page);
          auto blocks2 = Blocks(page);
          _seg_regioninfo* seg2 = rowsplit::SegmentKorean(h2, page.page.width, page.page.height, blocks2.data(), classifier);
          ScoreBoxes(page, seg2, guided);
          rowsplit::FreeSegmentation(seg2);
          platform::GlobalFree(h2);
        }
        ++pages;
        rendered.push_back(std::move(page));
        columnsOf.push_back(columns);
      }
  }
#ifdef ROWSPLIT_BENCH_TESSERACT
  tesseract::TessBaseAPI api;
  if (!std::getenv("ROWSPLIT_BENCH_NO_TESSERACT") && api.Init(nullptr, "kor") == 0) {
    api.SetPageSegMode(tesseract::PSM_AUTO);
    for (size_t k = 0; k < rendered.size(); ++k) {
      const auto& page = rendered[k];
      const auto& p = page.page;
      // Expands the packed page to one byte per pixel, ink 0 on white 255. This happens before the
      // clock starts, so it is not charged to Tesseract.
      std::vector<unsigned char> grey(size_t(p.width) * p.height, 255);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          if (p.At(x, y)) grey[size_t(y) * p.width + x] = 0;
      auto t0 = std::chrono::steady_clock::now();
      api.SetImage(grey.data(), p.width, p.height, 1, p.width);
      // A raw buffer carries no resolution, so it is given here, after SetImage.
      api.SetSourceResolution(300);
      // Recognition itself runs inside this call, which is why the clock stops after it. The text
      // belongs to the caller and is released with delete[].
      char* text = api.GetUTF8Text();
      tess.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (std::getenv("ROWSPLIT_BENCH_SHOW") && &page == &rendered.front()) std::printf("Tesseract:\n%s\n", text ? text : "");
      tess.Add(PageTruth(page), Decode(text ? text : "", "UTF-8"));
      tessBy[columnsOf[k]].Add(PageTruth(page), Decode(text ? text : "", "UTF-8"));
      delete[] text;
    }
  }
#endif
  KGLYPH_Close(classifier);
  std::printf("%d pages (6 fonts x 1..3 columns, 300 dpi, specks), %ld lines, %ld syllables\n", pages, plain.lines, plain.syllables);
  PrintBoxes("SegImg (no classifier)", plain);
  if (classifier) PrintBoxes("cut consulting the classifier", guided);
  std::printf("  %-30s characters %6.2f %%  %8.1f ms a page (segmentation %.1f ms)\n", "KX_KR40_Recog", 100 * ours.Accuracy(),
              1000 * ours.seconds / std::max(1, pages), 1000 * segSeconds / std::max(1, pages));
  // No characters were scored if Tesseract was left out or failed to start; its figures by column
  // and its counter then show 0.
  if (tess.chars)
    std::printf("  %-30s characters %6.2f %%  %8.1f ms a page\n", "Tesseract 5 (kor), page", 100 * tess.Accuracy(),
                1000 * tess.seconds / std::max(1, pages));
  for (int c = 1; c <= 3; ++c)
    std::printf("  %d column%s: KX_KR40_Recog %6.2f %%, Tesseract %6.2f %%\n", c, c > 1 ? "s" : " ", 100 * oursBy[c].Accuracy(),
                100 * tessBy[c].Accuracy());
  // The counters are fractions from 0 to 1, not percentages, and the two for syllables describe
  // the cut without the classifier.
  state.counters["syllables_one_box"] = double(plain.one) / std::max(1L, plain.syllables);
  state.counters["syllables_joined"] = double(plain.joined) / std::max(1L, plain.syllables);
  state.counters["recog_accuracy"] = ours.Accuracy();
  state.counters["tesseract_accuracy"] = tess.Accuracy();
}
// One iteration already covers every page; further ones would add the same pages to the sums
// again.
BENCHMARK(BM_KoreanPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
