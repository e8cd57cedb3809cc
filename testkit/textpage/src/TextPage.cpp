#include "testkit/TextPage.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace testkit {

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
  const int rowHeight = lineHeight + 40;
  const int rows = int(s.table.size());
  int columns = 0;
  for (const auto& r : s.table) columns = std::max(columns, int(r.size()));
  int height = s.height;
  if (height <= 0) {
    height = 2 * s.margin + int(s.lines.size()) * (lineHeight + s.lineGap);
    if (rows) height += s.lineGap + rows * rowHeight + 10;
  }
  int width = s.width;
  if (columns) width = std::max(width, 2 * s.margin + columns * s.cellWidth + 10);
  QImage page(width, height, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(font);
  p.setPen(Qt::black);
  int y = s.margin;
  for (const std::string& line : s.lines) {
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
  p.end();
  return page;
}

bool SaveTextPage(const TextPageLayout& layout, const std::string& path) {
  QImage page = RenderTextPage(layout).convertToFormat(QImage::Format_RGB888);
  return page.save(QString::fromStdString(path), "BMP");
}

}  // namespace testkit
