// CardLayouts.cpp - the element tables of the five products and their fixed pictures.
//
// Index
//   CardKindPicture, PhotoFramePicture, RingMarkPicture, DiagonalPicture   fixed pictures
//   element helpers                                                         Text, Field, Bar ...
//   PasteCardHeader, PasteCardFooter, OneInchCard, TwoInchCard              paste cards
//   FormHeader, FormFooter, FormCell, CollectionForm1, CollectionForm2      forms 1 and 2
//   CollectionForm3, LayoutOf
#include "report/CardLayouts.h"

#include <cmath>
#include <tuple>

#include "dmforge/DmForge.h"
#include "platform/codepage.h"

namespace report {

namespace {

using Kind = Element::Kind;

// With width and height left at 0, PaintText sizes the rectangle to the text, so nothing is cut
// and the position is simply the top left corner of the first line.
Element Text(double x, double y, const QString& text, Font font = Arial(10), double w = 0,
             double h = 0, Align align = Align::kLeft) {
  Element e;
  e.kind = Kind::kText;
  e.rect = {x, y, w, h};
  e.text = text;
  e.font = font;
  e.align = align;
  return e;
}

// The name is the key under which a caption is looked up while painting; initial is what prints as
// long as no caption has been stored for it.
Element Named(const QString& name, double x, double y, double w, double h, const QString& initial,
              Font font = Arial(10), Align align = Align::kLeft) {
  Element e = Text(x, y, initial, font, w, h, align);
  e.name = name;
  return e;
}

Element Field(double x, double y, double w, double h, const QString& field, Font font,
              bool wrap = false, Align align = Align::kLeft) {
  Element e;
  e.kind = Kind::kField;
  e.rect = {x, y, w, h};
  // For a field, text holds the name of the data field, which PaintElement hands to the data
  // source together with the row.
  e.text = field;
  e.font = font;
  e.wrap = wrap;
  e.align = align;
  return e;
}

// The rule appears where the font draws its underscore, just below the baseline, so it lies a few
// millimetres lower than y. The height only has to reach past that point, or the clip would remove
// the rule.
Element Underscores(double x, double y, double w, double h = 4.5) {
  Element e;
  e.kind = Kind::kUnderscores;
  e.rect = {x, y, w, h};
  e.font = Arial(10);
  return e;
}

Element Picture(double x, double y, double w, double h, const QImage& picture, bool stretch) {
  Element e;
  e.kind = Kind::kPicture;
  e.rect = {x, y, w, h};
  e.picture = picture;
  e.stretch = stretch;
  return e;
}

// The picture comes from the data source row by row under the field name "Barcode" and is
// stretched or cut according to the default of Element, as stretch is not set here.
Element CodePicture(double x, double y, double side) {
  Element e;
  e.kind = Kind::kFieldPicture;
  e.rect = {x, y, side, side};
  e.text = "Barcode";
  return e;
}

// The pen is in 96ths of an inch and matters for lines and frames; filled shapes ignore it.
Element Shape(Kind kind, double x, double y, double w, double h, double pen = 1, bool dotted = false) {
  Element e;
  e.kind = kind;
  e.rect = {x, y, w, h};
  e.pen = pen;
  e.dotted = dotted;
  return e;
}

Element Disc(double x, double y, double d) { return Shape(Kind::kFilledEllipse, x, y, d, d); }
Element Bar(double x, double y, double w, double h) { return Shape(Kind::kFilledRect, x, y, w, h); }
Element VLine(double x, double top, double length, double pen = 1) {
  // PaintElement draws a line from the top left to the bottom right corner of the rectangle, so a
  // width of 0 makes it vertical and, in HLine, a height of 0 makes it horizontal.
  return Shape(Kind::kLine, x, top, 0, length, pen);
}
Element HLine(double left, double top, double length, double pen) {
  return Shape(Kind::kLine, left, top, length, 0, pen);
}
Element DottedFrame(double x, double y, double w, double h) {
  return Shape(Kind::kFrame, x, y, w, h, 1, true);
}

Element PageNumber(double x, double y, double w, double h, Font font, Align align) {
  Element e = Text(x, y, QString(), font, w, h, align);
  // Built as a text for its position and font, then turned into a page number; the empty text is
  // not used, since the number is filled in while painting.
  e.kind = Kind::kPageNumber;
  return e;
}

// Turns grey values, stored row by row from the top, into a pure black and white picture. The
// vector must hold at least width * height values.
QImage GreyPicture(int width, int height, const std::vector<uint8_t>& grey) {
  QImage image(width, height, QImage::Format_Indexed8);
  image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < height; ++y) {
    // Rows are fetched one at a time because QImage pads them to multiples of four bytes: a width
    // of 374 takes 376 bytes per row, so the picture is not one continuous run like grey.
    uchar* row = image.scanLine(y);
    // Values up to 127 become black and 128 upwards white.
    for (int x = 0; x < width; ++x) row[x] = grey[static_cast<size_t>(y) * width + x] < 128 ? 0 : 1;
  }
  return image;
}

// The header of both paste cards: four discs, two crosses, the card kind's text and code.
Band PasteCardHeader(const QString& kindText, double kindX, double codeX, double cardX, double cardY,
                     int inches) {
  Band b;
  b.height = 9.8;
  // The discs mirror each other across a band 200 mm wide: the first starts 2.6 mm from the left,
  // and the last ends at 192.1 + 5.3 = 197.4, which is 2.6 mm from the right.
  for (double x : {2.6, 52.9, 141.8, 192.1}) b.elements.push_back(Disc(x, 2.6, 5.3));
  b.elements.push_back(Bar(18.5, 4.8, 15.9, 0.5));
  // This bar is 15.9 mm long in a band 9.8 mm high. Bands are not clipped, so it runs on into the
  // first row of cells, which are painted later and lie on top of it.
  b.elements.push_back(Bar(26.5, 0, 0.5, 15.9));
  b.elements.push_back(Bar(160.3, 4.8, 15.9, 0.5));
  b.elements.push_back(Bar(168.3, 0, 0.5, 15.9));
  b.elements.push_back(Text(kindX, 2.9, kindText));
  // If the code could not be made the picture is null, and PaintElement leaves the place empty.
  b.elements.push_back(Picture(codeX, 0.3, 9.3, 9.3, CardKindPicture(inches), true));
  b.elements.push_back(Text(cardX, cardY, "粘贴卡"));
  return b;
}

Band PasteCardFooter(const QString& lineName, double noticeX, double pageX, double pageY,
                     const QString& countName, double cleanX) {
  Band b;
  b.height = 9.3;
  b.elements.push_back(Bar(1.6, 1.9, 7.7, 0.5));
  // A negative offset is allowed: the bar starts 0.3 mm above the footer's own top edge.
  b.elements.push_back(Bar(5.3, -0.3, 0.5, 5.0));
  b.elements.push_back(Bar(190.8, 2.1, 8.5, 0.5));
  b.elements.push_back(Bar(194.7, 0, 0.5, 4.8));
  b.elements.push_back(Named(lineName, 27.8, 0.5, 146.3, 4.5, QString(), Arial(10), Align::kCenter));
  b.elements.push_back(Text(noticeX, 5.0, "照片请贴框内,不要遮盖条码", Arial(8)));
  b.elements.push_back(PageNumber(pageX, pageY, 7.4, 4.5, Arial(8), Align::kCenter));
  b.elements.push_back(Text(104.0, 5.0, "/", Arial(8)));
  // The total is a caption, not computed by the report, and prints as 0 until it is set. Its name
  // differs between the two paste cards, so whoever sets it must use the name that belongs to the
  // layout.
  b.elements.push_back(Named(countName, 108.0, 5.0, 0, 0, "0", Arial(8)));
  b.elements.push_back(Text(cleanX, 5.0, "保持本卡清洁，以300dpi扫描录入", Arial(8)));
  return b;
}

// Margins, columns and grouping field shared by the paste cards. On a page 297 mm high the
// margins, header and footer leave 267.9 mm, which is 5 rows of 53.2 mm or 4 rows of 66.7 mm. The
// second case has just 1.1 mm to spare, so a slightly taller header or footer would cost a whole
// row of cards.
BandReport PasteCardFrame(int columns, double cellWidth, double cellHeight) {
  BandReport r;
  r.marginLeft = r.marginTop = r.marginRight = r.marginBottom = 5;
  r.columns = columns;
  r.cellWidth = cellWidth;
  r.detail.height = cellHeight;
  // The field takes effect only when groupEnabled is set; naming it here does not switch grouping
  // on.
  r.groupField = "Fld5";
  return r;
}

// Header of forms 1 and 2; remark captions differ by form.
Band FormHeader(const QString& unitName, const QString& unitCode) {
  Band b;
  b.height = 25.7;
  b.elements.push_back(Text(45.0, 2.9, "社会保障卡个人信息确认及申领表", Song(18, true)));
  b.elements.push_back(Picture(0.8, 4.2, 10.1, 10.1, RingMarkPicture(), true));
  b.elements.push_back(Picture(178.9, 4.2, 10.1, 10.1, RingMarkPicture(), true));
  // The rule starts left of the band and ends at 191.1 mm, so it covers the full 190 mm that the
  // two columns and their gap take up.
  b.elements.push_back(Underscores(-0.5, 13.0, 191.6));
  b.elements.push_back(Text(15.3, 11.9, "单位名称（盖章）：", Song(10)));
  // An empty caption paints nothing, so the space after the label stays blank until the name is
  // supplied.
  b.elements.push_back(Named(unitName, 47.6, 11.9, 0, 0, QString()));
  b.elements.push_back(Text(134.9, 11.9, "单位编号：", Song(10)));
  b.elements.push_back(Named(unitCode, 153.5, 11.9, 0, 0, QString()));
  b.elements.push_back(Underscores(-0.5, 20.9, 191.6));
  b.elements.push_back(Text(1.9, 19.8, "经办人：", Song(10)));
  b.elements.push_back(Text(57.1, 19.8, "联系电话：", Song(10)));
  b.elements.push_back(Text(134.9, 19.8, "填报日期：", Song(10)));
  return b;
}

Band FormFooter(const QString& countName) {
  Band b;
  b.height = 11.9;
  // The marks reach 3.2 mm above the footer. On a 297 mm page the footer starts at 282.1 mm and
  // the marks at 278.9, while four rows of cells end at 277.5, so they stay clear by 1.4 mm. A
  // taller cell or header uses up that gap.
  b.elements.push_back(Picture(0.8, -3.2, 10.1, 10.1, RingMarkPicture(), true));
  b.elements.push_back(Picture(178.9, -3.2, 10.1, 10.1, RingMarkPicture(), true));
  b.elements.push_back(Text(31.8, -0.5, "照片请贴框内，不要遮盖条码", Arial(8)));
  b.elements.push_back(PageNumber(86.0, -0.5, 13.0, 4.5, Arial(10), Align::kLeft));
  b.elements.push_back(Text(93.7, -0.5, "/"));
  b.elements.push_back(Named(countName, 99.0, -0.5, 0, 0, "1"));
  b.elements.push_back(Text(114.3, -0.5, "保持本表清洁，以300dpi扫描录入", Arial(8)));
  return b;
}

// What the cells of forms 1 and 2 share: the photo area and the table's heads.
Band FormCell() {
  Band b;
  b.height = 62.2;
  // Render draws the frame from the report's cell width and this band's height, so the outline
  // needs no elements of its own.
  b.framed = true;
  // Starting at 0.3 with a length of 61.9, the divider ends exactly at the cell height of 62.2;
  // the two have to change together.
  b.elements.push_back(VLine(29.9, 0.3, 61.9));
  // The text does not wrap, so 16.7 mm is a hard limit and a longer text would be cut at the
  // right.
  b.elements.push_back(Text(6.6, 14.6, "请粘贴一寸", Arial(8), 16.7));
  b.elements.push_back(Text(6.9, 20.9, "彩色证件照", Arial(8), 16.7));
  b.elements.push_back(Underscores(0.5, 38.1, 29.1));
  b.elements.push_back(Field(0.3, 44.2, 29.4, 4.5, "Fld0", Arial(8), false, Align::kCenter));
  b.elements.push_back(CodePicture(9.8, 50.5, 9.3));
  b.elements.push_back(Text(48.2, 1.9, "原始信息", Arial(8)));
  b.elements.push_back(Text(71.2, 2.1, "更正信息", Arial(8)));
  b.elements.push_back(Underscores(30.2, 3.2, 65.1));
  b.elements.push_back(VLine(64.6, 0.3, 6.3));
  b.elements.push_back(Underscores(45.0, 9.3, 46.3));
  return b;
}

// One line of a form's table: a printed label and, where field is set, the data value beside it.
// Positions are millimetres from the top left corner of the cell.
struct TableRow {
  const char* label;
  double labelX, labelY;
  const char* field;  // nullptr: no value
  double valueX, valueY;
};

// Two cells of 94.5 mm, a gap of 1 and margins of 10 add up to 210 mm, so a wider cell needs a
// smaller margin or gap. The caption names are passed in because they differ between the forms.
BandReport FormFrame(Band cell, const QString& unitName, const QString& unitCode, const QString& countName) {
  BandReport r;
  r.marginTop = r.marginBottom = 3;
  r.marginLeft = r.marginRight = 10;
  r.columns = 2;
  r.columnGap = 1;
  r.cellWidth = 94.5;
  r.header = FormHeader(unitName, unitCode);
  r.detail = std::move(cell);
  r.footer = FormFooter(countName);
  r.groupField = "Fld5";
  return r;
}

void AddTable(Band& cell, std::initializer_list<double> ruleTops, std::initializer_list<TableRow> rows) {
  // The numbers are the tops of the underscore text, not of the visible rules, which lie near the
  // baseline further down. That is why a rule can be listed above the label it runs beneath.
  for (double top : ruleTops) cell.elements.push_back(Underscores(30.2, top, 65.1));
  for (const TableRow& row : rows) {
    cell.elements.push_back(Text(row.labelX, row.labelY, row.label, Arial(8)));
    // A row without a field keeps its label alone, leaving the space beside it blank. Values have
    // no width, so long ones are neither wrapped nor cut.
    if (row.field) cell.elements.push_back(Field(row.valueX, row.valueY, 0, 0, row.field, Arial(10)));
  }
}

}  // namespace

