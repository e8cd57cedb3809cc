// The band engine: cells per page and their order, group breaks, page-start calls, and what a
// painted page holds where.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "report/BandReport.h"

namespace {

class Rows : public report::DataSet {
 public:
  explicit Rows(std::vector<std::pair<QString, QString>> rows) : rows_(std::move(rows)) {}
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  QString Text(int row, const QString& field) const override {
    return field == "Fld0" ? rows_[row].first : rows_[row].second;
  }
  QImage Picture(int, const QString&) const override { return QImage(); }

 private:
  std::vector<std::pair<QString, QString>> rows_;
};

Rows Numbered(int n, int groupSize = 0) {
  std::vector<std::pair<QString, QString>> rows;
  for (int i = 0; i < n; ++i)
    rows.emplace_back(QString::number(i), groupSize ? QString::number(i / groupSize) : QString());
  return Rows(rows);
}

// The one-inch card's frame: 5 mm margins, 6 columns of 33.3 x 53.2 mm cells.
report::BandReport CardFrame() {
  report::BandReport r;
  r.columns = 6;
  r.cellWidth = 33.3;
  r.header.height = 9.8;
  r.detail.height = 53.2;
  r.footer.height = 9.3;
  return r;
}

// Dark pixels of a rectangle given in millimetres on a page painted at dpi.
int DarkPixels(const QImage& page, double left, double top, double width, double height, int dpi) {
  const double k = dpi / 25.4;
  int dark = 0;
  for (int y = static_cast<int>(top * k); y < static_cast<int>((top + height) * k); ++y)
    for (int x = static_cast<int>(left * k); x < static_cast<int>((left + width) * k); ++x)
      if (qGray(page.pixel(x, y)) < 128) ++dark;
  return dark;
}

TEST(BandReport, CellsFillColumnsTopToBottomThenPages) {
  report::BandReport r = CardFrame();
  EXPECT_EQ(r.RowsPerColumn(), 5);
  const Rows thirty = Numbered(30);
  r.SetDataSet(&thirty);
  EXPECT_EQ(r.Prepare(), 1);
  const auto& cells = r.Pages()[0].cells;
  ASSERT_EQ(cells.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(cells[i].row, i);
    EXPECT_EQ(cells[i].column, i / 5);
    EXPECT_EQ(cells[i].line, i % 5);
  }
  const Rows thirtyOne = Numbered(31);
  r.SetDataSet(&thirtyOne);
  ASSERT_EQ(r.Prepare(), 2);
  ASSERT_EQ(r.Pages()[1].cells.size(), 1u);
  EXPECT_EQ(r.Pages()[1].firstRow, 30);
  EXPECT_EQ(r.Pages()[1].cells[0].column, 0);
  EXPECT_EQ(r.Pages()[1].cells[0].line, 0);
}

TEST(BandReport, RowsPerColumnOfTheProducts) {
  struct Case {
    double top, bottom, header, cell, footer;
    int rows;
  } cases[] = {
      {5, 5, 9.8, 53.2, 9.3, 5},     // one-inch card
      {5, 5, 9.8, 66.7, 9.3, 4},     // two-inch card
      {3, 3, 25.7, 62.2, 11.9, 4},   // collection forms 1 and 2
      {10, 5, 17.7, 238.1, 23.5, 1}, // collection form 3
  };
  for (const Case& c : cases) {
    report::BandReport r;
    r.marginTop = c.top;
    r.marginBottom = c.bottom;
    r.header.height = c.header;
    r.detail.height = c.cell;
    r.footer.height = c.footer;
    EXPECT_EQ(r.RowsPerColumn(), c.rows) << c.cell;
  }
}

TEST(BandReport, EmptyDataSetPrintsOnePageAndGroupsBreakPages) {
  report::BandReport r = CardFrame();
  std::vector<int> starts;
  r.onPageStart = [&](report::BandReport&, int row) { starts.push_back(row); };
  const Rows none = Numbered(0);
  r.SetDataSet(&none);
  EXPECT_EQ(r.Prepare(), 1);
  EXPECT_TRUE(r.Pages()[0].cells.empty());
  EXPECT_EQ(starts, std::vector<int>{-1});

  starts.clear();
  const Rows grouped = Numbered(12, 7);  // groups of 7 and 5 rows
  r.SetDataSet(&grouped);
  r.groupField = "Fld5";
  r.groupEnabled = true;
  EXPECT_EQ(r.Prepare(), 2);
  EXPECT_EQ(starts, (std::vector<int>{0, 7}));
  EXPECT_EQ(r.Pages()[0].cells.size(), 7u);
  EXPECT_EQ(r.Pages()[1].cells[0].column, 0);
  r.groupEnabled = false;
  EXPECT_EQ(r.Prepare(), 1);
}

TEST(BandReport, PaintsShapesTextsAndCaptionsWhereTheyBelong) {
  report::BandReport r = CardFrame();
  report::Element disc;
  disc.kind = report::Element::Kind::kFilledEllipse;
  disc.rect = {2.6, 2.6, 5.3, 5.3};
  r.header.elements.push_back(disc);
  report::Element code;
  code.kind = report::Element::Kind::kField;
  code.text = "Fld0";
  code.rect = {1, 1, 8, 5};
  code.font = report::Arial(10);
  r.detail.elements.push_back(code);
  report::Element count;
  count.kind = report::Element::Kind::kText;
  count.name = "pageCount";
  count.text = "0";
  count.rect = {100, 1, 0, 0};
  count.font = report::Arial(10);
  r.footer.elements.push_back(count);
  // A long text cut at its rectangle.
  report::Element cut;
  cut.kind = report::Element::Kind::kText;
  cut.text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  cut.rect = {1, 20, 10, 6};
  cut.font = report::Arial(10);
  r.detail.elements.push_back(cut);

  const Rows rows = Numbered(7);
  r.SetDataSet(&rows);
  r.Prepare();
  r.SetCaption("pageCount", "1");
  const int dpi = 150;
  const QImage page = r.RenderImage(0, dpi);
  // The disc in the header corner, nothing just beside it.
  EXPECT_GT(DarkPixels(page, 5 + 3.5, 5 + 3.5, 2, 2, dpi), 100);
  EXPECT_EQ(DarkPixels(page, 5 + 8.5, 5 + 2.6, 2, 5, dpi), 0);
  // Row 5 ("5") opens the second column: ink in its code field, the sixth cell row is empty.
  const double col1 = 5 + 33.3, line0 = 5 + 9.8;
  EXPECT_GT(DarkPixels(page, col1 + 1, line0 + 1, 8, 5, dpi), 10);
  EXPECT_EQ(DarkPixels(page, col1 + 33.3 + 1, line0 + 1, 8, 5, dpi), 0);
  // The cut text leaves no ink right of its rectangle.
  EXPECT_GT(DarkPixels(page, 5 + 1, line0 + 20, 10, 6, dpi), 50);
  EXPECT_EQ(DarkPixels(page, 5 + 11.2, line0 + 20, 20, 6, dpi), 0);
  // The caption set by name is painted in the footer.
  EXPECT_GT(DarkPixels(page, 5 + 100, 297 - 5 - 9.3 + 1, 4, 4, dpi), 5);
}

TEST(BandReport, WrappedTextBreaksAtBlanksAndBetweenCharacters) {
  report::BandReport r;
  r.header.height = 0;
  r.detail.height = 40;
  report::Element strip;
  strip.kind = report::Element::Kind::kField;
  strip.text = "Fld0";
  strip.rect = {0, 0, 3.7, 30};
  strip.font = report::Arial(8);
  strip.wrap = true;
  r.detail.elements.push_back(strip);
  const Rows spaced(std::vector<std::pair<QString, QString>>{{"张 三 丰", ""}});
  r.SetDataSet(&spaced);
  r.Prepare();
  const int dpi = 300;
  const QImage page = r.RenderImage(0, dpi);
  // Three characters, one a line: ink in three bands of rows, nothing below them.
  const double line = 8 * 25.4 / 72 * 1.15;
  int inkedLines = 0;
  for (int i = 0; i < 6; ++i)
    if (DarkPixels(page, 5, 5 + i * line, 3.7, line * 0.8, dpi) > 5) ++inkedLines;
  EXPECT_EQ(inkedLines, 3);
  // A word without blanks breaks between its characters the same way.
  const Rows solid(std::vector<std::pair<QString, QString>>{{"张三丰", ""}});
  r.SetDataSet(&solid);
  r.Prepare();
  const QImage second = r.RenderImage(0, dpi);
  EXPECT_GT(DarkPixels(second, 5, 5 + 2 * line, 3.7, line * 0.8, dpi), 5);
}

TEST(BandReport, WritesAPdfWithOnePagePerLayoutPage) {
  report::BandReport r = CardFrame();
  const Rows rows = Numbered(31);
  r.SetDataSet(&rows);
  r.Prepare();
  QTemporaryDir dir;
  const QString path = dir.filePath("cards.pdf");
  ASSERT_TRUE(r.PrintToPdf(path));
  QFile pdf(path);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2);
  EXPECT_FALSE(r.PrintToPdf(dir.filePath("missing/folder/cards.pdf")));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
