// Japanese line segmentation on rendered pages in fonts the model never saw (Noto Sans CJK JP,
// VL Gothic; 300 dpi): horizontal pages and vertical ones (upright glyphs in columns, the first
// line rightmost), kana and kanji with Latin words and numbers. Reported: the share of drawn
// characters matched by a box within 2 pixels, and the text KX_JPN40_Recog reads beside
// Tesseract 5 (jpn for horizontal pages, jpn_vert for vertical ones) on the same pages.
// ROWSPLITJ_BENCH_NO_TESSERACT leaves Tesseract out.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/globalmem.h"
#include "rowsplit/rowsplitj.h"
#include "testkit/GlyphPage.h"

#ifdef ROWSPLITJ_BENCH_TESSERACT
#include <tesseract/baseapi.h>
#endif

namespace {

// Renders twelve fixed lines as one horizontal and one vertical page in each of two fonts, keeping
// the drawn glyph boxes and text as ground truth. Each page goes through segmentation, whose boxes
// are compared with the drawn ones, then recognition, whose Shift_JIS text is decoded and scored
// by edit distance. The pages are kept so that Tesseract, when compiled in, reads the same bitmaps
// afterwards. Totals are indexed by orientation, 0 horizontal and 1 vertical.
const std::vector<std::string> kText = {
    "申込書の記入例をよく読んでください", "受付番号 2026 年 12 月 19 日", "東京都千代田区丸の内一丁目",
    "会員 ID 12345 の方はこちら", "カタカナとひらがなを正しく書きます", "写真は縦 40 ミリ横 30 ミリです",
    "本人確認書類を二点お持ちください", "電話 03 1234 5678 まで", "住所と氏名を楷書で記入します",
    "締切は午後五時です", "学校名と学年を書いてください", "Web から申し込むこともできます",
};

// The buffer has one code point per input byte plus one, enough for UTF-8 and Shift_JIS, and is
// cut by what iconv left unused. A three-byte kanji in UTF-8 gets 4 units (16 bytes), 12 bytes
// stay free, and 4 - 3 = 1 unit remains. Input that cannot be converted ends the text at that
// point; an unknown encoding gives an empty string.
std::u32string Decode(const std::string& text, const char* from) {
  std::u32string out(text.size() + 1, U'\0');
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = text;
  char* ip = in.data();
  char* op = reinterpret_cast<char*>(out.data());
  size_t il = in.size(), ol = out.size() * 4;
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol / 4);
  return out;
}

// Drops blanks, line breaks and the ideographic space, so that differences in layout do not count
// as reading errors.
std::u32string Letters(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s)
    if (c != U' ' && c != U'\n' && c != U'\t' && c != U'\r' && c != U'\f' && c != U'\u3000') out += c;
  return out;
}

// Levenshtein distance in a single row: before the update row[j] is the value for one letter less
// of a, and diag keeps the overwritten upper-left value. For "AB" and "AC" the row goes 0 1 2,
// then 1 0 1, then 2 1 1, so the result is 1.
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

struct TextScore {
  size_t chars = 0, edits = 0;
  void Add(const std::u32string& truth, const std::u32string& read) {
    auto t = Letters(truth), r = Letters(read);
    chars += t.size();
    // Capped at the page's own length, so a reader that outputs much extra text scores 0 for that
    // page and cannot push the total below zero: 30 edits against 10 true letters count as 10.
    edits += std::min(Edits(t, r), t.size());
  }
  double Accuracy() const { return chars ? 1.0 - double(edits) / double(chars) : 0; }
};

struct Page {
  testkit::PackedPage bits;
  // Right and bottom are inclusive, the last pixel column and row of the glyph.
  std::vector<testkit::InkBox> glyphs;
  testkit::InkBox block;
  bool vertical = false;
  std::u32string truth;
};

Page Horizontal(const testkit::TextStyle& style) {
  auto g = testkit::RenderGlyphPage(kText, style, 1, 1600, 0);
  Page p;
  p.bits = g.page;
  p.block = g.blocks[0].rect;
  std::string all;
  for (const auto& l : g.blocks[0].lines)
    for (const auto& c : l.glyphs) {
      p.glyphs.push_back(c.box);
      all += c.text;
    }
  p.truth = Decode(all, "UTF-8");
  return p;
}