QString Form3Notice() {
  // The line feeds are fixed breaks, including the one inside item 2. Longer items are wrapped
  // between characters when painted, as the Chinese text has no blanks to break at.
  return QString(
      "说明：\n"
      "1.本表是发放我省社会保障卡的唯一依据，申领人须认真核对并提供真实有效的资料。\n"
      "2.申领人必须认真核对已打印的个人资料，如有误请在资料更正栏上进行更正，并填写联系电话和家庭\n"
      "住址。因提供的个人资料错误或者缺失所造成的一切损失由申领人自行承担。\n"
      "3.申领人必须提供本人的有效身份证复印件正反两面，复印件必须清晰并粘贴在指定的框内。\n"
      "4.申领人须提供一寸近期免冠白底证件照片，并粘贴在照片框内（不得超出照片框，勿遮盖照片框下数字和条码）。\n"
      "5.申领人对填表资料核查无误后，由本人签名确认并写上填表日期。\n");
}

QImage CardKindPicture(int inches) {
  // Other sizes have no code; the null picture makes PaintElement skip the element.
  if (inches != 1 && inches != 2) return QImage();
  const auto gbk = platform::Utf8ToGbk(inches == 1 ? kOneInchKindCode : kTwoInchKindCode);
  const auto symbol = dmforge::Encode(*gbk, true);
  if (!symbol) return QImage();
  return GreyPicture(symbol->pixels, symbol->pixels, symbol->grey);
}

