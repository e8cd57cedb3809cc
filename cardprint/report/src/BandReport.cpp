// BandReport.cpp - page layout of the bands, and painting them on any paint device.
//
// Index
//   Arial, Song                        the two report faces with their Debian substitutes
//   BandReport::RowsPerColumn, Prepare page layout
//   BandReport::Render, PaintBand, PaintElement, PaintText
//   BandReport::Print, PrintToPdf, PrintToPdfInParts, RenderImage, Preview
#include "report/BandReport.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "PdfJoin.h"

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;
// Pen widths and the size of unstretched pictures count in pixels of this density, so one such
// pixel is 25.4 / 96 = 0.265 mm on paper whatever the resolution of the device.
constexpr double kScreenPixelsPerInch = 96;
// Layout positions are given to 0.1 mm; a band that fits to within this much fits.
constexpr double kFitTolerance = 1e-6;

// The size is set in points, not pixels, so Qt scales it by the resolution of the device painted
// on and text keeps its printed size between printer, PDF and image.
QFont ToQFont(const Font& f) {
  QFont font;
  font.setFamilies(f.families);
  font.setPointSizeF(f.points);
  font.setBold(f.bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// Breaks text into lines no wider than width: at blanks, and between characters for a word
// that is wider than the line by itself. Line feeds always break.
QStringList WrapLines(const QString& text, const QFontMetricsF& metrics, double width) {
  // With room for five characters of equal width, "ab cdefghi" becomes "ab", "cdefg" and "hi".
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    QString line;
    // Skipping empty parts folds a run of blanks into one and drops blanks at either end of the
    // paragraph.
    const QStringList words = paragraph.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
      // A blank paragraph still takes up a line, so empty lines in the text keep their height on
      // paper.
      lines << QString();
      continue;
    }
    // A paragraph that fits whole is one line, measured once.
    const QString whole = words.join(' ');
    if (metrics.horizontalAdvance(whole) <= width) {
      lines << whole;
      continue;
    }
    for (const QString& word : words) {
      const QString joined = line.isEmpty() ? word : line + ' ' + word;
      if (metrics.horizontalAdvance(joined) <= width) {
        line = joined;
        continue;
      }
      if (!line.isEmpty()) lines << line;
      line.clear();
      // The word alone, broken between characters where it is too wide.
      for (int i = 0; i < word.size(); ++i) {
        // A surrogate pair moves as one piece; cutting between its halves would leave two
        // unprintable characters.
        int step = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
        const QString piece = word.mid(i, step);
        // The test for an empty line lets a piece through even when it is wider than the whole
        // width, so each output line holds at least one character and a very narrow column cannot
        // produce endless empty lines.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + piece) > width) {
          lines << line;
          line.clear();
        }
        line += piece;
        i += step - 1;
      }
    }
    // The tail of a broken word stays in line, so the next word may still join it; what remains
    // after the last word is flushed here.
    lines << line;
  }
  return lines;
}

}  // namespace

Font Arial(double points, bool bold) {
  // Qt tries the families in this order. The CJK face at the end supplies the glyphs for Chinese
  // text set in this font, which the layouts do often.
  return Font{{"Arial", "Liberation Sans", "DejaVu Sans", "Noto Sans CJK SC"}, points, bold};
}

Font Song(double points, bool bold) {
  return Font{{"宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"}, points, bold};
}

// A QFont made afresh resolves its face through the font database, under a lock every painting
// thread shares; a kept one has its face already.
const QFont& BandReport::FontOf(const Font& f) {
  // The unit separator keeps neighbouring family names apart in the key, so two different lists do
  // not run together into the same string. Size and weight complete the key because they are part
  // of the QFont as well.
  const QString key = f.families.join(QChar(0x1F)) + QChar(0x1F) + QString::number(f.points) + (f.bold ? "b" : "");
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, ToQFont(f)).first;
  return it->second;
}