// Upright glyphs stacked in columns, right to left.
Page Vertical(const testkit::TextStyle& style) {
  Page p;
  p.vertical = true;
  // At size 42 the columns are 42 * 16 / 10 = 67 pixels apart and the glyphs in a column 42 + 42 /
  // 8 = 47.
  const int size = style.pixelSize, step = size * 16 / 10, margin = 60;
  std::vector<testkit::GlyphPage> lines;
  size_t rows = 0;
  for (const auto& t : kText) {
    lines.push_back(testkit::RenderGlyphLine(t, style));
    // The longest line sets the page height, which must be known before the bitmap is allocated.
    rows = std::max(rows, lines.back().blocks[0].lines[0].glyphs.size());
  }
  int width = 2 * margin + step * int(lines.size()), height = 2 * margin + int(rows) * (size + size / 8);
  p.bits.width = width;
  p.bits.height = height;
  p.bits.bits.assign(size_t(p.bits.Stride()) * height, 0);
  // The block reaches half a margin beyond the text area on each side, so the segmenter gets some
  // white around the columns.
  p.block = {margin / 2, margin / 2, width - margin / 2, height - margin / 2};
  std::string all;
  for (size_t k = 0; k < lines.size(); ++k) {
    const auto& src = lines[k];
    // Columns run leftwards from the right margin: with twelve lines at size 42 the page is 120 +
    // 12 * 67 = 924 wide, and the first two centres are 831 and 764.
    int centre = width - margin - step * int(k) - step / 2, y = margin;
    for (const auto& g : src.blocks[0].lines[0].glyphs) {
      int gw = g.box.right - g.box.left + 1, gh = g.box.bottom - g.box.top + 1;
      // Each glyph is centred across its column but keeps its offset from the top of its source
      // line, so small or low marks stay low in their cell.
      int x0 = centre - gw / 2, y0 = y + (g.box.top - src.blocks[0].lines[0].box.top);
      for (int dy = 0; dy < gh; ++dy)
        for (int dx = 0; dx < gw; ++dx)
          if (src.page.At(g.box.left + dx, g.box.top + dy)) p.bits.Set(x0 + dx, y0 + dy);
      p.glyphs.push_back({x0, y0, x0 + gw - 1, y0 + gh - 1});
      all += g.text;
      y += size + size / 8;
    }
  }
  p.truth = Decode(all, "UTF-8");
  return p;
}

std::string RegionText(const _regioninfo* r) {
  std::string s;
  for (; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next)
      for (const _charinfo* c = l->chars; c; c = c->next) {
        // The low byte of code[0] is the first Shift_JIS byte and the high byte the second, if
        // there is one: 0xA082 gives 82 A0, while 0x0041 gives the single byte 41. A zero low byte
        // means no character is added.
        unsigned lead = c->code[0] & 0xFF;
        if (!lead) continue;
        s += static_cast<char>(lead);
        if (c->code[0] >> 8) s += static_cast<char>(c->code[0] >> 8);
      }
  return s;
}

// Counts drawn glyphs, not boxes: surplus boxes cost nothing, and one box may serve more than one
// glyph. A null list gives 0.
int BoxesMatched(const _seg_regioninfo* seg, const std::vector<testkit::InkBox>& glyphs) {
  int hit = 0;
  for (const auto& g : glyphs) {
    bool found = false;
    for (auto* r = seg; r && !found; r = r->next)
      for (auto* l = r->lines; l && !found; l = l->next)
        for (auto* c = l->chars; c && !found; c = c->next)
          found = std::abs(c->left - g.left) <= 2 && std::abs(c->right - g.right) <= 2 && std::abs(c->top - g.top) <= 2 &&
                  std::abs(c->bottom - g.bottom) <= 2;
    hit += found;
  }
  return hit;
}