// White area with a black border one pixel wide. At 96 pixels per inch its 113 by 158 pixels
// measure 29.9 by 41.8 mm, the size OneInchCard places it at unstretched, so changing the pixel
// count changes that card.
QImage PhotoFramePicture() {
  QImage image(113, 158, QImage::Format_RGB888);
  image.fill(Qt::white);
  for (int x = 0; x < 113; ++x) image.setPixel(x, 0, qRgb(0, 0, 0)), image.setPixel(x, 157, qRgb(0, 0, 0));
  for (int y = 0; y < 158; ++y) image.setPixel(0, y, qRgb(0, 0, 0)), image.setPixel(112, y, qRgb(0, 0, 0));
  return image;
}

// Draws a black disc inside two black rings, separated by white. It is made far larger than
// printed so that the circles stay smooth when the layouts stretch it to 10.1 mm.
QImage RingMarkPicture() {
  // Radii from the centre (187.5, 186.5) of the picture's pixel grid; a pixel takes the colour
  // of the ring its centre lies in.
  constexpr int kWidth = 374, kHeight = 373;
  constexpr double kCx = 187.5, kCy = 186.5;
  constexpr double kDisc = 68.5, kInnerWhite = 90.5, kBlackRing = 136.5, kOuterWhite = 158.5, kOuter = 181.5;
  std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kHeight, 255);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Adding 0.5 measures from the middle of the pixel, so pixel (187, 186) lies exactly at the
      // centre with distance 0.
      const double d = std::hypot(x + 0.5 - kCx, y + 0.5 - kCy);
      // Lower bounds are included and upper bounds are not, so a pixel on a border belongs to one
      // ring alone. Distances of 100 and 170 are black, 80 and 150 white.
      const bool black = d < kDisc || (d >= kInnerWhite && d < kBlackRing) || (d >= kOuterWhite && d < kOuter);
      if (black) grey[static_cast<size_t>(y) * kWidth + x] = 0;
    }
  return GreyPicture(kWidth, kHeight, grey);
}