QString BandReport::Caption(const QString& name) const {
  auto it = captions_.find(name);
  return it == captions_.end() ? QString() : it->second;
}

// Gives how many detail bands fit under each other on a page. The title takes room on page 0
// alone, so later pages can hold more rows: 169.1 mm of room for bands of 7.9 mm gives 21 rows,
// and 179.4 mm without the title gives 22.
int BandReport::RowsPerColumn(int pageIndex) const {
  if (detail.height <= 0) return 1;
  const double room = pageHeight - marginTop - marginBottom - header.height - footer.height -
                      (pageIndex == 0 ? title.height : 0);
  // The tolerance is added to the quotient, so a room of exactly n bands that comes out a hair
  // below n in floating point still counts n.
  const int rows = static_cast<int>(std::floor(room / detail.height + kFitTolerance));
  // At least one row is promised even for a band taller than the page. Prepare tests its line
  // counter for equality with this number after placing a row, so a result of 0 would never be met
  // and the column would never end.
  return rows < 1 ? 1 : rows;
}

// Deals the rows out to pages, filling each column downwards before moving to the next, and stores
// the table that Render and the print methods read. It has to run again after a change to the
// data, the band heights or the grouping, since painting takes the cells as stored here.
int BandReport::Prepare() {
  std::vector<Page> pages;
  const int rowCount = data_ ? data_->RowCount() : 0;
  int perColumn = RowsPerColumn(0);
  const int columnCount = columns < 1 ? 1 : columns;
  Page page;
  int column = 0, line = 0;
  QString group;
  for (int row = 0; row < rowCount; ++row) {
    const QString value = groupEnabled ? data_->Text(row, groupField) : QString();
    // A page without cells is never closed, so the first row cannot break away from the empty
    // starting value of group.
    if (!page.cells.empty()) {
      bool full = false;
      if (line == perColumn) {
        line = 0;
        // With two columns of three lines, rows 0 to 2 go to column 0 and rows 3 to 5 to column 1;
        // at row 6 the column counter reaches 2 and the page is full.
        full = ++column == columnCount;
      }
      if (full || (groupEnabled && groupNewPage && value != group)) {
        pages.push_back(std::move(page));
        page = Page();
        column = line = 0;
        // The capacity is worked out again because page 1 onwards has no title. It is read before
        // onPageStart runs for the page, so a handler that alters band heights does not alter the
        // row count of the page it is called for.
        perColumn = RowsPerColumn(static_cast<int>(pages.size()));
      }
    }
    if (page.cells.empty()) {
      page.firstRow = row;
      if (onPageStart) onPageStart(*this, row);
    }
    group = value;
    page.cells.push_back(Cell{row, column, line});
    ++line;
  }
  // Without data the handler gets row -1 and the report still has one page, carrying its title,
  // header and footer.
  if (rowCount == 0 && onPageStart) onPageStart(*this, -1);
  pages.push_back(std::move(page));
  // The finished table is const and held by a shared pointer, so copies of the report, such as
  // those of the PDF workers, share it instead of duplicating it.
  pages_ = std::make_shared<const std::vector<Page>>(std::move(pages));
  return static_cast<int>(pages_->size());
}

