// Japanese lines rendered in fonts the model never saw, horizontal and vertical, read by the
// Japanese character library (over the segmentation boxes of the rendering) and by Tesseract 5
// (jpn for horizontal lines, jpn_vert for vertical ones) on the same line images. Reported per
// run: character accuracy (1 - edit distance / characters, after folding full-width ASCII to
// ASCII and dropping spaces) and the time for the whole set.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "charlib/records.h"
#include "jglyphset/JGLYPHSET.h"
#include "trainglyph/Render.h"

namespace {

// Renders these lines once per direction onto a page, has two readers read them and scores both by
// the same measure. Render records the true text and the ink box of each character; PageOf keeps
// the two pages for the life of the process. The character library gets the packed page with a
// Segmentation built from those boxes, while Tesseract gets a grey cut-out of each line. Both
// produce one string per line in page order, and Accuracy pairs it with the truth by index, so
// neither reader may drop or reorder a line.
const char* const kLines[] = {
    "東京都千代田区丸の内一丁目２番３号",
    "山田太郎様の電話番号は０３の１２３４です",
    "本日は晴天なり。明日の天気は雨でしょう。",
    "カタカナとひらがなを読み取ります",
    "ＡＢＣ株式会社の営業部第２課",
    "平成三十一年四月一日生まれ",
    "写真の受付は午前九時から午後五時まで",
    "コンピューターで文字を認識する",
    "郵便番号は１００の０００１です",
    "日本語の文章を縦にも横にも書く",
};

// The buffer allows four bytes for each input byte, enough because a character takes at least one
// byte in UTF-8 and CP932. Naming the byte order in UTF-32LE keeps iconv from writing a byte order
// mark, which would count as a wrong character.
std::u32string ToU32(const std::string& bytes, const char* from) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  std::string out(bytes.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(bytes.data());
  char* op = out.data();
  std::size_t il = bytes.size(), ol = out.size();
  while (il > 0 && iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) ++ip, --il;  // skip a bad byte
  iconv_close(cd);
  // ol is the space left over, so the difference is the number of bytes written.
  out.resize(out.size() - ol);
  return std::u32string(reinterpret_cast<const char32_t*>(out.data()), out.size() / 4);
}

// Full-width ASCII lies at a fixed distance from plain ASCII: ２ is 0xFF12, and less 0xFEE0 it
// becomes 0x32, the digit 2. The ideographic space 0x3000 is outside that range and has to be
// dropped by its own test.
std::u32string Fold(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == U' ' || c == 0x3000 || c == U'\n' || c == U'\t') continue;
    out += c;
  }
  return out;
}