QImage DiagonalPicture() {
  QImage image(118, 40, QImage::Format_Mono);
  image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  // In this one-bit format fill and setPixel take colour table indexes, so 0 is white and 1 is
  // black.
  image.fill(0);
  // Multiplying before dividing keeps the slope in whole numbers: column 0 gives row 0, column 58
  // row 19 and column 117 row 39, the last row.
  for (int x = 0; x < 118; ++x) image.setPixel(x, x * 39 / 117, 1);
  return image;
}

BandReport OneInchCard() {
  BandReport r = PasteCardFrame(6, 33.3, 53.2);
  r.header = PasteCardHeader("一寸照", 82.0, 95.5, 105.6, 2.6, 1);
  Band& c = r.detail;
  // The frame has to come first: elements are painted in list order, and its white interior would
  // cover fields placed before it.
  c.elements.push_back(Picture(0.5, 0.3, 29.9, 41.8, PhotoFramePicture(), false));
  // The height of 5.3 mm has room for one line at 10 points, so a name that wraps shows just its
  // first line. The 8-point fields below are tall enough for two.
  c.elements.push_back(Field(6.3, 10.8, 20.6, 5.3, "Fld1", Arial(10), true));
  c.elements.push_back(Field(10.8, 17.5, 7.7, 4.8, "Fld2", Arial(10)));
  c.elements.push_back(Field(0.8, 23.5, 29.4, 7.4, "Fld3", Arial(8), true));
  c.elements.push_back(Field(0.8, 32.5, 29.4, 7.7, "Fld4", Arial(8), true));
  // Repeats Fld1 in a strip 3.7 mm wide. Two Chinese characters at 8 points need about 5.6 mm, so
  // wrapping puts one on each line and the text runs downwards.
  c.elements.push_back(Field(30.7, 12.4, 3.7, 17.7, "Fld1", Arial(8), true));
  c.elements.push_back(CodePicture(1.6, 43.4, 8.2));
  c.elements.push_back(Field(11.4, 44.5, 20.9, 8.7, "Fld0", Arial(8), true));
  r.footer = PasteCardFooter("qrlCon", 33.1, 96.6, 5.0, "qrTxtPageCount", 125.4);
  return r;
}

