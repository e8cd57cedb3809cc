// The five products: how many people a page holds, the fixed pictures, and that the printed
// marks and codes are found again on the page rendered as a scanner would see it.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <QTemporaryDir>

#include "fitting/fitting.h"
#include "platform/codepage.h"
#include "report/CardLayouts.h"

namespace {

// A data set made up from the row number. Fld0 is 14 fixed digits and the row padded to four, 18
// characters in all; fields not listed, Fld3 among them, are empty, and there are no pictures.
class People : public report::DataSet {
 public:
  explicit People(int n) : n_(n) {}
  int RowCount() const override { return n_; }
  QString Text(int row, const QString& field) const override {
    if (field == "Fld0") return QString("44010119900101%1").arg(row, 4, 10, QChar('0'));
    if (field == "Fld1") return "张 三";
    if (field == "Fld2") return "男";
    return QString();
  }
  QImage Picture(int, const QString&) const override { return QImage(); }

 private:
  int n_;
};

// Returns the raw bytes of the Data Matrix code, not text, so that they can be compared with GBK
// strings. The view does not own the pixels, so grey must outlive the call. QImage pads its lines
// to four bytes, hence the explicit line length: a picture 374 wide has 376 bytes a line.
std::string Decode(const QImage& picture) {
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix).setTryHarder(true);
  const auto r = ZXing::ReadBarcode(
      ZXing::ImageView(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                       static_cast<int>(grey.bytesPerLine())),
      hints);
  return r.isValid() ? std::string(r.bytes().begin(), r.bytes().end()) : "<unread>";
}

TEST(CardLayouts, PeoplePerPage) {
  struct Case {
    report::CardType type;
    int perPage;
    int columns;
  } cases[] = {{report::CardType::kOneInch, 30, 6},
               {report::CardType::kTwoInch, 20, 5},
               {report::CardType::kForm1, 8, 2},
               {report::CardType::kForm2, 8, 2},
               {report::CardType::kForm3, 1, 1}};
  for (const Case& c : cases) {
    report::BandReport r = report::LayoutOf(c.type);
    EXPECT_EQ(r.RowsPerColumn() * r.columns, c.perPage);
    EXPECT_EQ(r.columns, c.columns);
    // The page boundary from both sides: a one-inch page holds 30, so 31 people need a second one.
    // No people still give one page.
    const People exact(c.perPage), oneMore(c.perPage + 1), none(0);
    r.SetDataSet(&exact);
    EXPECT_EQ(r.Prepare(), 1);
    r.SetDataSet(&oneMore);
    EXPECT_EQ(r.Prepare(), 2);
    r.SetDataSet(&none);
    EXPECT_EQ(r.Prepare(), 1);
  }
}

TEST(CardLayouts, FixedPictures) {
  const QImage ring = report::RingMarkPicture();
  ASSERT_EQ(ring.size(), QSize(374, 373));
  // The middle row's runs, from the left.
  std::vector<int> runs;
  bool black = false;
  int run = 0;
  for (int x = 0; x < ring.width(); ++x) {
    const bool b = qGray(ring.pixel(x, 186)) < 128;
    // A run is stored when the colour changes. At x = 0 there is no previous pixel, and without
    // the test a black first pixel would store an empty run.
    if (x > 0 && b != black) runs.push_back(run), run = 0;
    black = b;
    ++run;
  }
  // No colour change ends the last run, so it is added here. The expected runs sum to the
  // picture's width, 374.
  runs.push_back(run);
  EXPECT_EQ(runs, (std::vector<int>{6, 23, 22, 46, 22, 137, 22, 46, 22, 23, 5}));

  for (int inches : {1, 2}) {
    const QImage kind = report::CardKindPicture(inches);
    ASSERT_EQ(kind.size(), QSize(74, 74));
    // Enlarged four times, from 74 to 296 pixels, without smoothing, so that each pixel becomes a
    // 4 x 4 block for the reader.
    EXPECT_EQ(Decode(kind.scaled(296, 296)),
              *platform::Utf8ToGbk(inches == 1 ? report::kOneInchKindCode : report::kTwoInchKindCode));
  }
  EXPECT_TRUE(report::CardKindPicture(3).isNull());
  const QImage frame = report::PhotoFramePicture();
  EXPECT_EQ(frame.size(), QSize(113, 158));
  EXPECT_EQ(qGray(frame.pixel(0, 50)), 0);
  EXPECT_EQ(qGray(frame.pixel(56, 79)), 255);
  const QImage diagonal = report::DiagonalPicture();
  EXPECT_EQ(diagonal.size(), QSize(118, 40));
  // The line runs from the top left corner to the bottom right, so the top right one stays white.
  EXPECT_EQ(qGray(diagonal.pixel(0, 0)), 0);
  EXPECT_EQ(qGray(diagonal.pixel(117, 39)), 0);
  EXPECT_EQ(qGray(diagonal.pixel(117, 0)), 255);
}

