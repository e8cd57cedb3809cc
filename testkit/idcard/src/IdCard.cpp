// Synthetic identity-card scans. The card is drawn upright on a white picture of the card's size
// at about 300 dpi; the effects of printing and copying follow.
#include "testkit/IdCard.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

#include "People.h"
#include "platform/codepage.h"

namespace testkit {
namespace {

// Makes up people and draws their cards, recording where each reportable character lands.
// MakePerson turns a seed into an IdPerson; RenderIdCard picks one of four drawing functions by
// generation and side, and these print through one CardPainter while the truth lines and field
// values are filled. Turn, blur, noise and JPEG coding then change only the pixels, in that order,
// and leave the recorded positions alone. Generators are seeded anew in each call, so the order of
// draws is part of the result. Make a person for the generation it will be drawn as, since the
// first-generation dates are filled only then.
constexpr int kWidth = 1011, kHeight = 638;
// One scale serves both directions: about 11.81 pixels per millimetre, so 25.4 mm gives 300 pixels
// and the height of 638 is about 54 mm.
constexpr double kPxPerMm = kWidth / 85.6;

int Px(double mm) { return static_cast<int>(std::lround(mm * kPxPerMm)); }

// Qt needs a QGuiApplication before fonts and text can be used. One the host program already made
// is kept; otherwise one is created on first use and lives until the process ends.
void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  // Lets tests run without a display, while a platform chosen in the environment still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps a reference to argc and the argv pointer, so both must live as long as
  // the application; locals would dangle.
  static int argc = 1;
  static char name[] = "idcard";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

std::string Gbk(const QString& s) {
  // A text that cannot be converted becomes an empty string, so it shows up as missing truth and
  // not as an error.
  return platform::Utf8ToGbk(s.toStdString()).value_or(std::string());
}

// A character a card recogniser can report.
bool Reportable(QChar c) {
  if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  if (c.isDigit()) return true;
  // Letters are capitals without I, J and O. A letter left out here is still drawn, but Text adds
  // no truth for it.
  if (c >= 'A' && c <= 'Z' && c != 'I' && c != 'J' && c != 'O') return true;
  return c == '-' || c == ',' || c == '(' || c == ')';
}

QFont Font(const char* family, int pixelSize, bool bold = false) {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QFont Hei(int px) { return Font("Noto Sans CJK SC", px); }
QFont Song(int px, bool bold = false) { return Font("Noto Serif CJK SC", px, bold); }
QFont OcrB(int px) {
  QFont f = Font("OCR B", px);
  // Without the OCR B font the number is set in another face, so glyph shapes and recorded
  // positions depend on the fonts installed.
  if (!QFontInfo(f).exactMatch()) f = Font("DejaVu Sans Mono", px);
  return f;
}

// Ink bounds of one character drawn at the origin's baseline.
QRect InkBounds(const QFont& font, const QString& text) {
  QPainterPath path;
  path.addText(0, 0, font, text);
  // Rounds outwards to whole pixels, so the box covers the whole outline. Coordinates are relative
  // to the baseline origin; ink above it has negative y.
  return path.boundingRect().toAlignedRect();
}

// Draws on an image it only borrows, which must outlive it. Pen, brush and font are shared with
// whoever uses painter(): Text sets its own font and pen, and shapes drawn directly use the pen
// set last, so set one before each shape.
class CardPainter {
 public:
  explicit CardPainter(QImage& image) : painter_(&image) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
  }

  // Draws `text` from column x (mm) with its baseline at y (mm); each character advances by
  // its own width plus `spacing` pixels. Returns the truth line of the reportable characters.
  TruthLine Text(const std::string& field, const QString& text, double xMm, double baselineMm,
                 const QFont& font, QColor colour, double spacing = 0, bool record = true) {
    TruthLine line;
    line.field = field;
    painter_.setFont(font);
    painter_.setPen(colour);
    QFontMetrics metrics(font);
    double x = xMm * kPxPerMm;
    const double y = baselineMm * kPxPerMm;
    // Goes by UTF-16 unit, so every character has to fit in one. Drawing them singly is what ties
    // each to its own ink box.
    for (const QChar c : text) {
      const QString s(c);
      painter_.drawText(QPointF(x, y), s);
      // With record false the text is printed but leaves no truth, as for second-generation
      // labels. Dots in a date are skipped here too, yet still advance x.
      if (record && Reportable(c)) {
        QRect ink = InkBounds(font, s).translated(static_cast<int>(std::lround(x)),
                                                  static_cast<int>(std::lround(y)));
        TruthChar tc;
        tc.text = Gbk(s);
        tc.left = ink.left();
        tc.right = ink.right();
        // Flips rows to count from the bottom. QRect's bottom is inclusive, so ink on rows 100 to
        // 139 from the top becomes low = 498 and high = 537.
        tc.low = kHeight - 1 - ink.bottom();
        tc.high = kHeight - 1 - ink.top();
        line.chars.push_back(tc);
      }
      // x stays fractional, so rounding a truth box does not shift the characters after it.
      x += metrics.horizontalAdvance(s) + spacing;
    }
    // Left and right come from the first and last recorded characters, which holds because text
    // runs left to right. Low and high need the loop, since a flat character such as '-' spans
    // fewer rows than its neighbours.
    if (!line.chars.empty()) {
      line.left = line.chars.front().left;
      line.right = line.chars.back().right;
      line.low = line.chars.front().low;
      line.high = line.chars.front().high;
      for (const TruthChar& tc : line.chars) {
        line.low = std::min(line.low, tc.low);
        line.high = std::max(line.high, tc.high);
      }
    }
    return line;
  }

  // Characters placed by their ink so that the ink gaps between them are `gap` pixels, drawn
  // with an outline that joins the strokes of each character.
  void Title(const QString& text, double xMm, double topMm, const QFont& font, int gap,
             int outline) {
    painter_.setPen(QPen(QColor(20, 20, 20), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.setBrush(QColor(20, 20, 20));
    double x = xMm * kPxPerMm;
    for (const QChar c : text) {
      const QRect ink = InkBounds(font, QString(c));
      QPainterPath path;
      // Subtracting the ink's own offset puts its left edge at x and its top at topMm, whatever
      // margins the font gives the character.
      path.addText(x - ink.left(), topMm * kPxPerMm - ink.top(), font, QString(c));
      painter_.drawPath(path);
      // The pen adds half its width on both sides of the ink, so a full outline is added to keep
      // the visible gap at `gap`: 52 and 6 move 58 pixels past the ink.
      x += ink.width() + gap + outline;
    }
    // Without this reset, a shape drawn later through painter() would be filled.
    painter_.setBrush(Qt::NoBrush);
  }

  QPainter& painter() { return painter_; }

 private:
  QPainter painter_;
};

// The few people of the tests: common names, six districts.
const char* const kSurnames[] = {"张", "王", "李", "赵", "陈", "杨", "吴", "刘", "黄", "周",
                                 "徐", "朱", "林", "孙", "马", "高", "胡", "郑", "郭", "何"};
// The first 17 entries are single characters and MakeFewPerson draws its optional extra character
// from those alone, so keep them in front.
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "华", "建国",
                              "志强", "玉兰", "海燕", "春梅", "文", "平", "红", "晓东"};
// Repeats act as weights: four entries in ten are the same nation.
const char* const kNations[] = {"汉", "汉", "汉", "汉", "回", "满", "壮", "苗", "维吾尔", "蒙古"};

struct Region {
  const char* code;
  const char* address;    // province and city part
  const char* authority;  // issuing office
};
const Region kRegions[] = {
    {"110101", "北京市东城区", "北京市公安局东城分局"},
    {"310104", "上海市徐汇区", "上海市公安局徐汇分局"},
    {"420106", "湖北省武汉市武昌区", "武汉市公安局武昌分局"},
    {"510107", "四川省成都市武侯区", "成都市公安局武侯分局"},
    {"330106", "浙江省杭州市西湖区", "杭州市公安局西湖分局"},
    {"410102", "河南省郑州市中原区", "郑州市公安局中原分局"},
};
const char* const kStreets[] = {"建设路", "人民路", "解放大道", "中山路", "和平街", "长江路",
                                "花园街", "新华路"};

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Characters(const char* utf8) {
  std::vector<std::string> out;
  for (const char* p = utf8; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.emplace_back(p, static_cast<size_t>(n));
    p += n;
  }
  return out;
}

// Whether a name may hold the character (UTF-8).
bool PrintedInNames(const std::string& utf8) {
  // Built on the first call and kept, since Gb2312Character asks for every candidate it draws.
  static const std::set<std::string> unprinted = [] {
    const std::vector<std::string> v = Characters(people::kUnprintedInNames);
    return std::set<std::string>(v.begin(), v.end());
  }();
  return unprinted.count(utf8) == 0;
}

// A character of GB2312 level 1 (3755 common characters, rows 0xB0-0xD7) or level 2 (3008
// rarer ones, rows 0xD8-0xF7) that names print, as UTF-8.
std::string Gb2312Character(std::mt19937& rng, bool rare) {
  for (;;) {
    const int row = rare ? 0xD8 + int(rng() % 32) : 0xB0 + int(rng() % 40);
    const int cell = 0xA1 + int(rng() % 94);
    // Row 0xD7 ends at cell 0xF9: 40 rows of 94 less these 5 cells give the 3755 characters.
    // Rejected draws are repeated, so the number of random values used varies.
    if (row == 0xD7 && cell > 0xF9) continue;  // the end of level 1
    const char gbk[2] = {static_cast<char>(row), static_cast<char>(cell)};
    if (auto utf8 = platform::GbkToUtf8(std::string_view(gbk, 2)); utf8 && PrintedInNames(*utf8))
      return *utf8;
  }
}

std::string Pad2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

IdPerson MakeFewPerson(uint32_t seed, int generation) {
  std::mt19937 rng(seed);
  // Every pick advances the generator, so adding, removing or moving one changes all later fields
  // of the person for the same seed.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  IdPerson p;
  // The literal counts here and below must match the table sizes; a shortened table would be read
  // past its end.
  p.name = std::string(kSurnames[pick(20)]) + kGiven[pick(28)];
  if (pick(3) == 0) p.name += kGiven[pick(17)];
  const bool female = pick(2) == 1;
  p.sex = female ? "女" : "男";
  p.nation = kNations[pick(10)];
  p.birthYear = 1950 + pick(50);
  p.birthMonth = 1 + pick(12);
  // Stops at 28, so the day exists in every month and no calendar check is needed.
  p.birthDay = 1 + pick(28);
  const Region& region = kRegions[pick(6)];
  p.address = std::string(region.address) + kStreets[pick(8)] + std::to_string(1 + pick(300)) +
              "号";
  if (pick(2)) p.address += std::to_string(1 + pick(20)) + "栋" + std::to_string(100 + pick(900)) + "室";
  p.authority = region.authority;
  // The serial's parity carries the sex: even for women, odd for men, from 0 to 999.
  int serial = pick(500) * 2 + (female ? 0 : 1);
  p.number = MakeIdNumber(region.code, p.birthYear, p.birthMonth, p.birthDay, serial);
  // Validity starts at 16 years of age or in 1990, whichever is later, plus up to 14 years: a
  // birth in 1980 gives 1996 to 2010.
  const int issued = std::max(p.birthYear + 16, 1990) + pick(15);
  const int month = 1 + pick(12), day = 1 + pick(28);
  p.validFrom = std::to_string(issued) + "." + Pad2(month) + "." + Pad2(day);
  const int years = pick(3) == 0 ? 10 : 20;
  p.validTo = std::to_string(issued + years) + "." + Pad2(month) + "." + Pad2(day);
  if (generation == 1) {
    // First-generation cards were issued up to 2004.
    const int year1 = std::max(p.birthYear + 16, 1990);
    const int firstIssued = std::min(year1, 2004) - pick(std::max(1, std::min(year1, 2004) - 1989));
    p.issueDate = std::to_string(std::max(firstIssued, 1990)) + "." + Pad2(month) + "." + Pad2(day);
    p.validity = std::to_string(years) + "年";
  }
  return p;
}

}  // namespace

// Weights the digits, sums them and looks up the remainder by 11: a sum of 100 leaves 1 and gives
// '0', a remainder of 2 gives 'X'. Needs at least 17 characters, all digits; anything beyond them
// is ignored.
char IdNumberCheckDigit(const std::string& first17) {
  static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char kCheck[] = "10X98765432";
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17[i] - '0') * kWeights[i];
  return kCheck[sum % 11];
}

bool IsValidIdNumber(const std::string& n) {
  // The 15-digit form has no check digit, so digits are all that can be tested. Neither form has
  // its region or date looked at.
  if (n.size() == 15) return std::all_of(n.begin(), n.end(), ::isdigit);
  if (n.size() != 18) return false;
  // Must come before the check digit, which subtracts '0' from each character without looking. The
  // last character is left out because it may be 'X'; a small 'x' does not match.
  if (!std::all_of(n.begin(), n.begin() + 17, ::isdigit)) return false;
  return IdNumberCheckDigit(n.substr(0, 17)) == n[17];
}

// The parts must add up to 17 characters: six of region, a four-digit year, month, day and three
// of serial. A serial of 7 becomes "007" and 1007 wraps to the same; it must not be negative.
std::string MakeIdNumber(const std::string& region, int year, int month, int day, int serial) {
  std::string n = region + std::to_string(year) + Pad2(month) + Pad2(day);
  const std::string s = std::to_string(serial % 1000);
  n += std::string(3 - s.size(), '0') + s;
  return n + IdNumberCheckDigit(n);
}

IdPerson MakePerson(uint32_t seed, int generation, PersonLists lists) {
  if (lists == PersonLists::kFew) return MakeFewPerson(seed, generation);
  // Filtered once and kept for all later calls; the people depend on the seed and these fixed
  // lists.
  static const std::vector<std::string> surnames = [] {
    std::vector<std::string> v = Characters(people::kSingleSurnames);
    v.erase(std::remove_if(v.begin(), v.end(), [](const std::string& c) { return !PrintedInNames(c); }),
            v.end());
    return v;
  }();
  static const std::vector<std::string> place = Characters(people::kPlaceCharacters);
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto placeName = [&](int length) {
    std::string s;
    // Draws with repetition, so a made-up name can hold the same character twice.
    for (int i = 0; i < length; ++i) s += place[size_t(pick(int(place.size())))];
    return s;
  };
  // House numbers of one to four digits, with runs of ones (11, 111, 1101) often.
  auto houseNumber = [&] {
    static const int kOnes[] = {1, 11, 111, 1101, 1111, 101, 110, 1011, 211, 311};
    switch (pick(4)) {
      case 0: return kOnes[pick(10)];
      case 1: return 1 + pick(99);
      case 2: return 100 + pick(900);
      default: return 1000 + pick(2000);
    }
  };
  IdPerson p;
  // A surname of one character, now and then of two; a given name of one or two characters,
  // mostly common ones (GB2312 level 1), a fifth of them rare (level 2).
  p.name = pick(20) == 0 ? people::kDoubleSurnames[pick(people::kDoubleSurnameCount)]
                         : surnames[size_t(pick(int(surnames.size())))];
  const int given = pick(10) < 3 ? 1 : 2;
  for (int i = 0; i < given; ++i) p.name += Gb2312Character(rng, pick(5) == 0);
  const bool female = pick(2) == 1;
  p.sex = female ? "女" : "男";
  p.nation = pick(5) < 3 ? "汉" : people::kNations[pick(people::kNationCount)];
  p.birthYear = 1950 + pick(50);
  p.birthMonth = 1 + pick(12);
  p.birthDay = 1 + pick(28);
  // Province, city (or a municipality's district), a district of the city, then a street and a
  // house or a village.
  const people::Region& region = people::kRegions[pick(people::kRegionCount)];
  std::string code = region.code;
  // A four-digit code gets two more digits from the made-up district: d = 7 appends "07". A
  // six-digit code already names its district, so both paths give MakeIdNumber six.
  const bool city = code.size() == 4;  // a prefecture-level city: its district is made up
  std::string district = region.name;
  p.address = std::string(region.province) + region.name;
  if (city) {
    const int d = 1 + pick(30);
    code += Pad2(d);
    district = placeName(2) + (pick(3) == 0 ? "县" : "区");
    p.address += district;
  }
  if (pick(4) == 0) {
    p.address += placeName(2) + "镇" + placeName(2) + "村" + std::to_string(houseNumber()) + "号";
  } else {
    static const char* const kWays[] = {"路", "街", "大道", "巷", "大街"};
    p.address += placeName(2) + kWays[pick(5)] + std::to_string(houseNumber()) + "号";
    if (pick(2))
      p.address += std::to_string(1 + pick(30)) + (pick(2) ? "栋" : "幢") +
                   std::to_string(1 + pick(6)) + "单元" + std::to_string(houseNumber()) + "室";
  }
  // A city's office is named after the city, otherwise after the province entry; the district
  // follows in both cases, so authority and address agree.
  p.authority = (city ? region.name : region.province) + std::string("公安局") +
                district + "分局";
  int serial = pick(500) * 2 + (female ? 0 : 1);
  p.number = MakeIdNumber(code, p.birthYear, p.birthMonth, p.birthDay, serial);
  const int issued = std::max(p.birthYear + 16, 1990) + pick(15);
  const int month = 1 + pick(12), day = 1 + pick(28);
  p.validFrom = std::to_string(issued) + "." + Pad2(month) + "." + Pad2(day);
  const int years = pick(3) == 0 ? 10 : 20;
  p.validTo = std::to_string(issued + years) + "." + Pad2(month) + "." + Pad2(day);
  if (generation == 1) {
    // First-generation cards were issued up to 2004.
    const int year1 = std::max(p.birthYear + 16, 1990);
    const int firstIssued = std::min(year1, 2004) - pick(std::max(1, std::min(year1, 2004) - 1989));
    p.issueDate = std::to_string(std::max(firstIssued, 1990)) + "." + Pad2(month) + "." + Pad2(day);
    p.validity = std::to_string(years) + "年";
  }
  return p;
}

// The environment is read on each call, so a test can redirect the folder while running. A
// variable that is set wins even if empty; otherwise the path fixed at build time is used.
std::string IdCardDataFolder() {
  if (const char* env = std::getenv("IDCARD_DATA")) return env;
  return IDCARD_DATA_DIR;
}

namespace {

void DrawPhoto(QPainter& painter, const QRect& area, uint32_t seed) {
  static const char* const kPhotos[] = {"orl_s1.pgm", "orl_s2.pgm", "orl_s7.pgm"};
  QImage photo(QString::fromStdString(IdCardDataFolder() + "/" + kPhotos[seed % 3]));
  // Filled first, so the area looks like a photo background beside a narrower picture, and alone
  // if the file cannot be read; a missing photo is not an error.
  painter.fillRect(area, QColor(225, 230, 235));
  if (!photo.isNull()) {
    const QImage scaled = photo.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centred across and standing on the lower edge. The + 1 is needed because QRect's bottom is
    // the last row inside: bottom 99 and height 80 start at row 20.
    painter.drawImage(area.left() + (area.width() - scaled.width()) / 2,
                      area.bottom() - scaled.height() + 1, scaled);
  }
}

std::string DateText(const std::string& dotted) {  // "2005.01.01" -> "2005-01-01"
  std::string s = dotted;
  std::replace(s.begin(), s.end(), '.', '-');
  return s;
}

// Prints the second-generation front. Labels are drawn with record off, so the truth holds values
// only, unlike Front1, where the labels are listed too.
void Front2(CardPainter& cp, const IdPerson& p, IdCardImage& card, uint32_t seed) {
  const QColor label(60, 100, 160), ink(15, 15, 15);
  const QFont labels = Hei(34), values = Hei(40);
  QString address = QString::fromStdString(p.address);
  cp.Text("", "姓  名", 5, 10.5, labels, label, 0, false);
  card.lines.push_back(cp.Text("name", QString::fromStdString(p.name), 16, 10.8, values, ink, 4));
  cp.Text("", "性  别", 5, 17, labels, label, 0, false);
  TruthLine sexLine = cp.Text("sex", QString::fromStdString(p.sex), 16, 17.2, values, ink);
  TruthLine nationLabel = cp.Text("", "民  族", 27, 17, labels, label, 0, false);
  TruthLine nationLine = cp.Text("nation", QString::fromStdString(p.nation), 38, 17.2, values, ink);
  card.lines.push_back(sexLine);
  card.lines.push_back(nationLine);
  cp.Text("", "出  生", 5, 23.5, labels, label, 0, false);
  const QString year = QString::number(p.birthYear), month = QString::number(p.birthMonth),
                day = QString::number(p.birthDay);
  TruthLine birth = cp.Text("birth", year, 16, 23.7, values, ink, 1);
  // A braced list is evaluated left to right, so the parts are both drawn and appended in reading
  // order. Reordering the entries would scramble the truth line.
  for (const TruthLine& part : {cp.Text("birth", "年", 26, 23.7, values, ink),
                                cp.Text("birth", month, 31, 23.7, values, ink, 1),
                                cp.Text("birth", "月", 35, 23.7, values, ink),
                                cp.Text("birth", day, 40, 23.7, values, ink, 1),
                                cp.Text("birth", "日", 44.5, 23.7, values, ink)})
    birth.chars.insert(birth.chars.end(), part.chars.begin(), part.chars.end());
  card.lines.push_back(birth);
  cp.Text("", "住  址", 5, 30, labels, label, 0, false);
  // Ten characters from 16 mm end before the photo at 50.5 mm.
  const int perLine = 10;
  // Cut before drawing to what three lines can hold. The address field below uses the same cut
  // text, so it does not ask for characters that were not printed.
  address = address.left(3 * perLine);
  for (int i = 0; i * perLine < address.size() && i < 3; ++i)
    card.lines.push_back(cp.Text("address", address.mid(i * perLine, perLine), 16,
                                 30.2 + 5.2 * i, values, ink));
  cp.Text("", "公民身份号码", 5, 50.3, labels, label, 0, false);
  card.lines.push_back(
      cp.Text("number", QString::fromStdString(p.number), 29, 50.5, OcrB(46), ink, 0.6));
  // Width and height are differences of rounded edges, so each edge lies where Px puts it;
  // rounding the size by itself could move the far edge by a pixel.
  const QRect photo(Px(50.5), Px(10.0), Px(80.5) - Px(50.5), Px(44.5) - Px(10.0));
  DrawPhoto(cp.painter(), photo, seed);
  card.photoLeft = photo.left();
  card.photoRight = photo.right();
  card.photoLow = kHeight - 1 - photo.bottom();
  card.photoHigh = kHeight - 1 - photo.top();
  card.fields["name"] = Gbk(QString::fromStdString(p.name));
  card.fields["sex"] = Gbk(QString::fromStdString(p.sex));
  card.fields["nation"] = Gbk(QString::fromStdString(p.nation));
  // The field is padded although the print is not: a card showing month 6 and day 1 has "-06-01"
  // here.
  card.fields["birth"] = std::to_string(p.birthYear) + "-" + Pad2(p.birthMonth) + "-" + Pad2(p.birthDay);
  card.fields["address"] = Gbk(address);
  card.fields["number"] = p.number;
}

void Back2(CardPainter& cp, const IdPerson& p, IdCardImage& card) {
  const QColor label(60, 100, 160), ink(15, 15, 15);
  QPainter& painter = cp.painter();
  painter.setPen(QPen(QColor(190, 60, 60), 6));
  painter.drawEllipse(QRect(Px(6), Px(5), Px(17), Px(17)));
  cp.Text("", "中华人民共和国", 31, 11.5, Song(44, true), ink, 6, false);
  // Title returns no truth line, so the large heading, like the country name above it, is printed
  // but never listed.
  cp.Title("居民身份证", 29, 16.5, Song(80, true), 52, 6);
  cp.Text("", "签发机关", 18, 43.8, Hei(34), label, 0, false);
  card.lines.push_back(
      cp.Text("authority", QString::fromStdString(p.authority), 40.5, 44, Hei(38), ink));
  cp.Text("", "有效期限", 18, 49.8, Hei(34), label, 0, false);
  const QString validity = QString::fromStdString(p.validFrom + "-" + p.validTo);
  // The dots are printed but not recorded, so the truth line runs the digits together around the
  // single '-', while the fields below hold each date with its own dashes.
  card.lines.push_back(cp.Text("validity", validity, 40.5, 50, Hei(36), ink, -1));
  card.fields["authority"] = Gbk(QString::fromStdString(p.authority));
  card.fields["validFrom"] = DateText(p.validFrom);
  // MakePerson writes a dated end; this case is for a person whose validTo a caller has set to the
  // open-ended text.
  card.fields["validTo"] = p.validTo == "长期" ? Gbk("长期") : DateText(p.validTo);
}

void Front1(CardPainter& cp, const IdPerson& p, IdCardImage& card, uint32_t seed) {
  const QColor label(30, 30, 30), ink(15, 15, 15);
  const QFont labels = Song(36), values = Song(40);
  const QRect photo(Px(5), Px(5), Px(31) - Px(5), Px(35) - Px(5));
  DrawPhoto(cp.painter(), photo, seed);
  cp.painter().setPen(QPen(QColor(40, 40, 40), 3));
  // Drawn after the photo, so the frame lies on top; the inset keeps the 3-pixel pen within the
  // photo area recorded below.
  cp.painter().drawRect(photo.adjusted(1, 1, -2, -2));
  card.photoLeft = photo.left();
  card.photoRight = photo.right();
  card.photoLow = kHeight - 1 - photo.bottom();
  card.photoHigh = kHeight - 1 - photo.top();
  // Joins label and value into one truth line, the value starting 10 mm after the label. Labels
  // are recorded here, so a name line begins with the characters of its label.
  auto labelled = [&](const std::string& field, const QString& labelText, const QString& value,
                      double x, double y) {
    TruthLine line = cp.Text(field, labelText, x, y, labels, label);
    TruthLine v = cp.Text(field, value, x + 10, y, values, ink);
    line.chars.insert(line.chars.end(), v.chars.begin(), v.chars.end());
    return line;
  };
  card.lines.push_back(labelled("name", "姓名", QString::fromStdString(p.name), 35, 10.5));
  TruthLine sex = labelled("sex", "性别", QString::fromStdString(p.sex), 35, 17);
  TruthLine nation = labelled("nation", "民族", QString::fromStdString(p.nation), 55, 17);
  // Both stand on the baseline at 17 mm, so they form one truth line under "sex". The fields still
  // keep sex and nation apart.
  sex.chars.insert(sex.chars.end(), nation.chars.begin(), nation.chars.end());
  card.lines.push_back(sex);
  const QString birth = QString("%1年%2月%3日").arg(p.birthYear).arg(p.birthMonth).arg(p.birthDay);
  card.lines.push_back(labelled("birth", "出生", birth, 35, 23.5));
  const QString address = QString::fromStdString(p.address);
  // The text stays clear of the card's right margin (about 6 mm).
  card.lines.push_back(labelled("address", "住址", address.left(9), 35, 30));
  if (address.size() > 9)
    card.lines.push_back(cp.Text("address", address.mid(9, 9), 45, 35.5, values, ink));
  // The issue date is printed with its units: 1995年6月1日.
  const std::string& d = p.issueDate;
  // Reads fixed positions of "1995.06.01", and atoi drops the zero, so "06" prints as 6. An empty
  // date makes substr throw std::out_of_range, so the person needs an issueDate.
  const QString issue = QString("%1年%2月%3日")
                            .arg(std::atoi(d.substr(0, 4).c_str()))
                            .arg(std::atoi(d.substr(5, 2).c_str()))
                            .arg(std::atoi(d.substr(8, 2).c_str()));
  // Its label stands in the label column at 35 mm with the other labels and the number; the
  // date starts a millimetre after the label, the validity label clears the widest date (two
  // digits of month and day) and the validity ends about 4 mm inside the card's edge.
  TruthLine dates = cp.Text("issue", "签发日期", 35, 42, Song(28), label);
  for (const TruthLine& part :
       {cp.Text("issue", issue, 45.2, 42, Song(32), ink),
        cp.Text("validity", "有效期限", 65.6, 42, Song(28), label),
        cp.Text("validity", QString::fromStdString(p.validity), 75.6, 42, Song(32), ink)})
    dates.chars.insert(dates.chars.end(), part.chars.begin(), part.chars.end());
  card.lines.push_back(dates);
  card.lines.push_back(
      cp.Text("number", QString::fromStdString(p.number), 35, 50, OcrB(36), ink, 1));
  card.fields["name"] = Gbk(QString::fromStdString(p.name));
  card.fields["sex"] = Gbk(QString::fromStdString(p.sex));
  card.fields["nation"] = Gbk(QString::fromStdString(p.nation));
  card.fields["birth"] = std::to_string(p.birthYear) + "-" + Pad2(p.birthMonth) + "-" + Pad2(p.birthDay);
  card.fields["address"] = Gbk(address.left(18));  // as far as the two lines print it
  card.fields["number"] = p.number;
  card.fields["issue"] = DateText(p.issueDate);
  card.fields["validity"] = Gbk(QString::fromStdString(p.validity));
}

// Everything here is drawn unrecorded and no field is set, so this side comes back with empty
// truth; tests must not expect lines from it.
void Back1(CardPainter& cp) {
  cp.painter().setPen(QPen(QColor(190, 60, 60), 6));
  cp.painter().drawEllipse(QRect(Px(34), Px(8), Px(18), Px(18)));
  cp.Text("", "中华人民共和国", 22, 36, Song(52, true), QColor(20, 20, 20), 8, false);
  cp.Text("", "居民身份证", 27, 46, Song(64, true), QColor(20, 20, 20), 10, false);
}

// Averages along rows, then along columns, which gives a square box blur for the cost of two lines
// per pixel. Pixels are addressed as three bytes, so the image must be RGB888.
void BoxBlur(QImage& image, int radius) {
  if (radius <= 0) return;
  const int w = image.width(), h = image.height();
  QImage copy = image.copy();
  for (int pass = 0; pass < 2; ++pass) {
    // Holds the state before this pass. QImage shares data until written, and scanLine detaches
    // copy, so the averages do not read pixels already blurred in this pass.
    const QImage src = copy;
    for (int y = 0; y < h; ++y) {
      uchar* out = copy.scanLine(y);
      for (int x = 0; x < w; ++x) {
        int sum[3] = {0, 0, 0}, n = 0;
        for (int d = -radius; d <= radius; ++d) {
          // Beyond the border the edge pixel is repeated, so n is 2 * radius + 1 everywhere and
          // the borders do not darken.
          const int xx = pass == 0 ? std::clamp(x + d, 0, w - 1) : x;
          const int yy = pass == 1 ? std::clamp(y + d, 0, h - 1) : y;
          const uchar* p = src.constScanLine(yy) + 3 * xx;
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
          ++n;
        }
        for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uchar>(sum[c] / n);
      }
    }
  }
  image = copy;
}

}  // namespace

IdCardImage RenderIdCard(const IdPerson& person, int generation, CardSide side,
                         const IdCardEffects& effects, uint32_t seed) {
  EnsureGuiApplication();
  IdCardImage card;
  card.generation = generation;
  card.side = side;
  card.effects = effects;
  QImage upright(kWidth, kHeight, QImage::Format_RGB888);
  upright.fill(QColor(244, 246, 248));
  {
    // The scope ends the painter before the picture is read below.
    CardPainter cp(upright);
    if (generation == 2 && side == CardSide::kFront) Front2(cp, person, card, seed);
    else if (generation == 2) Back2(cp, person, card);
    else if (side == CardSide::kFront) Front1(cp, person, card, seed);
    else Back1(cp);
  }
  QImage out = upright;
  // The limit applies to the tilt alone; the half turn is added afterwards, so 5 degrees with
  // upsideDown becomes 183.
  const double angle = std::clamp(effects.angleDegrees, -3.0, 3.0) + (effects.upsideDown ? 180 : 0);
  if (angle != 0) {
    out = QImage(kWidth, kHeight, QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(kWidth / 2.0, kHeight / 2.0);
    // Qt turns clockwise for positive angles, so the minus makes a positive angleDegrees
    // anticlockwise. The translations around it put the pivot at the centre; the picture keeps its
    // size, and corners turned out of it are cut off.
    painter.rotate(-angle);
    painter.translate(-kWidth / 2.0, -kHeight / 2.0);
    painter.drawImage(0, 0, upright);
  }
  BoxBlur(out, static_cast<int>(std::lround(effects.blurRadius)));
  if (effects.noise > 0) {
    // Derived from the caller's seed, which also picks the photo, so the same seed repeats both.
    std::mt19937 rng(seed * 7919u + 13u);
    std::normal_distribution<double> noise(0, effects.noise);
    for (int y = 0; y < out.height(); ++y) {
      uchar* p = out.scanLine(y);
      for (int x = 0; x < out.width(); ++x) {
        // One value per pixel goes to all three channels, which keeps the noise grey. The sum is
        // clamped because a plain cast would wrap a bright pixel to dark.
        const double n = noise(rng);
        for (int c = 0; c < 3; ++c)
          p[3 * x + c] = static_cast<uchar>(std::clamp(p[3 * x + c] + n, 0.0, 255.0));
      }
    }
  }
  if (effects.jpegQuality > 0) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Runs last, so the compression also works on the blur and noise. The format is named because
    // a memory buffer has no file extension to tell it.
    out.save(&buffer, "JPEG", std::clamp(effects.jpegQuality, 1, 100));
    QImage decoded;
    decoded.loadFromData(bytes, "JPEG");
    // The decoder may choose another pixel layout; converting keeps the RGB888 that IdCardImage
    // promises.
    out = decoded.convertToFormat(QImage::Format_RGB888);
  }
  card.image = out;
  return card;
}

bool SaveIdCard(const IdCardImage& card, const std::string& path) {
  EnsureGuiApplication();
  // Qt picks the format from the path's extension. An unknown extension or a failed write returns
  // false and does not throw.
  return card.image.save(QString::fromStdString(path));
}

}  // namespace testkit
