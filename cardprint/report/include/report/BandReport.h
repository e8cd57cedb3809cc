// BandReport.h - a small band-report engine on QPainter: the printed products of cardprint.
//
//   MmRect, Font, Element       the parts of a band, placed in millimetres from the band's corner
//   Band                        a height, elements and an optional frame on its four sides
//   DataSet                     the rows a report prints: a text or a picture per field and row
//   BandReport                  page and margins, page header, detail cell in columns, page footer,
//                               an optional group band, captions, the page-start handler; Prepare
//                               lays every page out and gives the page count, Render paints one page,
//                               Print sends all pages to a QPrinter (a CUPS printer or a PDF file)
//                               and Preview shows them in a print-preview window
//
// Notes
//  1. The title band prints once, at the top of the first page. The detail band is one cell.
//     Cells fill a column from top to bottom, then the next column to the right.
//  2. A new page starts when the last column is full, and when the group band is on and its
//     field's value changes. An empty data set prints one page with its header and footer.
//  3. The cell rows per column are the detail bands that fit between the page header and the
//     page footer.
//  4. The page-start handler runs at the start of every page, before the page header is laid out
//     or painted, with the index of the row that begins the page (-1 on an empty page); it may
//     set captions. It runs in Prepare and again while pages are painted.
//  5. A text whose width or height is 0 is sized to its text. Texts are cut at their rectangle;
//     a wrapping text breaks into lines at blanks (a word wider than the rectangle breaks between
//     characters) and prints as many lines as fit.
//  6. Pictures print stretched over their rectangle, or at their natural size at 96 pixels per
//     inch, cut at the rectangle, and go into a PDF losslessly.
//  7. Pen widths are in screen pixels at 96 per inch, font sizes in points. A font names its
//     families in order of preference: the design face where it is installed, else the nearest
//     Debian face.
//  8. A PDF of more than pdfPagesPerPart pages is painted in parts of that many pages, one worker
//     a processor on a copy of the report each, joined in page order as they come (the data set
//     is then read from several threads at once; ARCHITECTURE.md, "cardprint's print run").
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPdfWriter;
class QPrinter;
class QWidget;

namespace report {

struct MmRect {
  double left = 0, top = 0, width = 0, height = 0;
};

struct Font {
  QStringList families;
  double points = 10;
  bool bold = false;
};

Font Arial(double points, bool bold = false);  // Arial, then Liberation Sans
Font Song(double points, bool bold = false);   // 宋体, then the Song faces Debian has

enum class Align { kLeft, kCenter, kRight };

struct Element {
  enum class Kind {
    kText,          // a fixed text, or a caption set by name
    kField,         // the row's value of a field
    kUnderscores,   // a row of underscores across the rectangle (a ruled line)
    kPageNumber,    // the number of the page being printed
    kPicture,       // a fixed picture
    kFieldPicture,  // the row's picture of a field
    kFilledEllipse,
    kFilledRect,
    kFrame,         // a rectangle's outline
    kLine,          // from the rectangle's top-left to its bottom-right corner
  };
  Kind kind = Kind::kText;
  MmRect rect;
  QString text;   // kText: the text; kField/kFieldPicture: the field name
  QString name;   // a caption set by this name replaces the text
  Font font;
  Align align = Align::kLeft;
  bool wrap = false;
  bool stretch = true;
  bool dotted = false;
  double pen = 1;  // pixels at 96 per inch
  QImage picture;
};

struct Band {
  double height = 0;
  std::vector<Element> elements;
  bool framed = false;  // a black frame on all four sides
};

class DataSet {
 public:
  virtual ~DataSet() = default;
  // Text and Picture may be called from several threads at once (note 8).
  virtual int RowCount() const = 0;
  virtual QString Text(int row, const QString& field) const = 0;
  virtual QImage Picture(int row, const QString& field) const = 0;
};

// One detail cell on a page.
struct Cell {
  int row = 0;
  int column = 0;
  int line = 0;  // cell row within its column
};

struct Page {
  int firstRow = -1;
  std::vector<Cell> cells;
};

class BandReport {
 public:
  double pageWidth = 210, pageHeight = 297;
  double marginLeft = 5, marginTop = 5, marginRight = 5, marginBottom = 5;
  int columns = 1;
  double columnGap = 0;
  double cellWidth = 0;
  Band title;  // printed once, at the top of the first page, above the page header
  Band header, detail, footer;
  // The group band: a new page whenever the value of groupField changes.
  QString groupField;
  bool groupEnabled = false;
  bool groupNewPage = true;
  std::function<void(BandReport&, int row)> onPageStart;
  int pdfPagesPerPart = 64;

  void SetDataSet(const DataSet* data) { data_ = data; }
  void SetCaption(const QString& name, const QString& text) { captions_[name] = text; }
  QString Caption(const QString& name) const;

  int RowsPerColumn(int pageIndex = 1) const;  // the first page has the title band
  int Prepare();  // lays out every page; returns the page count
  const std::vector<Page>& Pages() const { return *pages_; }

  // Paints page index (from 0) on a painter whose device has the page's size.
  void Render(QPainter& painter, int pageIndex);
  // Every page to a printer; false when the printer could not start.
  bool Print(QPrinter& printer);
  // Every page as a PDF file; false when it could not be written.
  bool PrintToPdf(const QString& path);
  // Page pageIndex as a picture at dpi dots per inch, white paper.
  QImage RenderImage(int pageIndex, int dpi);
  // A print-preview window over parent, closed by the operator.
  void Preview(QWidget* parent);

 private:
  void PaintBand(QPainter& painter, const Band& band, double left, double top, int row, int pageNumber);
  void PaintElement(QPainter& painter, const Element& e, double left, double top, int row, int pageNumber);
  void PaintText(QPainter& painter, const Element& e, double left, double top, const QString& text);
  bool PaintPdf(QPdfWriter& writer, int first, int last);
  const QFont& FontOf(const Font& f);
  bool PrintToPdfInParts(const QString& path);

  const DataSet* data_ = nullptr;
  std::map<QString, QString> captions_;
  // Shared by the copies that paint the parts of a PDF.
  std::shared_ptr<const std::vector<Page>> pages_ = std::make_shared<const std::vector<Page>>();
  double pxPerMm_ = 1;
  std::map<QString, QFont> fonts_;  // by family list, size and weight
};

}  // namespace report