BandReport TwoInchCard() {
  BandReport r = PasteCardFrame(5, 40.0, 66.7);
  r.header = PasteCardHeader("二寸照", 81.8, 95.0, 105.8, 2.9, 2);
  Band& c = r.detail;
  // Stretched, unlike on the one-inch card, because the same picture has to fill 36.5 by 54.5 mm
  // here.
  c.elements.push_back(Picture(0.5, 0.3, 36.5, 54.5, PhotoFramePicture(), true));
  c.elements.push_back(Field(10.1, 14.8, 22.5, 5.3, "Fld1", Arial(10), true));
  c.elements.push_back(Field(13.5, 22.2, 9.5, 4.8, "Fld2", Arial(10)));
  c.elements.push_back(Field(1.3, 29.6, 29.4, 8.5, "Fld3", Arial(8), true));
  c.elements.push_back(Field(1.3, 41.0, 29.4, 8.5, "Fld4", Arial(8), true));
  c.elements.push_back(Field(37.3, 12.4, 3.7, 17.7, "Fld1", Arial(8), true));
  c.elements.push_back(CodePicture(1.6, 56.6, 8.2));
  c.elements.push_back(Field(11.4, 57.1, 27.5, 8.2, "Fld0", Arial(8), true));
  // The caption names end in 2 on this card; those of the one-inch card have no effect here.
  r.footer = PasteCardFooter("qrlCon2", 37.3, 96.8, 5.3, "qrTxtPageCount2", 124.4);
  return r;
}

