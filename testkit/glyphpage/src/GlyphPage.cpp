// GlyphPage.cpp - rendering of text pages with Qt, cut to 1 bit at half coverage.
#include "testkit/GlyphPage.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace testkit {

namespace {

// Renders text with Qt into a grey image, character by character, and packs the result to 1 bit
// together with the ink box of each character. Both render functions start here, because Qt needs
// a QGuiApplication before fonts can be used; it is made once, on the offscreen platform, unless
// the program already has one. From there Layout places the characters, DrawLine paints and
// measures them, and Pack cuts the image to bits. Boxes and pixels come from the same scratch
// image and the same cut at 128, so they agree.
void EnsureApplication() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "glyphpage";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static std::unique_ptr<QGuiApplication> app(new QGuiApplication(argc, argv));
}

// Sized in pixels, so the screen's resolution plays no part.
QFont MakeFont(const TextStyle& s) {
  QFont f(QString::fromStdString(s.family));
  f.setPixelSize(s.pixelSize);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// The pen position of one character in page pixels, not its ink.
struct Placed {
  QString ch;
  int x, baseline;
};

// Draws the characters of one line starting at (x, baseline); returns the placed characters.
std::vector<Placed> Layout(const QString& text, const QFontMetrics& fm, int x, int baseline, int extra) {
  std::vector<Placed> out;
  // Steps by UTF-16 unit; a precomposed Hangul syllable is one unit.
  for (QChar c : text) {
    QString s(c);
    out.push_back({s, x, baseline});
    // Each character advances by its own width, without kerning: from x 60, an advance of 40 and 2
    // extra lead to 102.
    x += fm.horizontalAdvance(s) + extra;
  }
  return out;
}

// Expects one grey byte per pixel. The box starts inside out, so an image without ink returns
// right = -1, which DrawLine tests.
InkBox InkOf(const QImage& img) {
  InkBox b{img.width(), img.height(), -1, -1};
  for (int y = 0; y < img.height(); ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x)
      if (row[x] < 128) {
        b.left = std::min(b.left, x); b.right = std::max(b.right, x);
        b.top = std::min(b.top, y); b.bottom = std::max(b.bottom, y);
      }
  }
  return b;
}

// Renders the placed characters onto `page` and fills the truth of the line.
LineTruth DrawLine(QImage& page, const QFont& font, const std::vector<Placed>& placed) {
  LineTruth line;
  // Also starts inside out and stays so if nothing is drawn; check glyphs before using the box.
  line.box = InkBox{page.width(), page.height(), -1, -1};
  QFontMetrics fm(font);
  for (const Placed& p : placed) {
    if (p.ch.trimmed().isEmpty()) continue;
    // Leaves half a font height on either side of the advance, so ink that overhangs it is still
    // measured.
    int w = fm.horizontalAdvance(p.ch) + fm.height();
    int h = fm.height() * 2;
    // A fresh image per character keeps its neighbours' ink out of the box.
    QImage one(w, h, QImage::Format_Grayscale8);
    one.fill(255);
    {
      QPainter q(&one);
      q.setFont(font);
      q.setPen(Qt::black);
      q.drawText(fm.height() / 2, fm.height(), p.ch);
    }
    InkBox b = InkOf(one);
    if (b.right < 0) continue;
    // Moves the scratch pen position (height / 2, height) onto the character's place: with height
    // 48, x 60 and baseline 100 the shift is (36, 52), so scratch column 26 becomes page column
    // 62.
    int dx = p.x - fm.height() / 2, dy = p.baseline - fm.height();
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x)
        if (one.pixel(x, y) != QColor(Qt::white).rgb() && qGray(one.pixel(x, y)) < 128) {
          int px = x + dx, py = y + dy;
          // Ink beyond the page is not painted, but the box below is not clipped.
          if (px >= 0 && py >= 0 && px < page.width() && py < page.height()) page.setPixel(px, py, 0);
        }
    GlyphTruth g{p.ch.toStdString(), InkBox{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy}};
    line.box.left = std::min(line.box.left, g.box.left); line.box.right = std::max(line.box.right, g.box.right);
    line.box.top = std::min(line.box.top, g.box.top); line.box.bottom = std::max(line.box.bottom, g.box.bottom);
    line.glyphs.push_back(g);
  }
  return line;
}

PackedPage Pack(const QImage& img) {
  PackedPage p;
  p.width = img.width();
  p.height = img.height();
  // Bits start at zero, so the padding at the end of each row stays white.
  p.bits.assign(static_cast<size_t>(p.Stride()) * p.height, 0);
  for (int y = 0; y < p.height; ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < p.width; ++x)
      if (row[x] < 128) p.Set(x, y);
  }
  return p;
}

}  // namespace

GlyphPage RenderGlyphLine(const std::string& utf8, const TextStyle& style, int margin) {
  EnsureApplication();
  QFont font = MakeFont(style);
  QFontMetrics fm(font);
  QString text = QString::fromUtf8(utf8.c_str());
  // The extra pixelSize gives room on the right, since Layout adds up single advances, whose sum
  // may differ from that of the whole text.
  int width = 2 * margin + fm.horizontalAdvance(text) + style.letterSpacing * static_cast<int>(text.size()) + style.pixelSize;
  int height = 2 * margin + fm.height();
  QImage img(width, height, QImage::Format_Grayscale8);
  img.fill(255);
  GlyphPage out;
  TextBlockTruth block;
  block.lines.push_back(DrawLine(img, font, Layout(text, fm, margin, margin + fm.ascent(), style.letterSpacing)));
  // The block is the whole image here, not the ink with a margin.
  block.rect = InkBox{0, 0, width - 1, height - 1};
  out.blocks.push_back(block);
  out.page = Pack(img);
  return out;
}

