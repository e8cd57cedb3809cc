// Korean lines: character accuracy and time of KGLYPHSET.dll (with kglyph.dll and the word
// trie) on rendered lines of dictionary words, 300 dpi sizes, light scan noise, in fonts the
// model never saw; beside it Tesseract 5 (kor, single-line mode) on the same line images.
//
// CHARLIB_KO_LINES sets the number of lines (2000), CHARLIB_KO_MODEL another kglyph.db,
// CHARLIB_KO_NO_TESSERACT leaves Tesseract out, CHARLIB_KO_SHOW=N prints the first N lines the
// library misread.
// The library reads the character boxes of the renderer (the segmenter's part); Tesseract
// segments the line itself. Spaces and full stops are left out of the comparison: the lines
// carry none, and the library restores a sentence-final full stop after 다.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "charlib/records.h"
#include "kglyph/kglyph.h"
#include "kglyphset/KGLYPHSET.h"
#include "mkkelist/kelist.h"
#include "trainglyph/LinePage.h"

#ifdef CHARLIB_KO_TESSERACT
#include <tesseract/baseapi.h>
#endif

namespace {

// Builds a repeatable set of Korean lines from random dictionary words, renders each with light
// damage, and scores what the readers return against the words. The set is prepared before the
// measured loop; inside it every line goes through segmentation, recognition and ResultText into a
// Score, overall and per font. Tesseract runs after the loop, so the benchmark's own time excludes
// it, and both readers are timed line by line with a steady clock. Text from the dictionary and
// the library is EUC-KR and is compared as code points. The kglyph handle is opened first, shared
// by all calls and closed on each way out.
std::u32string Decode(const std::string& bytes, const char* from) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  std::string in = bytes;
  std::u32string out(bytes.size() + 1, U'\0');
  char* ip = in.data();
  char* op = reinterpret_cast<char*>(out.data());
  std::size_t il = in.size(), ol = out.size() * 4;
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol / 4);
  return out;
}