BandReport CollectionForm1() {
  Band cell = FormCell();
  // The phone number and signature rows have no field, so they print as labels with blank space
  // beside them.
  AddTable(cell, {15.1, 21.2, 27.5, 34.4},
           {{"身份证号", 30.7, 10.6, "Fld3", 47.4, 7.9},
            {"姓      名", 31.2, 20.1, "Fld1", 45.5, 19.8},
            {"民      族", 31.2, 26.5, "Fld4", 45.8, 26.2},
            {"手机号码", 31.2, 33.1, nullptr, 0, 0},
            {"本人签名：", 31.5, 40.2, nullptr, 0, 0}});
  cell.elements.push_back(VLine(44.7, 0.5, 37.8));
  cell.elements.push_back(VLine(65.1, 19.1, 11.9));
  return FormFrame(std::move(cell), "TLabel1", "TLabel2", "QRLblCount");
}

BandReport CollectionForm2() {
  Band cell = FormCell();
  // Two more rows than form 1 need two more rules, at 41.0 and 47.4, and a longer divider below.
  AddTable(cell, {15.1, 21.2, 27.5, 34.4, 41.0, 47.4},
           {{"身份证号", 30.7, 10.6, "Fld3", 46.6, 7.9},
            {"姓      名", 30.7, 20.1, "Fld1", 46.6, 20.1},
            {"性      别", 30.7, 26.2, "Fld2", 46.6, 26.2},
            {"民     族", 30.7, 33.3, "Fld4", 46.6, 33.1},
            {"出生日期", 30.7, 39.7, "Fld5", 46.6, 40.0},
            {"手机号码", 30.7, 46.0, nullptr, 0, 0},
            {"本人签名：", 31.2, 53.4, nullptr, 0, 0}});
  cell.elements.push_back(VLine(45.0, 0, 51.1));
  cell.elements.push_back(VLine(64.6, 19.1, 26.2));
  return FormFrame(std::move(cell), "tqrLabel1", "tqrLabel2", "QRLabel59");
}