void BandReport::Render(QPainter& painter, int pageIndex) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(pages_->size())) return;
  // Must come before the first band, because PaintElement and PaintText turn millimetres into
  // device units with it. The horizontal resolution serves both axes.
  pxPerMm_ = painter.device()->logicalDpiX() / kMmPerInch;
  const Page& page = (*pages_)[pageIndex];
  // The handler runs again here, since Prepare has already gone through all pages and captions
  // would otherwise hold the values of the last one. It also makes pages independent of the order
  // they are painted in.
  if (onPageStart) onPageStart(*this, page.firstRow);
  const int pageNumber = pageIndex + 1;
  const int headerRow = page.firstRow;
  const double titleHeight = pageIndex == 0 ? title.height : 0;
  if (pageIndex == 0) PaintBand(painter, title, marginLeft, marginTop, headerRow, pageNumber);
  PaintBand(painter, header, marginLeft, marginTop + titleHeight, headerRow, pageNumber);
  const double width = cellWidth > 0 ? cellWidth : (pageWidth - marginLeft - marginRight) / columns;
  for (const Cell& cell : page.cells) {
    // For a width of 94.5, a gap of 1 and a left margin of 10, column 1 starts at 10 + 95.5 =
    // 105.5 mm.
    const double left = marginLeft + cell.column * (width + columnGap);
    const double top = marginTop + titleHeight + header.height + cell.line * detail.height;
    PaintBand(painter, detail, left, top, cell.row, pageNumber);
    if (detail.framed) {
      painter.save();
      painter.setPen(QPen(Qt::black, kMmPerInch / kScreenPixelsPerInch * pxPerMm_));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(left * pxPerMm_, top * pxPerMm_, width * pxPerMm_, detail.height * pxPerMm_));
      painter.restore();
    }
  }
  // The footer is placed from the bottom edge of the page, so it stays put on a page that is only
  // partly filled.
  PaintBand(painter, footer, marginLeft, pageHeight - marginBottom - footer.height, headerRow, pageNumber);
}

void BandReport::PaintBand(QPainter& painter, const Band& band, double left, double top, int row,
                           int pageNumber) {
  for (const Element& e : band.elements) PaintElement(painter, e, left, top, row, pageNumber);
}