GlyphPage RenderGlyphPage(const std::vector<std::string>& lines, const TextStyle& style, int columns, int width, int specks,
                        unsigned seed) {
  EnsureApplication();
  columns = std::clamp(columns, 1, 3);
  QFont font = MakeFont(style);
  QFontMetrics fm(font);
  const int margin = 60, gutter = 90;
  // A width of 2480 in 2 columns gives (2480 - 120 - 90) / 2 = 1135.
  int colWidth = (width - 2 * margin - (columns - 1) * gutter) / columns;
  int pitch = style.pixelSize * style.lineSpacing / 100;
  // Rounded up, so the last columns may run short: 10 lines in 3 columns fall as 4, 4 and 2.
  int perColumn = (static_cast<int>(lines.size()) + columns - 1) / columns;
  int height = 2 * margin + perColumn * pitch + fm.height();
  QImage img(width, height, QImage::Format_Grayscale8);
  img.fill(255);
  GlyphPage out;
  size_t next = 0;
  for (int c = 0; c < columns; ++c) {
    TextBlockTruth block;
    int x0 = margin + c * (colWidth + gutter);
    for (int i = 0; i < perColumn && next < lines.size(); ++i, ++next) {
      QString text = QString::fromUtf8(lines[next].c_str());
      // Only what fits the column is drawn.
      while (!text.isEmpty() && fm.horizontalAdvance(text) + style.letterSpacing * text.size() > colWidth) text.chop(1);
      int baseline = margin + i * pitch + fm.ascent();
      LineTruth lt = DrawLine(img, font, Layout(text, fm, x0, baseline, style.letterSpacing));
      // A line without ink keeps its place on the page but gets no truth entry.
      if (!lt.glyphs.empty()) block.lines.push_back(lt);
    }
    if (block.lines.empty()) continue;
    // Every line kept has glyphs, so its box is valid to start from.
    InkBox r = block.lines.front().box;
    for (const LineTruth& l : block.lines) {
      r.left = std::min(r.left, l.box.left); r.right = std::max(r.right, l.box.right);
      r.top = std::min(r.top, l.box.top); r.bottom = std::max(r.bottom, l.box.bottom);
    }
    block.rect = InkBox{std::max(r.left - 10, 0), std::max(r.top - 10, 0), std::min(r.right + 10, width - 1), std::min(r.bottom + 10, height - 1)};
    out.blocks.push_back(block);
  }
  // Packed before the specks, which go into the bits alone and so cannot touch the boxes.
  out.page = Pack(img);
  // Specks: single pixels at least 6 pixels from any ink.
  std::mt19937 rng(seed);
  // The standard leaves the distribution's algorithm open, so the same seed may place specks
  // differently with another standard library.
  std::uniform_int_distribution<int> rx(0, width - 1), ry(0, height - 1);
  // At most 50 tries per speck, so a crowded page ends with fewer instead of looping for ever.
  for (int placed = 0, tries = 0; placed < specks && tries < specks * 50; ++tries) {
    int x = rx(rng), y = ry(rng);
    bool clear = true;
    for (int dy = -6; dy <= 6 && clear; ++dy)
      for (int dx = -6; dx <= 6 && clear; ++dx) {
        int px = x + dx, py = y + dy;
        // Tests the packed page, so specks keep their distance from earlier specks too.
        if (px >= 0 && py >= 0 && px < width && py < height && out.page.At(px, py)) clear = false;
      }
    if (!clear) continue;
    out.page.Set(x, y);
    ++placed;
  }
  return out;
}

std::vector<std::string> SampleKoreanText(int count, unsigned seed) {
  static const char* const kSentences[] = {
      "대한민국의 수도는 서울이다",           "오늘은 날씨가 맑고 따뜻합니다",       "사진 접수는 오전 9시부터 시작합니다",
      "신청서는 2026년 3월 31일까지 제출",    "주민등록번호와 성명을 확인하십시오",  "우리 사무소는 매주 토요일에 쉽니다",
      "담당자 연락처 02-123-4567",            "서류를 정확하게 작성해 주세요",       "한글 문자 인식 시험 문장입니다",
      "접수 번호 A12 처리 완료",              "가족관계증명서 한 부를 첨부하세요",   "본인 확인을 위해 신분증을 지참",
      "여권 사진은 흰색 배경이어야 합니다",  "문의 사항은 안내 창구로 오십시오",    "이 문서는 자동으로 처리됩니다",
      "모든 항목을 빠짐없이 기재하십시오",
  };
  constexpr int n = sizeof kSentences / sizeof kSentences[0];
  std::vector<std::string> out;
  std::mt19937 rng(seed);
  // Sentences can repeat; the same seed gives the same list.
  for (int i = 0; i < count; ++i) out.push_back(kSentences[(i + rng()) % n]);
  return out;
}

// P4 also stores rows padded to whole bytes, high bit leftmost, 1 for black, so the bits are
// written as they are.
bool SavePbm(const PackedPage& page, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P4\n%d %d\n", page.width, page.height);
  bool ok = std::fwrite(page.bits.data(), 1, page.bits.size(), f) == page.bits.size();
  // fclose comes first so that the file is closed even after a failed write; its result also
  // reports data that could not be flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace testkit