void BM_JapanesePages(benchmark::State& state) {
  std::string dir = ROWSPLITJ_BENCH_DATA;
  const char* fonts[] = {"Noto Sans CJK JP", "VL Gothic"};
  long glyphs[2] = {}, matched[2] = {};
  TextScore ours[2], tess[2];
  double seconds = 0;
  int pages = 0;
  std::vector<Page> rendered;
  for (auto _ : state) {
    for (const char* font : fonts)
      for (int vertical = 0; vertical < 2; ++vertical) {
        testkit::TextStyle style{font, 42, 160, 0};
        Page page = vertical ? Vertical(style) : Horizontal(style);
        // Rendering is outside the clock; the copy into global memory and the box comparison are
        // inside it, and decoding and scoring the text come after it stops.
        auto t0 = std::chrono::steady_clock::now();
        platform::HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, page.bits.bits.size());
        std::memcpy(platform::GlobalLock(h), page.bits.bits.data(), page.bits.bits.size());
        platform::GlobalUnlock(h);
        _recblock block{vertical, page.block.left, page.block.top, page.block.right, page.block.bottom, nullptr};
        _seg_regioninfo* seg = KX_JPN40_SegImg(h, short(page.bits.width), short(page.bits.height), &block, dir.data());
        glyphs[vertical] += long(page.glyphs.size());
        matched[vertical] += BoxesMatched(seg, page.glyphs);
        // Without a segmentation there is nothing to recognise; the null result reads as empty
        // text, so the page still counts with all its letters wrong.
        _regioninfo* read = seg ? KX_JPN40_Recog(seg, h, short(page.bits.width), short(page.bits.height), dir.data(), 0, 0, 0,
                                                 nullptr, nullptr)
                                : nullptr;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours[vertical].Add(page.truth, Decode(RegionText(read), "SHIFT_JIS"));
        // RegionText has already copied the codes into a string, so both lists and the page memory
        // can be released here.
        KX_JPN40_FREERGNINFO(read);
        KX_JPN40_FreeSegInfo(seg);
        platform::GlobalFree(h);
        ++pages;
        // Moved only after the last use of the page in this pass.
        rendered.push_back(std::move(page));
      }
  }
#ifdef ROWSPLITJ_BENCH_TESSERACT
  if (!std::getenv("ROWSPLITJ_BENCH_NO_TESSERACT")) {
    for (int vertical = 0; vertical < 2; ++vertical) {
      tesseract::TessBaseAPI api;
      // If the language data cannot be loaded, this orientation keeps an empty score, which is
      // printed as 0, the same as when Tesseract is left out.
      if (api.Init(nullptr, vertical ? "jpn_vert" : "jpn") != 0) continue;
      api.SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_AUTO);
      for (const auto& page : rendered) {
        if (page.vertical != bool(vertical)) continue;
        const auto& p = page.bits;
        // One byte a pixel without row padding, white with ink in black, matching the 1 and
        // p.width given to SetImage.
        std::vector<unsigned char> grey(size_t(p.width) * p.height, 255);
        for (int y = 0; y < p.height; ++y)
          for (int x = 0; x < p.width; ++x)
            if (p.At(x, y)) grey[size_t(y) * p.width + x] = 0;
        api.SetImage(grey.data(), p.width, p.height, 1, p.width);
        // Has to follow SetImage, since the resolution is applied to the image already set.
        api.SetSourceResolution(300);
        char* text = api.GetUTF8Text();
        tess[vertical].Add(page.truth, Decode(text ? text : "", "UTF-8"));
        // GetUTF8Text hands over an array that the caller must free with delete[].
        delete[] text;
      }
    }
  }
#endif
  const char* names[] = {"horizontal", "vertical"};
  std::printf("%d pages (2 unseen fonts, horizontal and vertical, 300 dpi)\n", pages);
  for (int v = 0; v < 2; ++v)
    std::printf("  %-10s boxes within 2 px %6.2f %% of %ld   KX_JPN40_Recog %6.2f %%   Tesseract 5 (%s) %6.2f %%\n", names[v],
                100.0 * matched[v] / std::max(1L, glyphs[v]), glyphs[v], 100 * ours[v].Accuracy(), v ? "jpn_vert" : "jpn",
                100 * tess[v].Accuracy());
  std::printf("  %.1f ms a page (segmentation and recognition)\n", 1000 * seconds / std::max(1, pages));
  state.counters["boxes_horizontal"] = double(matched[0]) / std::max(1L, glyphs[0]);
  state.counters["boxes_vertical"] = double(matched[1]) / std::max(1L, glyphs[1]);
  state.counters["recog_horizontal"] = ours[0].Accuracy();
  state.counters["recog_vertical"] = ours[1].Accuracy();
  state.counters["tesseract_horizontal"] = tess[0].Accuracy();
  state.counters["tesseract_vertical"] = tess[1].Accuracy();
}
// A single iteration renders and reads the four pages once; further ones would add the same pages
// to the totals and to the kept list.
BENCHMARK(BM_JapanesePages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