void BandReport::PaintElement(QPainter& painter, const Element& e, double left, double top, int row,
                              int pageNumber) {
  const double k = pxPerMm_;
  const QRectF area((left + e.rect.left) * k, (top + e.rect.top) * k, e.rect.width * k, e.rect.height * k);
  // A pen of 1 at 600 dpi comes to 600 / 96 = 6.25 device units.
  const double penPx = e.pen * kMmPerInch / kScreenPixelsPerInch * k;
  // Clip, pen, brush and hints set for one element are undone by the restore at the end, so a clip
  // rectangle cannot cut the elements that follow.
  painter.save();
  switch (e.kind) {
    case Element::Kind::kText: {
      // A caption stored under the element's name replaces its own text, even when that caption is
      // empty. Elements without a name skip the lookup.
      const auto caption = e.name.isEmpty() ? captions_.end() : captions_.find(e.name);
      PaintText(painter, e, left, top, caption != captions_.end() ? caption->second : e.text);
      break;
    }
    case Element::Kind::kField:
      // In title, header and footer the row is the first one of the page, so a field there shows
      // that row's value. A negative row paints nothing.
      if (data_ && row >= 0) PaintText(painter, e, left, top, data_->Text(row, e.text));
      break;
    case Element::Kind::kPageNumber:
      PaintText(painter, e, left, top, QString::number(pageNumber));
      break;
    case Element::Kind::kUnderscores: {
      painter.setFont(FontOf(e.font));
      const QFontMetricsF metrics(painter.font(), painter.device());
      const double one = metrics.horizontalAdvance('_');
      // Rounding up and adding one overshoots the right edge, and the clip trims the excess: an
      // area of 100 units with underscores of 7 gets 15 + 1 = 16 of them.
      const int count = one > 0 ? static_cast<int>(std::ceil(area.width() / one)) + 1 : 0;
      painter.setClipRect(area);
      painter.setPen(Qt::black);
      painter.drawText(QPointF(area.left(), area.top() + metrics.ascent()), QString(count, '_'));
      break;
    }
    case Element::Kind::kPicture:
    case Element::Kind::kFieldPicture: {
      const QImage picture = e.kind == Element::Kind::kPicture
                                 ? e.picture
                                 : (data_ && row >= 0 ? data_->Picture(row, e.text) : QImage());
      if (picture.isNull()) break;
      // Pictures are codes a scanner reads back: a PDF keeps them losslessly, never as JPEG.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.setRenderHint(QPainter::LosslessImageRendering, true);
      if (e.stretch) {
        painter.drawImage(area, picture);
      } else {
        // Unstretched pictures keep their natural size at 96 pixels per inch and are cut at the
        // rectangle: 113 pixels come to 29.9 mm.
        const double scale = kMmPerInch / kScreenPixelsPerInch * k;
        painter.setClipRect(area);
        painter.drawImage(QRectF(area.left(), area.top(), picture.width() * scale, picture.height() * scale),
                          picture);
      }
      break;
    }
    case Element::Kind::kFilledEllipse:
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
      painter.drawEllipse(area);
      break;
    case Element::Kind::kFilledRect:
      painter.fillRect(area, Qt::black);
      break;
    case Element::Kind::kFrame:
      painter.setPen(QPen(Qt::black, penPx, e.dotted ? Qt::DotLine : Qt::SolidLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(area);
      break;
    case Element::Kind::kLine:
      // Flat caps end the line exactly at its end points; a square cap would lengthen it by half
      // the pen width at both ends.
      painter.setPen(QPen(Qt::black, penPx, e.dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(area.topLeft(), area.bottomRight());
      break;
  }
  painter.restore();
}

void BandReport::PaintText(QPainter& painter, const Element& e, double left, double top,
                           const QString& text) {
  if (text.isEmpty()) return;
  const double k = pxPerMm_;
  painter.setFont(FontOf(e.font));
  painter.setPen(Qt::black);
  // Metrics taken for the painting device give widths in the same units as area, which the
  // wrapping and alignment below depend on.
  const QFontMetricsF metrics(painter.font(), painter.device());
  QRectF area((left + e.rect.left) * k, (top + e.rect.top) * k, e.rect.width * k, e.rect.height * k);
  QStringList lines;
  if (e.wrap && area.width() > 0) {
    lines = WrapLines(text, metrics, area.width());
  } else {
    lines = text.split('\n');
  }
  if (area.width() <= 0) {
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // A rectangle without width grows to its widest line, and one without height to all its lines
    // below, so neither cuts the text. The extra unit absorbs rounding.
    area.setWidth(widest + 1);
  }
  if (area.height() <= 0) area.setHeight(metrics.height() * lines.size() + 1);
  painter.setClipRect(area);
  double y = area.top();
  for (int i = 0; i < lines.size(); ++i) {
    // Whole lines only, except the first, which is cut at the rectangle.
    if (i > 0 && y + metrics.height() > area.bottom() + 0.5) break;
    // Only a centred or right-aligned line needs its width.
    double x = area.left();
    if (e.align != Align::kLeft) {
      const double w = metrics.horizontalAdvance(lines[i]);
      x += e.align == Align::kCenter ? (area.width() - w) / 2 : area.width() - w;
    }
    painter.drawText(QPointF(x, y + metrics.ascent()), lines[i]);
    y += metrics.height();
  }
}

bool BandReport::Print(QPrinter& printer) {
  // Full page puts the origin at the corner of the paper, as the report adds its own margins;
  // otherwise the printer's margins would be added on top.
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Millimeter));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int i = 0; i < static_cast<int>(pages_->size()); ++i) {
    if (i > 0) printer.newPage();
    Render(painter, i);
  }
  return painter.end();
}

bool BandReport::PaintPdf(QPdfWriter& writer, int first, int last) {
  writer.setResolution(600);
  writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setCreator("cardprint");
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (int i = first; i < last; ++i) {
    if (i > first) writer.newPage();
    Render(painter, i);
  }
  return painter.end();
}

bool BandReport::PrintToPdf(const QString& path) {
  const int count = static_cast<int>(pages_->size());
  // A part size of 0 or less turns splitting off, and the document is written in one pass.
  if (pdfPagesPerPart > 0 && count > pdfPagesPerPart) return PrintToPdfInParts(path);
  QPdfWriter writer(path);
  return PaintPdf(writer, 0, count);
}

// The workers take the parts in page order; a worker is at most two rounds of parts ahead of
// the join, so the parts held in memory stay bounded whatever the page count.
bool BandReport::PrintToPdfInParts(const QString& path) {
  const int count = static_cast<int>(pages_->size());
  // Rounds up: 25 pages in parts of 10 make 3 parts, the last one covering pages 20 to 24.
  const int parts = (count + pdfPagesPerPart - 1) / pdfPagesPerPart;
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1. More
  // workers than parts would have nothing to do.
  const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, parts);
  PdfJoin join(QFile::encodeName(path).toStdString());
  std::mutex lock;
  std::condition_variable changed;
  std::map<int, QByteArray> painted;
  int taken = 0, joined = 0;
  bool failed = !join.Ok();
  const auto work = [&] {
    // Render changes the scale, the font cache and, through onPageStart, possibly captions, so
    // each worker paints with its own copy. The data source behind data_ is still reached from
    // several threads at once and has to allow that.
    BandReport copy = *this;
    copy.fonts_.clear();
    for (;;) {
      int part;
      {
        std::unique_lock<std::mutex> hold(lock);
        // With 4 workers and nothing joined yet, parts 0 to 7 can be taken; part 8 waits until
        // part 0 has been joined.
        changed.wait(hold, [&] { return failed || taken >= parts || taken < joined + 2 * workers; });
        if (failed || taken >= parts) return;
        part = taken++;
      }
      QByteArray bytes;
      bool ok;
      {
        // The inner scope destroys the writer and then the buffer before bytes is moved away, as
        // both still refer to it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        ok = copy.PaintPdf(writer, part * pdfPagesPerPart, std::min(count, (part + 1) * pdfPagesPerPart));
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        if (ok)
          painted[part] = std::move(bytes);
        else
          failed = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) threads.emplace_back(work);
  while (!failed && joined < parts) {
    QByteArray bytes;
    {
      std::unique_lock<std::mutex> hold(lock);
      // Parts finish in any order, but the join needs them in page order, so this waits for the
      // next part in line and not for whichever comes first.
      changed.wait(hold, [&] { return failed || painted.count(joined) > 0; });
      if (failed) break;
      bytes = std::move(painted[joined]);
      painted.erase(joined);
    }
    // Joining happens outside the lock, so workers can go on storing parts and taking new ones
    // meanwhile.
    const bool added = join.Add(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    {
      std::lock_guard<std::mutex> hold(lock);
      if (added)
        ++joined;
      else
        failed = true;
    }
    changed.notify_all();
  }
  // The threads use the local variables of this method by reference, so they must have ended
  // before it returns, after a failure too.
  for (std::thread& t : threads) t.join();
  if (!failed && join.Finish()) return true;
  // After a failure the file at path is deleted, so no half-written document stays behind.
  QFile::remove(path);
  return false;
}

QImage BandReport::RenderImage(int pageIndex, int dpi) {
  // For 210 mm at 300 dpi this gives 210 / 25.4 * 300 = 2480 pixels.
  const int w = static_cast<int>(std::lround(pageWidth / kMmPerInch * dpi));
  const int h = static_cast<int>(std::lround(pageHeight / kMmPerInch * dpi));
  QImage image(w, h, QImage::Format_RGB32);
  // Render reads its scale from the image's resolution, so this has to be set before the painter
  // starts. 300 dpi is 11811 dots per metre.
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  // A new QImage holds undefined pixels, and Render paints no background.
  image.fill(Qt::white);
  QPainter painter(&image);
  Render(painter, pageIndex);
  painter.end();
  return image;
}

void BandReport::Preview(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, parent);
  // The dialog asks for painting again when its page settings change, so the page table is rebuilt
  // each time. Capturing this is sound because exec blocks until the dialog closes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [this](QPrinter* p) {
    Prepare();
    Print(*p);
  });
  dialog.showMaximized();
  dialog.exec();
}

}  // namespace report