// One framed cell per page. On a 297 mm page 240.8 mm remain for a cell of 238.1, so header,
// footer and margins can grow by 2.7 mm together before the cell runs into the footer.
BandReport CollectionForm3() {
  BandReport r;
  r.marginTop = 10;
  r.marginBottom = 5;
  r.marginLeft = r.marginRight = 10;
  r.columns = 1;
  r.cellWidth = 190;

  Band& h = r.header;
  h.height = 17.7;
  h.elements.push_back(Picture(1.1, 1.1, 10.1, 10.1, RingMarkPicture(), true));
  h.elements.push_back(Picture(178.9, 1.1, 10.1, 10.1, RingMarkPicture(), true));
  h.elements.push_back(Named("Cmt1", 25.4, 4.2, 144.2, 5.8, QString(), Song(16, true), Align::kCenter));
  h.elements.push_back(Text(16.4, 11.9, "发卡行政区域：", Song(12)));
  h.elements.push_back(Named("Cmt2", 44.5, 11.9, 0, 0, QString(), Song(12)));

  Band& c = r.detail;
  c.height = 238.1;
  c.framed = true;
  c.elements.push_back(Text(4.2, 3.2, "单位编号：", Song(11)));
  c.elements.push_back(Named("Cmt4", 23.3, 3.2, 0, 0, QString(), Song(11)));
  c.elements.push_back(Text(95.2, 3.2, "单位名称 ：", Song(11)));
  c.elements.push_back(Named("Cmt3", 116.4, 3.2, 0, 0, QString(), Song(11)));
  c.elements.push_back(HLine(0.5, 10.3, 189.2, 2));
  // A pen of 4 is 4 / 96 inch, about 1.06 mm. The rules stop at 148.4 mm, where the vertical line
  // at 148.2 closes the table and leaves the photo column undivided.
  for (double top : {22.0, 32.5, 44.5, 55.8, 66.1, 77.0}) c.elements.push_back(HLine(0.5, top, 147.9, 4));
  c.elements.push_back(HLine(0.5, 85.7, 189.2, 4));
  c.elements.push_back(HLine(0.5, 150.5, 189.2, 4));
  c.elements.push_back(HLine(148.2, 64.8, 41.5, 2));
  c.elements.push_back(VLine(32.0, 10.6, 66.7, 2));
  c.elements.push_back(VLine(86.8, 10.6, 45.5, 2));
  c.elements.push_back(VLine(148.2, 10.8, 74.6, 2));
  // Unstretched, the picture measures 31.2 by 10.6 mm, slightly more than its rectangle, so the
  // clip trims the lower right end of the diagonal.
  c.elements.push_back(Picture(1.1, 11.1, 30.7, 10.3, DiagonalPicture(), false));
  c.elements.push_back(Text(44.5, 14.8, "个人资料", Song(11)));
  c.elements.push_back(Text(108.0, 14.8, "更正栏", Song(11)));
  const std::pair<double, const char*> labels[] = {
      {25.4, "身份证号"}, {37.6, "姓    名"}, {48.7, "民    族"}, {59.3, "联系电话"}, {69.8, "家庭住址"}};
  for (const auto& [y, label] : labels) c.elements.push_back(Text(6.3, y, label, Song(11)));
  c.elements.push_back(Field(33.9, 25.4, 0, 0, "Fld3", Arial(10)));
  c.elements.push_back(Field(34.4, 36.5, 0, 0, "Fld1", Arial(10)));
  c.elements.push_back(Field(34.7, 49.2, 0, 0, "Fld4", Arial(10)));
  c.elements.push_back(DottedFrame(150.8, 12.7, 36.2, 48.9));
  c.elements.push_back(Text(156.1, 33.3, "一寸白底彩色"));
  c.elements.push_back(Text(163.0, 42.3, "证件照"));
  c.elements.push_back(Field(152.1, 68.8, 32.0, 4.5, "Fld0", Arial(10), false, Align::kCenter));
  c.elements.push_back(CodePicture(163.0, 74.1, 9.3));
  c.elements.push_back(Text(4.2, 80.4, "申领人签名：", Song(11)));
  c.elements.push_back(Text(98.2, 80.4, "年"));
  c.elements.push_back(Text(119.3, 80.4, "月"));
  c.elements.push_back(Text(138.4, 80.4, "日"));
  c.elements.push_back(DottedFrame(2.1, 87.3, 91.3, 62.2));
  c.elements.push_back(DottedFrame(96.3, 87.3, 91.3, 62.2));
  c.elements.push_back(Text(27.0, 105.6, "身份证（正面）复印件"));
  c.elements.push_back(Text(40.0, 115.4, "粘贴处"));
  c.elements.push_back(Text(33.6, 124.6, "不得超出本框"));
  c.elements.push_back(Text(122.8, 106.6, "身份证（背面）复印件"));
  c.elements.push_back(Text(137.6, 116.4, "粘贴处"));
  c.elements.push_back(Text(131.8, 124.9, "不得超出本框"));
  Element notice = Named("QRRichText1", 3.4, 153.5, 184.4, 42.6, Form3Notice(), Song(10.5));
  // Named has no parameter for wrapping, so it is switched on afterwards, before the element is
  // copied into the band. PaintText leaves out lines beyond the 42.6 mm; the block ends at 196.1
  // and the next text starts at 201.6, so a longer notice has little room to grow.
  notice.wrap = true;
  c.elements.push_back(notice);
  const std::tuple<double, double, const char*> closing[] = {
      {4.2, 201.6, "申领人：（签字）"}, {101.6, 202.4, "用人单位（章）："}, {4.2, 212.2, "经办机构（章）："},
      {101.6, 213.0, "审核日期："},     {4.2, 222.8, "经办人："},           {125.4, 231.2, "省人力资源和社会保障厅"}};
  for (const auto& [x, y, text] : closing) c.elements.push_back(Text(x, y, text, Arial(12)));

  Band& f = r.footer;
  f.height = 23.5;
  f.elements.push_back(Picture(0.5, 1.1, 10.1, 10.1, RingMarkPicture(), true));
  f.elements.push_back(Picture(178.9, 1.1, 10.1, 10.1, RingMarkPicture(), true));
  return r;
}

