/*
 * Lays out text and an optional ruled table on a white page, and can then degrade that page as a
 * scanner would. Rendering measures the font first, because the page's size is fixed before
 * painting starts. The scan path takes the finished image through turning, grey conversion, tone
 * mapping, blur and grain, holding grey levels as floats from the tone mapping on so that rounding
 * happens once, at the end. The save functions chain these steps and write the result.
 */
#include "testkit/TextPage.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <random>

#include "picturefiles/jpeg.h"

namespace testkit {

// Any other language, "zh-cn" included, gets the Simplified Chinese family.
std::string FontForScript(const std::string& lang) {
  if (lang == "zh-tw") return "Noto Sans CJK TC";
  if (lang == "ja") return "Noto Sans CJK JP";
  if (lang == "ko") return "Noto Sans CJK KR";
  if (lang == "en") return "DejaVu Sans";
  return "Noto Sans CJK SC";
}

QImage RenderTextPage(const TextPageLayout& s) {
  QFont font(QString::fromStdString(s.family));
  font.setPixelSize(s.pixelSize);
  const QFontMetrics metrics(font);
  const int lineHeight = metrics.height();
  // 40 pixels are 20 above and 20 below the text, matching the offset of 20 at which cell text is
  // drawn.
  const int rowHeight = lineHeight + 40;
  const int rows = int(s.table.size());
  int columns = 0;
  // The longest row sets the column count; shorter rows leave ruled but empty cells.
  for (const auto& r : s.table) columns = std::max(columns, int(r.size()));
  int height = s.height;
  if (height <= 0) {
    height = 2 * s.margin + int(s.lines.size()) * (lineHeight + s.lineGap);
    if (rows) height += s.lineGap + rows * rowHeight + 10;
  }
  int width = s.width;
  // The table may widen the page beyond the requested width: with the default sizes, 4 columns
  // need 160 + 1440 + 10 = 1610 pixels, more than 1600. A height set by the caller is not enlarged
  // in this way.
  if (columns) width = std::max(width, 2 * s.margin + columns * s.cellWidth + 10);
  QImage page(width, height, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(font);
  p.setPen(Qt::black);
  int y = s.margin;
  for (const std::string& line : s.lines) {
    // drawText takes the baseline, so the ascent is added to keep y the top of the line.
    p.drawText(s.margin, y + metrics.ascent(), QString::fromStdString(line));
    y += lineHeight + s.lineGap;
  }
  if (rows && columns) {
    y += s.lineGap;
    const int x0 = s.margin;
    QPen pen(Qt::black);
    pen.setWidth(3);
    p.setPen(pen);
    for (int r = 0; r <= rows; ++r) p.drawLine(x0, y + r * rowHeight, x0 + columns * s.cellWidth, y + r * rowHeight);
    for (int c = 0; c <= columns; ++c) p.drawLine(x0 + c * s.cellWidth, y, x0 + c * s.cellWidth, y + rows * rowHeight);
    p.setPen(Qt::black);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < int(s.table[size_t(r)].size()); ++c)
        p.drawText(x0 + c * s.cellWidth + 20, y + r * rowHeight + 20 + metrics.ascent(),
                   QString::fromStdString(s.table[size_t(r)][size_t(c)]));
  }
  // Painting has to end before the image is handed to the caller.
  p.end();
  return page;
}

bool SaveTextPage(const TextPageLayout& layout, const std::string& path) {
  QImage page = RenderTextPage(layout).convertToFormat(QImage::Format_RGB888);
  return page.save(QString::fromStdString(path), "BMP");
}

}  // namespace testkit

namespace testkit {
namespace {

// Blurs along rows in place; ScanTextPage gets the vertical pass by transposing, so width and
// height swap there. Weights are divided by their sum to keep flat areas at their level, and edge
// pixels are repeated.
void BlurRows(std::vector<float>& v, int width, int height, double sigma) {
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<float> w(size_t(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += w[size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (float& x : w) x /= sum;
  std::vector<float> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    float* row = v.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      float acc = 0;
      for (int d = -radius; d <= radius; ++d) acc += w[size_t(d + radius)] * row[std::clamp(x + d, 0, width - 1)];
      // Collected in a separate line, since later pixels still need the unblurred values to their
      // left.
      line[size_t(x)] = acc;
    }
    std::copy(line.begin(), line.end(), row);
  }
}

std::vector<float> Transposed(const std::vector<float>& v, int width, int height) {
  std::vector<float> t(v.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) t[size_t(x) * size_t(height) + size_t(y)] = v[size_t(y) * size_t(width) + size_t(x)];
  return t;
}

}  // namespace

QImage ScanTextPage(const QImage& page, const ScanDefects& d) {
  QImage turned(page.size(), QImage::Format_RGB32);
  turned.fill(Qt::white);
  {
    // The inner block destroys the painter before turned is converted.
    QPainter p(&turned);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The calls act on points in reverse order: the centre moves to the origin, the page turns,
    // then it moves back. Corners turned past the border are cut off, as the size stays the same.
    p.translate(page.width() / 2.0, page.height() / 2.0);
    p.rotate(d.skewDegrees);
    p.translate(-page.width() / 2.0, -page.height() / 2.0);
    p.drawImage(0, 0, page);
  }
  const QImage grey = turned.convertToFormat(QImage::Format_Grayscale8);
  const int width = grey.width(), height = grey.height();
  std::vector<float> v(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uchar* row = grey.constScanLine(y);
    // A linear map from black and white to ink and paper: with the defaults 0 becomes 30, 255
    // becomes 235 and 128 about 133.
    for (int x = 0; x < width; ++x)
      v[size_t(y) * size_t(width) + size_t(x)] = float(d.ink + (d.paper - d.ink) * row[x] / 255.0);
  }
  if (d.blurSigma > 0) {
    BlurRows(v, width, height, d.blurSigma);
    v = Transposed(v, width, height);
    BlurRows(v, height, width, d.blurSigma);
    v = Transposed(v, height, width);
  }
  // Grain is drawn row by row from the left, so another loop order would change the picture for
  // the same seed.
  std::mt19937 random(d.seed);
  std::normal_distribution<float> grain(0.0f, float(d.grainSigma));
  QImage out(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      float g = v[size_t(y) * size_t(width) + size_t(x)];
      if (d.grainSigma > 0) g += grain(random);
      // Clamped before the cast, as grain can push a level below 0 or above 255, which would wrap
      // round in a byte.
      row[x] = uchar(std::clamp(std::lround(g), 0L, 255L));
    }
  }
  return out;
}

bool SaveScannedTextPage(const TextPageLayout& layout, const ScanDefects& defects, const std::string& path) {
  const QImage scan = ScanTextPage(RenderTextPage(layout), defects);
  if (defects.jpegQuality <= 0) return scan.save(QString::fromStdString(path), "BMP");
  picturefiles::JpegEncoding encoding;
  encoding.quality = defects.jpegQuality;
  // Records the 300 dpi for which the page's sizes are meant.
  encoding.xDpi = encoding.yDpi = 300;
  return picturefiles::WriteJpegFile(path, scan.width(), scan.height(), picturefiles::JpegPixels::kGrey,
                                     [&](int y) { return scan.constScanLine(y); }, encoding);
}

}  // namespace testkit