TEST(CardLayouts, PasteCardHeaderCodeReadsBackAt300Dpi) {
  for (auto [type, code] : {std::pair{report::CardType::kOneInch, report::kOneInchKindCode},
                            std::pair{report::CardType::kTwoInch, report::kTwoInchKindCode}}) {
    report::BandReport r = report::LayoutOf(type);
    const People people(3);
    r.SetDataSet(&people);
    r.Prepare();
    const QImage page = r.RenderImage(0, 300);
    // The header strip, where the entry program looks for the card's kind.
    const QImage strip = page.copy(0, 0, page.width(), static_cast<int>(20 / 25.4 * 300));
    // The strip is 20 mm high, 236 pixels at 300 dpi. The reader gets all of it and has to find
    // the code by itself.
    EXPECT_EQ(Decode(strip), *platform::Utf8ToGbk(code));
  }
}

// The paste cards' auxiliary field 1 holds an identity number on one line: Arial's metrics, as
// Liberation Sans gives them, at the field's size on a 600 dpi page.
TEST(CardLayouts, TheWidestIdentityNumberFitsOneLineOfItsBox) {
  // Nothing is painted on this picture; it lends its resolution to the metrics, so that text
  // widths come out in 600 dpi pixels, the unit of room below.
  QImage page(8, 8, QImage::Format_RGB32);
  page.setDotsPerMeterX(static_cast<int>(600 / 0.0254));
  page.setDotsPerMeterY(static_cast<int>(600 / 0.0254));
  for (auto type : {report::CardType::kOneInch, report::CardType::kTwoInch}) {
    const report::BandReport r = report::LayoutOf(type);
    const report::Element* box = nullptr;
    for (const report::Element& e : r.detail.elements)
      if (e.kind == report::Element::Kind::kField && e.text == "Fld3") box = &e;
    ASSERT_NE(box, nullptr);
    QFont font;
    font.setFamilies(box->font.families);
    font.setPointSizeF(box->font.points);
    // A substituted font would have other widths, and the comparison below would prove nothing
    // about Arial's metrics.
    EXPECT_EQ(QFontInfo(font).family().toStdString(), "Liberation Sans");
    const QFontMetricsF metrics(font, &page);
    QChar widest('0');
    for (char d = '1'; d <= '9'; ++d)
      if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest)) widest = QChar(d);
    const double room = box->rect.width / 25.4 * 600;
    // The worst cases are 18 of the widest digit, and 17 of them with an X as the last character.
    for (const QString& number : {QString(18, widest), QString(17, widest) + 'X'})
      EXPECT_LE(metrics.horizontalAdvance(number), room) << number.toStdString();
  }
}

TEST(CardLayouts, CollectionFormRingMarksAreFoundOnTheScannedPage) {
  QTemporaryDir dir;
  for (auto type : {report::CardType::kForm1, report::CardType::kForm2, report::CardType::kForm3}) {
    report::BandReport r = report::LayoutOf(type);
    const People people(8);
    r.SetDataSet(&people);
    r.Prepare();
    const QImage page = r.RenderImage(0, 300);
    QTransform turn;
    turn.rotate(1.0);
    // A turn of one degree stands for a sheet scanned slightly askew. It enlarges the picture and
    // leaves its corners transparent; JPEG has no transparency, so the result is drawn on white
    // first.
    const QImage scan = page.transformed(turn, Qt::SmoothTransformation);
    QImage flat(scan.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
      // The block ends the painter before the picture is saved.
      QPainter p(&flat);
      p.drawImage(0, 0, scan);
    }
    const QString path = dir.filePath("form.jpg");
    ASSERT_TRUE(flat.save(path, "JPEG", 80));
    double x[4] = {0}, y[4] = {0};
    int status[4] = {0};
    FindLocation(path.toLocal8Bit().constData(), x, y, status);
    EXPECT_EQ(status[0] + status[1] + status[2] + status[3], 4) << static_cast<int>(type);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts and painting need the application object, so it is created before the tests run and
  // lives until they end.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