BandReport DuplicateList() {
  BandReport r;
  // Landscape page. The cell width of 277 mm is the page width less the two margins and has to
  // follow them.
  r.pageWidth = 297;
  r.pageHeight = 210;
  r.marginLeft = r.marginTop = r.marginRight = r.marginBottom = 10;
  r.columns = 1;
  r.cellWidth = 277;
  // Render paints the title on the first page alone, whereas the column heads in the header repeat
  // on each page.
  r.title.height = 10.3;
  r.title.elements.push_back(Text(127.3, 2, "重复记录", Song(14, true)));
  // Positions of the vertical rules, used for both header and rows so that their lines join up
  // into continuous columns.
  const double rules[] = {5.0, 56.9, 77.8, 88.9, 181.2, 273.1};
  r.header.height = 10.6;
  r.header.elements.push_back(HLine(5.0, 0, 268.0, 1));
  const std::pair<double, const char*> heads[] = {
      {20.4, "编码字段"}, {59.0, "姓名字段"}, {79.1, "性别"}, {123.3, "辅助字段1"}, {219.9, "辅助字段2"}};
  for (const auto& [x, text] : heads) r.header.elements.push_back(Text(x, 3, text, Song(12, true)));
  for (double x : rules) r.header.elements.push_back(VLine(x, 0, 10.6));
  r.detail.height = 7.9;
  r.detail.elements.push_back(HLine(5.0, 0, 268.0, 1));
  // The bottom rule falls on the top rule of the next row, as the row height is 7.9 too. Drawing
  // both closes the table under the last row of a page.
  r.detail.elements.push_back(HLine(5.0, 7.9, 268.0, 1));
  for (double x : rules) r.detail.elements.push_back(VLine(x, 0, 7.9));
  // Left and right edge of each field, a little inside the rules around it: Fld0 spans 6.4 to 56.1
  // between the rules at 5.0 and 56.9. Text wider than that is cut and does not run into the next
  // column.
  const std::tuple<double, double, const char*, Align> fields[] = {
      {6.4, 56.1, "Fld0", Align::kCenter}, {57.4, 77.0, "Fld1", Align::kLeft}, {79.1, 87.8, "Fld2", Align::kLeft},
      {90.5, 180.2, "Fld3", Align::kLeft}, {182.6, 271.5, "Fld4", Align::kLeft}};
  for (const auto& [left, right, field, align] : fields)
    r.detail.elements.push_back(Field(left, 1.5, right - left, 6, field, Song(12), false, align));
  return r;
}

// Builds a new report on each call, so a caller can set captions and data on it without affecting
// others. The switch has no default, which lets compilers warn when a new card type is not
// handled.
BandReport LayoutOf(CardType type) {
  switch (type) {
    case CardType::kOneInch: return OneInchCard();
    case CardType::kTwoInch: return TwoInchCard();
    case CardType::kForm1: return CollectionForm1();
    case CardType::kForm2: return CollectionForm2();
    case CardType::kForm3: return CollectionForm3();
  }
  // Reached for a value outside the enumeration, such as one cast from a stored number; it gets
  // the one-inch card.
  return OneInchCard();
}

}  // namespace report