// UTF-8 needs at most four bytes for a code point, so the buffer cannot run short. Used only to
// print misread lines.
std::string Encode(const std::u32string& text) {
  iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  std::string out(text.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Score::Add applies this to both truth and reading, so a dropped character never counts as an
// error on either side.
std::u32string WithoutSpaces(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s)
    if (c != U' ' && c != U'\n' && c != U'\t' && c != U'\r' && c != U'\f' && c != U'.') out += c;
  return out;
}

// Levenshtein distance in a single row. Before row[j] is overwritten its old value is kept in up,
// which becomes the upper left neighbour diag for the next column.
std::size_t Edits(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Totals over many lines, so long lines weigh more than short ones. Edits are capped at the length
// of the truth, which keeps Accuracy between 0 and 1; a truth with no counted characters adds
// nothing and passes as exact.
struct Score {
  std::size_t chars = 0, edits = 0, lines = 0, exact = 0;
  double seconds = 0;
  void Add(const std::u32string& truth, const std::u32string& read) {
    const auto t = WithoutSpaces(truth), r = WithoutSpaces(read);
    const std::size_t e = std::min(Edits(t, r), t.size());
    chars += t.size();
    edits += e;
    ++lines;
    exact += e == 0;
  }
  double Accuracy() const { return chars ? 1.0 - double(edits) / double(chars) : 0.0; }
};

struct Line {
  std::u32string text;
  trainglyph::LinePage page;
};

// Joins all regions, lines and characters into one EUC-KR string; a null list gives an empty one.
// The low byte of code[0] comes first: 가 is 0xB0 0xA1 and arrives as 0xA1B0. A zero low byte adds
// nothing to the text.
std::string ResultText(const _regioninfo* r) {
  std::string s;
  for (; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next)
      for (const _charinfo* c = l->chars; c; c = c->next) {
        const unsigned lead = c->code[0] & 0xFF;
        if (!lead) continue;
        s += static_cast<char>(lead);
        if (lead >= 0x80) s += static_cast<char>(c->code[0] >> 8);
      }
  return s;
}

// Callback for the recognition call that ignores its argument; the text is taken from the returned
// list instead.
void NoLine(char*) {}

void BM_KoreanLines(benchmark::State& state) {
  // atoi turns text that is not a number into 0, which leaves no lines; the divisions further down
  // use at least 1 for that case.
  const int count = std::getenv("CHARLIB_KO_LINES") ? std::atoi(std::getenv("CHARLIB_KO_LINES")) : 2000;
  const std::string data = CHARLIB_KO_DATA;
  const std::string model = std::getenv("CHARLIB_KO_MODEL") ? std::getenv("CHARLIB_KO_MODEL") : data + "kglyph.db";
  KGLYPH_HANDLE* h = KGLYPH_Open(model.c_str());
  if (!h) {
    state.SkipWithError("kglyph.db did not open");
    return;
  }
  const auto words = kelist::ReadHunspellWords("/usr/share/hunspell/ko.dic");
  if (words.empty()) {
    state.SkipWithError("no Korean word list (hunspell-ko)");
    KGLYPH_Close(h);
    return;
  }
  // Fonts kept out of training.
  std::vector<std::unique_ptr<trainglyph::FontFace>> faces;
  std::vector<std::string> names;
  for (const char* name : {"NotoSerifCJK-Regular.ttc#1", "UnGraphic.ttf", "dotum.ttf", "NanumSquareR.ttf"}) {
    auto spec = trainglyph::ParseFontSpec(name);
    spec.path = trainglyph::FindFont(spec.path);
    auto face = std::make_unique<trainglyph::FontFace>();
    // Fonts that are not found or do not open are passed over. faces and names grow together, so
    // one index serves both.
    if (!spec.path.empty() && face->Open(spec)) faces.push_back(std::move(face)), names.push_back(name);
  }
  if (faces.empty()) {
    state.SkipWithError("no held-out Korean font installed");
    KGLYPH_Close(h);
    return;
  }

  // The fixed seed gives the same lines for the same word list, line count and installed fonts.
  // Rendering draws from the same generator, so an added or removed draw changes every later line.
  std::mt19937 rng(20261219);
  std::vector<Line> lines;
  // At 300 dots per inch these pixel sizes are about 8, 10 and 12 points.
  const int sizes[] = {33, 42, 50};
  for (int i = 0; i < count; ++i) {
    Line line;
    const int n = 2 + static_cast<int>(rng() % 3);
    for (int w = 0; w < n; ++w) {
      if (w) line.text += U' ';
      line.text += Decode(words[rng() % words.size()], "EUC-KR");
    }
    trainglyph::DegradeParams light;
    // Blur ranges from 0.4 to just under 0.8 and threshold from 0.45 to just under 0.55, drawn
    // anew for each line.
    light.blur = 0.4 + 0.4 * double(rng() % 100) / 100.0;
    light.noise = 0.04;
    light.threshold = 0.45 + 0.1 * double(rng() % 100) / 100.0;
    light.speckle = 0.005;
    line.page = trainglyph::RenderPage(*faces[i % faces.size()], {line.text}, sizes[(i / 4) % 3], light, rng);
    lines.push_back(std::move(line));
  }

  Score ours, tess;
  const int show = std::getenv("CHARLIB_KO_SHOW") ? std::atoi(std::getenv("CHARLIB_KO_SHOW")) : 0;
  int shown = 0;
  std::vector<Score> oursByFont(faces.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Line& line = lines[i];
      // The segmentation of the line: the renderer's character boxes.
      std::vector<_seg_charinfo> boxes;
      // If the renderer produced no line, the region stays zeroed and the call gets no boxes; the
      // line is still scored.
      _seg_lineinfo seg{};
      _seg_regioninfo region{};
      if (!line.page.lines.empty()) {
        const auto& pl = line.page.lines[0];
        for (const auto& b : pl.boxes) boxes.push_back({b.left, b.top, b.right, b.bottom, 0, nullptr});
        // Links are set only after the last push_back, because growth of the vector moves its
        // elements.
        for (std::size_t k = 0; k + 1 < boxes.size(); ++k) boxes[k].next = &boxes[k + 1];
        seg = {static_cast<std::int16_t>(boxes.size()), boxes.data(), pl.left, pl.top, pl.right, pl.bottom, nullptr};
        region = {1, &seg, 0, 0, line.page.width - 1, line.page.height - 1, 0, nullptr};
      }
      // The call takes a writable char pointer, so it gets a copy, made before the clock starts.
      std::string dir = data;
      const auto t0 = std::chrono::steady_clock::now();
      _regioninfo* r = KX_KGLYPHSET_RecogIdx(line.page.bits.data(), line.page.width, line.page.height, &region, 0,
                                             dir.data(), h, &NoLine, nullptr);
      // ResultText copies the characters before the list is freed. The clock covers recognition,
      // this copy and the release, but not the building of boxes or the scoring.
      const std::string text = ResultText(r);
      KX_KGLYPHSET_FreeInfo(r);
      ours.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      // Add only returns totals through the Score, so a rise in edits is what shows that this line
      // was misread.
      const std::size_t before = ours.edits;
      ours.Add(line.text, Decode(text, "EUC-KR"));
      if (ours.edits > before && shown < show) {
        ++shown;
        std::printf("  misread (%s, %d px): %s -> %s\n", names[i % faces.size()].c_str(), line.page.lines.empty() ? 0 : line.page.lines[0].bottom - line.page.lines[0].top + 1,
                    Encode(line.text).c_str(), Encode(Decode(text, "EUC-KR")).c_str());
      }
      oursByFont[i % faces.size()].Add(line.text, Decode(text, "EUC-KR"));
    }
  }
#ifdef CHARLIB_KO_TESSERACT
  tesseract::TessBaseAPI api;
  // When Tesseract is left out or has no Korean data, tess.lines stays 0, and its row in the
  // printed table is omitted.
  if (!std::getenv("CHARLIB_KO_NO_TESSERACT") && api.Init(nullptr, "kor") == 0) {
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    for (Line& line : lines) {
      const auto& p = line.page;
      // The whole rendered page becomes the image, white with black ink; this conversion happens
      // before the clock starts.
      std::vector<unsigned char> grey(std::size_t(p.width) * p.height, 255);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          if (p.Ink(x, y)) grey[std::size_t(y) * p.width + x] = 0;
      const auto t0 = std::chrono::steady_clock::now();
      api.SetImage(grey.data(), p.width, p.height, 1, p.width);
      api.SetSourceResolution(300);
      char* text = api.GetUTF8Text();
      tess.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      tess.Add(line.text, Decode(text ? text : "", "UTF-8"));
      // The array from GetUTF8Text belongs to the caller and was made with new[]; delete[] on null
      // does nothing.
      delete[] text;
    }
  }
#endif
  KGLYPH_Close(h);
  std::printf("%zu lines, %zu characters (spaces not counted), fonts never trained on:", ours.lines, ours.chars);
  for (const auto& n : names) std::printf(" %s", n.c_str());
  std::printf("\n  %-22s characters %6.2f %%  lines exact %6.2f %%  %8.3f ms a line\n", "KGLYPHSET", 100 * ours.Accuracy(),
              100.0 * ours.exact / std::max<std::size_t>(1, ours.lines), 1000 * ours.seconds / std::max<std::size_t>(1, ours.lines));
  if (tess.lines)
    std::printf("  %-22s characters %6.2f %%  lines exact %6.2f %%  %8.3f ms a line\n", "Tesseract 5 (kor)", 100 * tess.Accuracy(),
                100.0 * tess.exact / tess.lines, 1000 * tess.seconds / tess.lines);
  for (std::size_t f = 0; f < faces.size(); ++f)
    std::printf("  KGLYPHSET, %-26s characters %6.2f %%\n", names[f].c_str(), 100 * oursByFont[f].Accuracy());
  // The accuracy counters are fractions from 0 to 1, while the printed table shows percent.
  state.counters["accuracy"] = ours.Accuracy();
  state.counters["tesseract_accuracy"] = tess.Accuracy();
  state.counters["ms_per_line"] = 1000 * ours.seconds / std::max<std::size_t>(1, ours.lines);
  state.counters["tesseract_ms_per_line"] = tess.lines ? 1000 * tess.seconds / tess.lines : 0;
}
BENCHMARK(BM_KoreanLines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