// Levenshtein distance in two rows: prev holds the costs for the first i - 1 characters of a, cur
// those for i. The swap leaves the finished row in prev, which is why the result is read there;
// with an empty a it is still the initial row and gives b.size().
int EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = int(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = int(i);
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// Render turns the horizontal glyph of these characters a quarter clockwise on vertical pages; all
// others stay upright.
bool TurnedInVerticalText(char32_t c) {
  return c == U'ー' || c == U'（' || c == U'）' || c == U'「' || c == U'」' || c == U'…';
}

// Boxes are left, top, right, bottom, inclusive and in reading order. A character that leaves no
// ink has no box, so there can be fewer boxes than characters in truth.
struct RenderedLine {
  std::u32string truth;
  bool vertical = false;
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive, on the page
  std::vector<std::array<int, 4>> boxes;
};

// A page holding every line in every font, in one direction, with the boxes of its characters.
struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> ink;  // one byte per pixel
  std::vector<RenderedLine> lines;

  // One bit per pixel, set for ink, the leftmost pixel in the high bit and each row padded to
  // whole bytes. Pixel x = 10 goes to byte 1 as 0x80 >> 2 = 0x20.
  std::vector<std::uint8_t> Packed() const {
    const int rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> bits(std::size_t(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (ink[std::size_t(y) * width + x]) bits[std::size_t(y) * rowBytes + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return bits;
  }
};

// Pixels: the glyph size, the step from one character to the next and the step from one line to
// the next.
constexpr int kEm = 42, kPitch = 48, kLinePitch = 64;

Page Render(bool vertical) {
  // Face 0 of the Noto collection is its Japanese face.
  const std::vector<trainglyph::FontSpec> fonts = {trainglyph::ParseFontSpec(BENCH_FONT_A),
                                                   trainglyph::ParseFontSpec(BENCH_FONT_B)};
  const int count = int(std::size(kLines) * fonts.size());
  std::size_t longest = 0;
  for (const char* l : kLines) longest = std::max(longest, ToU32(l, "UTF-8").size());
  Page page;
  // With 10 lines in 2 fonts and 20 characters in the longest line, along is 20 * 48 + 84 = 1044
  // and across is 20 * 64 + 42 = 1322.
  const int along = int(longest) * kPitch + 2 * kEm, across = count * kLinePitch + kEm;
  page.width = vertical ? across : along;
  page.height = vertical ? along : across;
  page.ink.assign(std::size_t(page.width) * page.height, 0);
  int n = 0;
  for (const auto& font : fonts) {
    trainglyph::FontFace face;
    if (!face.Open(font)) continue;
    for (const char* text : kLines) {
      RenderedLine line;
      line.vertical = vertical;
      line.truth = ToU32(text, "UTF-8");
      // Vertical lines run right to left across the page.
      const int lineOrigin = vertical ? page.width - (n + 1) * kLinePitch : n * kLinePitch + kEm / 2;
      // lo and hi gather the extent across the line, that is x for a vertical line and y for a
      // horizontal one.
      int lo = 1 << 30, hi = -1;
      for (std::size_t i = 0; i < line.truth.size(); ++i) {
        // Each character is rendered by itself, so its ink box is known exactly and the spacing is
        // the fixed pitch, not the font's own advance.
        const trainglyph::GreyImage g = face.Render(std::u32string(1, line.truth[i]), kEm);
        const bool turn = vertical && TurnedInVerticalText(line.truth[i]);
        const int gw = turn ? g.height : g.width, gh = turn ? g.width : g.height;
        // Along the line a cell starts at 21 + 48 * i - 10, so at 11, 59, 107 and so on.
        const int x0 = vertical ? lineOrigin : kEm / 2 + int(i) * kPitch - kEm / 4;
        const int y0 = vertical ? kEm / 2 + int(i) * kPitch - kEm / 4 : lineOrigin - kEm / 4;
        int bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
        for (int y = 0; y < gh; ++y)
          for (int x = 0; x < gw; ++x) {
            // Quarter turn clockwise: the glyph's top left pixel lands at x = g.height - 1, y = 0,
            // the top right of the turned cell.
            const int v = turn ? g.At(y, g.height - 1 - x) : g.At(x, y);
            const int px = x0 + x, py = y0 + y;
            // Grey of 128 and above becomes ink. Pixels beyond the page are dropped, since px past
            // the width would otherwise land in the next row of ink.
            if (v < 128 || px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
            page.ink[std::size_t(py) * page.width + px] = 1;
            bx0 = std::min(bx0, px), by0 = std::min(by0, py), bx1 = std::max(bx1, px), by1 = std::max(by1, py);
          }
        if (bx1 < 0) continue;
        line.boxes.push_back({bx0, by0, bx1, by1});
        lo = std::min(lo, vertical ? bx0 : by0);
        hi = std::max(hi, vertical ? bx1 : by1);
      }
      // A line without ink is not kept and n does not advance, so the next line takes its place on
      // the page.
      if (line.boxes.empty()) continue;
      // The characters follow the reading direction, so the first and last boxes give the ends of
      // the line, and lo and hi give its sides.
      if (vertical) {
        line.left = lo, line.right = hi, line.top = line.boxes.front()[1], line.bottom = line.boxes.back()[3];
      } else {
        line.top = lo, line.bottom = hi, line.left = line.boxes.front()[0], line.right = line.boxes.back()[2];
      }
      page.lines.push_back(std::move(line));
      ++n;
    }
  }
  return page;
}

// The first call renders both pages whichever is asked for; callers make it before their timed
// loop.
const Page& PageOf(bool vertical) {
  static const Page h = Render(false), v = Render(true);
  return vertical ? v : h;
}

// The segmentation list of a page: one region, one line node per line, one box per character.
struct Segmentation {
  _seg_regioninfo region{};
  std::vector<_seg_lineinfo> lines;
  std::vector<_seg_charinfo> boxes;
  // The nodes point into the two vectors, so both get their full size before any address is taken.
  // The object must outlive the use of region, and a copy would still point into the vectors of
  // the original.
  explicit Segmentation(const Page& page) {
    std::size_t total = 0;
    for (const auto& l : page.lines) total += l.boxes.size();
    boxes.resize(total);
    lines.resize(page.lines.size());
    // b runs on through all lines, so each line owns a consecutive stretch of boxes, and the next
    // links end at its last box. Render keeps no line without boxes, which makes &boxes[b] a valid
    // element here.
    std::size_t b = 0;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
      const RenderedLine& l = page.lines[i];
      _seg_lineinfo& li = lines[i];
      li = _seg_lineinfo{};
      li.left = l.left, li.top = l.top, li.right = l.right, li.bottom = l.bottom;
      li.nChars = static_cast<std::int16_t>(l.boxes.size());
      li.chars = &boxes[b];
      li.next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
      for (std::size_t k = 0; k < l.boxes.size(); ++k, ++b) {
        boxes[b] = _seg_charinfo{};
        boxes[b].left = l.boxes[k][0], boxes[b].top = l.boxes[k][1];
        boxes[b].right = l.boxes[k][2], boxes[b].bottom = l.boxes[k][3];
        boxes[b].flags = l.vertical ? 0x80 : 0;
        boxes[b].next = k + 1 < l.boxes.size() ? &boxes[b + 1] : nullptr;
      }
    }
    region.lines = lines.empty() ? nullptr : &lines[0];
    region.nLines = static_cast<std::int16_t>(lines.size());
    // The edges are inclusive, hence width - 1 and height - 1.
    region.right = page.width - 1, region.bottom = page.height - 1;
    // A page has a single direction, so its first line decides; an empty page counts as
    // horizontal.
    region.flags = page.lines.empty() || !page.lines[0].vertical ? 0 : 1;
  }
};

std::string ToUtf8(const std::u32string& s) {
  iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  std::string in(reinterpret_cast<const char*>(s.data()), s.size() * 4), out(s.size() * 4 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// BENCH_SHOW=1 prints every line that was not read right.
double Accuracy(const std::vector<std::u32string>& truth, const std::vector<std::u32string>& read) {
  long chars = 0, errors = 0;
  const bool show = std::getenv("BENCH_SHOW") != nullptr;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const std::u32string t = Fold(truth[i]);
    // A line with no reading is compared as empty text and costs all its characters.
    const std::u32string r = i < read.size() ? Fold(read[i]) : std::u32string();
    if (show && t != r) std::fprintf(stderr, "  %s\n  %s\n", ToUtf8(t).c_str(), ToUtf8(r).c_str());
    chars += long(t.size());
    // Errors are capped at the length of the truth: a 20-character line read as 50 wrong ones
    // costs 20, so the result cannot fall below zero.
    errors += std::min<long>(EditDistance(t, r), long(t.size()));
  }
  return chars ? 100.0 * double(chars - errors) / double(chars) : 0.0;
}

std::vector<std::u32string> Truths(const Page& page) {
  std::vector<std::u32string> t;
  for (const auto& l : page.lines) t.push_back(l.truth);
  return t;
}

void BM_CharacterLibrary(benchmark::State& state) {
  const Page& page = PageOf(state.range(0) != 0);
  const auto bits = page.Packed();
  Segmentation seg(page);
  std::vector<std::u32string> read;
  for (auto _ : state) {
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.width, page.height, &seg.region, 0, BENCH_DATA_DIR,
                                           nullptr, nullptr);
    if (!r) {
      state.SkipWithError("the Japanese data files are missing (build japanese_glyph_model)");
      return;
    }
    read.clear();
    // The text must be copied out before KX_JGLYPHSET_FreeInfo releases the list.
    for (_lineinfo* l = r->lines; l; l = l->next) {
      std::string sjis;
      for (_charinfo* c = l->chars; c; c = c->next) {
        // The low byte of code[0] comes first in Shift-JIS, and the high byte follows when the low
        // one is 0x80 or more. 東 is 0x93 0x8C and arrives as 0x8C93.
        sjis += static_cast<char>(c->code[0] & 0xFF);
        if ((c->code[0] & 0xFF) >= 0x80) sjis += static_cast<char>(c->code[0] >> 8);
      }
      read.push_back(ToU32(sjis, "CP932"));
    }
    KX_JGLYPHSET_FreeInfo(r);
  }
  // read is cleared in each pass, so the accuracy is that of the last one.
  state.counters["char_accuracy_pct"] = Accuracy(Truths(page), read);
  state.counters["lines"] = double(page.lines.size());
}

void BM_Tesseract(benchmark::State& state) {
  const bool vertical = state.range(0) != 0;
  const Page& page = PageOf(vertical);
  tesseract::TessBaseAPI api;
  if (api.Init(BENCH_TESSDATA, vertical ? "jpn_vert" : "jpn") != 0) {
    state.SkipWithError("Tesseract has no Japanese data");
    return;
  }
  api.SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_LINE);
  // Each line as its own grey image with a white margin.
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<std::array<int, 2>> sizes;
  for (const auto& l : page.lines) {
    // The line's edges are inclusive, hence the + 1; a margin of 10 on both sides makes a line
    // from 100 to 139 an image 60 pixels wide.
    const int m = 10, w = l.right - l.left + 1 + 2 * m, h = l.bottom - l.top + 1 + 2 * m;
    std::vector<std::uint8_t> grey(std::size_t(w) * h, 255);
    for (int y = l.top; y <= l.bottom; ++y)
      for (int x = l.left; x <= l.right; ++x)
        if (page.ink[std::size_t(y) * page.width + x]) grey[std::size_t(y - l.top + m) * w + (x - l.left + m)] = 0;
    images.push_back(std::move(grey));
    sizes.push_back({w, h});
  }
  std::vector<std::u32string> read;
  for (auto _ : state) {
    read.clear();
    for (std::size_t i = 0; i < images.size(); ++i) {
      // One byte per pixel, so the bytes per row equal the width.
      api.SetImage(images[i].data(), sizes[i][0], sizes[i][1], 1, sizes[i][0]);
      api.SetSourceResolution(300);
      // GetUTF8Text hands over an array made with new[], which unique_ptr<char[]> releases; a null
      // result is read as an empty line.
      std::unique_ptr<char[]> text(api.GetUTF8Text());
      read.push_back(ToU32(text ? text.get() : "", "UTF-8"));
    }
  }
  api.End();
  state.counters["char_accuracy_pct"] = Accuracy(Truths(page), read);
  state.counters["lines"] = double(page.lines.size());
}

}  // namespace

BENCHMARK(BM_CharacterLibrary)->ArgName("vertical")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// A single pass over the lines is timed; Init runs before the loop and stays out of the figure.
BENCHMARK(BM_Tesseract)->ArgName("vertical")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
