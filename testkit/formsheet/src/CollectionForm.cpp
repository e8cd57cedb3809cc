// CollectionForm.cpp - the filled-in collection form: the form sheet drawn straight, the glued
// photos, codes, title and card frames laid on it, then the whole page turned about its centre,
// given scanner noise; and its template file.
#include "testkit/CollectionForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <QImage>

#include "testkit/IdCard.h"
#include "testkit/PastePictures.h"

namespace testkit {
namespace {

// Builds a filled-in form with known truth and the template that describes it. MakeCollectionForm
// gathers codes and fill marks, has DrawCollectionForm draw the straight page, paints photos,
// codes and cards over it through Rgb in millimetres, then resamples that page into scan.sheet at
// the wanted turn. Mark and fill centres go through the same turn, so they stay true to the
// pixels. WriteCollectionTemplate works from the params kept in the scan and writes the straight
// layout; both sides share CellOrigin, FillCentreMm and the rectangles below, so a change there
// moves picture and template together.
constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
// These repeat the table geometry in FormSheet.cpp and must agree with it, or the pasted pictures
// leave the ruled cells. The stride is the 94.5 mm cell plus the 1 mm column gap.
constexpr double kCellsTopMm = 3.0 + 25.7;
constexpr double kCellWidthMm = 94.5, kCellHeightMm = 62.2, kColumnStrideMm = 95.5;
constexpr double kLeftMarginMm = 10.0;
constexpr double kFillDiameterMm = 5.0;

struct MmRect {
  double x0, y0, x1, y1;
};
// Millimetres from the top-left corner of a cell, except kTitle and kBackground, which are
// measured on the page.
constexpr MmRect kPhotoFrame{1, 1, 29.5, 45};
constexpr MmRect kPhotoGlued{2.5, 3, 27.5, 38};
constexpr MmRect kCodeFrame{33, 2, 51, 20};
constexpr MmRect kCodePrinted{35, 4, 49, 18};
constexpr MmRect kCardFrame{55, 4, 92, 28};
constexpr MmRect kTitle{50, 8, 160, 26};
// Goes into the template only; nothing is painted here.
constexpr MmRect kBackground{60, 282, 150, 292};
// The layout with card copies: a unit takes a row, its card lies in the right cell.
constexpr MmRect kWideCardFrame{kColumnStrideMm + 2, 2, kColumnStrideMm + 92.5, 60.2};
// The 85.6 x 54 mm card sits centred in kWideCardFrame, 2.45 mm from its sides and 2.1 mm from its
// top and bottom.
constexpr MmRect kCardGlued{kColumnStrideMm + 4.45, 4.1, kColumnStrideMm + 4.45 + 85.6, 4.1 + 54};
// One unit per row, and the table has four rows.
constexpr int kMaxCardUnits = 4;

// Without cards, units fill the two columns row by row: unit 3 is column 1, row 1, at (105.5,
// 90.9) mm. With cards, unit 3 is the fourth row, at (10, 215.3) mm.
std::array<double, 2> CellOrigin(int unit, bool cards) {
  if (cards) return {kLeftMarginMm, kCellsTopMm + unit * kCellHeightMm};
  return {kLeftMarginMm + (unit % 2) * kColumnStrideMm, kCellsTopMm + (unit / 2) * kCellHeightMm};
}
// Mark 1 of unit 0 lies at (10 + 40 + 12, 28.7 + 52) = (62, 80.7) mm.
std::array<double, 2> FillCentreMm(int unit, int j, bool cards) {
  const auto o = CellOrigin(unit, cards);
  return {o[0] + 40 + 12.0 * j, o[1] + 52};
}

// The card's picture as top-first RGB rows.
std::vector<uint8_t> CardRgb(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> out(size_t(rgb.width()) * rgb.height() * 3);
  // Copied row by row because QImage pads its scan lines to 4 bytes, while the result is packed
  // tightly, as Rgb::Picture expects.
  for (int y = 0; y < rgb.height(); ++y)
    std::copy_n(rgb.constScanLine(y), size_t(rgb.width()) * 3, &out[size_t(y) * rgb.width() * 3]);
  return out;
}

// Paints on a sheet it only refers to, so the sheet must outlive it. Positions come in millimetres
// and k is pixels per millimetre.
class Rgb {
 public:
  Rgb(FormSheet& s, double k) : s_(s), k_(k) {}
  // Does no range check; callers test Inside first.
  uint8_t* At(int x, int y) { return &s_.rgb[(size_t(y) * s_.width + x) * 3]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < s_.width && y < s_.height; }
  // All edges round the same way, and the painting loops leave out the far edge, so rectangles
  // that share an edge neither overlap nor leave a gap. At 300 dpi 2.5 mm is 29.53, so pixel 30.
  int Px(double mm) const { return int(std::lround(mm * k_)); }
  void Fill(double x0, double y0, double x1, double y1, uint8_t v) {
    for (int y = Px(y0); y < Px(y1); ++y)
      for (int x = Px(x0); x < Px(x1); ++x)
        if (Inside(x, y)) {
          uint8_t* p = At(x, y);
          p[0] = p[1] = p[2] = v;
        }
  }
  // The line lies wholly inside r, so the frame never grows beyond its rectangle.
  void Stroke(const MmRect& r, double lineMm, uint8_t v) {
    Fill(r.x0, r.y0, r.x1, r.y0 + lineMm, v);
    Fill(r.x0, r.y1 - lineMm, r.x1, r.y1, v);
    Fill(r.x0, r.y0, r.x0 + lineMm, r.y1, v);
    Fill(r.x1 - lineMm, r.y0, r.x1, r.y1, v);
  }
  // An RGB picture (top row first) into the rectangle, nearest sampling.
  void Picture(const std::vector<uint8_t>& rgb, int pw, int ph, double x0, double y0, double x1,
               double y1) {
    const int X0 = Px(x0), Y0 = Px(y0), X1 = Px(x1), Y1 = Px(y1);
    for (int y = Y0; y < Y1; ++y)
      for (int x = X0; x < X1; ++x) {
        if (!Inside(x, y)) continue;
        // Scales the offset and rounds down: a picture 100 pixels wide shown over 50 takes column
        // 98 for offset 49.
        const int sx = std::min(pw - 1, (x - X0) * pw / std::max(1, X1 - X0));
        const int sy = std::min(ph - 1, (y - Y0) * ph / std::max(1, Y1 - Y0));
        const uint8_t* q = &rgb[(size_t(sy) * pw + sx) * 3];
        uint8_t* p = At(x, y);
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
      }
  }
  // Takes size x size grey bytes and triples them to RGB; nearest sampling then keeps the edges
  // between code modules hard.
  void Ink(const std::vector<uint8_t>& grey, int size, const MmRect& r) {
    std::vector<uint8_t> rgb(grey.size() * 3);
    for (size_t i = 0; i < grey.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
    Picture(rgb, size, size, r.x0, r.y0, r.x1, r.y1);
  }

 private:
  FormSheet& s_;
  double k_;
};

// A small deterministic generator for the noise and the generated codes.
class Random {
 public:
  // The state steps by xorshift, which would stay at zero for good once there; the added constant
  // makes seed 0 start at 12345.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // The half step keeps the result strictly between 0 and 1, so the logarithm in Gauss never gets
  // zero.
  double Uniform() { return (Next() + 0.5) / 4294967296.0; }
  // Box-Muller, cosine half only: each call uses up two numbers of the sequence.
  double Gauss() { return std::sqrt(-2 * std::log(Uniform())) * std::cos(2 * kPi * Uniform()); }

 private:
  uint32_t state_;
};

}  // namespace

CollectionFormScan MakeCollectionForm(const CollectionFormParams& params) {
  if (params.units < 1 || params.units > 8) throw std::runtime_error("a form holds 1 to 8 units");
  // Card seeds alone choose the layout: any seed switches to one unit per row, and then each unit
  // needs its own.
  const bool cards = !params.cardSeeds.empty();
  if (cards && (params.units > kMaxCardUnits || int(params.cardSeeds.size()) < params.units))
    throw std::runtime_error("a form with card copies holds 1 to 4 units, each with its card");
  const double k = params.dpi / kMmPerInch;
  CollectionFormScan scan;
  scan.params = params;
  Random random(params.seed);

  FormSheetOptions options;
  options.dpi = params.dpi;
  options.ringMarks = params.ringMarks;
  options.fillMarkDiameterMm = kFillDiameterMm;
  // Counts on across units, and filledMarks uses this numbering: with 3 marks per unit, index 3 is
  // the first mark of unit 1.
  int markIndex = 0;
  for (int u = 0; u < params.units; ++u) {
    CollectionUnitTruth truth;
    // Seed 7 gives unit 2 the code "CT7-1002". An empty text passed in codes is kept and prints no
    // code.
    truth.code = u < int(params.codes.size())
                     ? params.codes[size_t(u)]
                     : "CT" + std::to_string(params.seed) + "-" + std::to_string(1000 + u);
    truth.blank = std::find(params.blankUnits.begin(), params.blankUnits.end(), u) !=
                  params.blankUnits.end();
    for (int j = 0; j < params.fillMarksPerUnit; ++j, ++markIndex) {
      const bool filled = std::find(params.filledMarks.begin(), params.filledMarks.end(),
                                    markIndex) != params.filledMarks.end();
      const auto c = FillCentreMm(u, j, cards);
      options.fillMarks.push_back({c[0], c[1], filled});
      truth.fills.push_back(filled ? 1 : 0);
    }
    scan.units.push_back(truth);
  }
  FormSheet page = DrawCollectionForm(options);  // straight

  Rgb draw(page, k);
  // The title: a row of dark glyph blocks.
  for (int g = 0; g < 9; ++g) {
    // Nine blocks at an 11 mm pitch, from 56 mm to 152 mm, stay inside kTitle; each is a stem
    // between two bars.
    const double x = kTitle.x0 + 6 + g * 11.0;
    draw.Fill(x, kTitle.y0 + 3, x + 8, kTitle.y0 + 5, 30);
    draw.Fill(x + 3, kTitle.y0 + 3, x + 5, kTitle.y1 - 3, 30);
    draw.Fill(x, kTitle.y1 - 5, x + 8, kTitle.y1 - 3, 30);
  }
  for (int u = 0; u < params.units; ++u) {
    const auto o = CellOrigin(u, cards);
    auto at = [&](const MmRect& r) { return MmRect{o[0] + r.x0, o[1] + r.y0, o[0] + r.x1, o[1] + r.y1}; };
    // A reference, so the card fields read further down end up in the scan.
    CollectionUnitTruth& truth = scan.units[size_t(u)];
    // A blank unit lacks only its photo; its code and card are still drawn.
    if (!truth.blank) {
      const MmRect g = at(kPhotoGlued);
      // The same rounding as in Picture, so a generated portrait of pw x ph lands pixel for pixel
      // without rescaling.
      const int pw = draw.Px(g.x1) - draw.Px(g.x0), ph = draw.Px(g.y1) - draw.Px(g.y0);
      if (u < int(params.photoFiles.size()) && !params.photoFiles[size_t(u)].empty()) {
        int fw = 0, fh = 0;
        const std::vector<uint8_t> rgb = LoadPictureRgb(params.photoFiles[size_t(u)], fw, fh);
        draw.Picture(rgb, fw, fh, g.x0, g.y0, g.x1, g.y1);
      } else {
        draw.Picture(DrawPortraitRgb(pw, ph, params.seed * 131u + unsigned(u)), pw, ph, g.x0,
                     g.y0, g.x1, g.y1);
      }
    }
    if (u < int(params.codeFiles.size()) && !params.codeFiles[size_t(u)].empty()) {
      int fw = 0, fh = 0;
      const std::vector<uint8_t> rgb = LoadPictureRgb(params.codeFiles[size_t(u)], fw, fh);
      // A code picture fills 17 mm, against 14 mm for a printed code. truth.code is not read from
      // the picture; it stays the text set above.
      const MmRect r = at(MmRect{kCodeFrame.x0 + 0.5, kCodeFrame.y0 + 0.5, kCodeFrame.x1 - 0.5, kCodeFrame.y1 - 0.5});
      draw.Picture(rgb, fw, fh, r.x0, r.y0, r.x1, r.y1);
    } else if (!truth.code.empty()) {
      int size = 0;
      const std::vector<uint8_t> ink = DataMatrixInk(truth.code, size);
      draw.Ink(ink, size, at(kCodePrinted));
    }
    if (!cards) {
      draw.Stroke(at(kCardFrame), 0.3, 120);
      continue;
    }
    draw.Stroke(at(kWideCardFrame), 0.3, 120);
    // The one seed drives both the person and the rendering of the card.
    const uint32_t cardSeed = params.cardSeeds[size_t(u)];
    testkit::IdCardEffects effects;
    effects.noise = params.cardNoise;
    effects.blurRadius = params.cardBlur;
    const IdCardImage card =
        RenderIdCard(MakePerson(cardSeed, 2), 2, CardSide::kFront, effects, cardSeed);
    for (const char* f : {"name", "sex", "nation", "birth", "address", "number"}) {
      const auto it = card.fields.find(f);
      // A field the card lacks is left out of the truth, not stored empty.
      if (it != card.fields.end()) truth.card[f] = it->second;
    }
    const MmRect g = at(kCardGlued);
    draw.Picture(CardRgb(card.image), card.image.width(), card.image.height(), g.x0, g.y0, g.x1,
                 g.y1);
  }

  // The scan: turned about the page centre, near-white where no page lies, with noise.
  FormSheet& out = scan.sheet;
  // The scan keeps the page's size, so corners turned outwards are cut off.
  out.width = page.width;
  out.height = page.height;
  out.rgb.assign(page.rgb.size(), 0);
  const double a = params.turnDegrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = page.width / 2.0, cy = page.height / 2.0;
  // Forward turn for points, clockwise for positive angles since y runs down: at 90 degrees a
  // point 10 pixels right of the centre moves to 10 below it.
  auto turned = [&](double px, double py) -> std::array<double, 2> {
    const double dx = px - cx, dy = py - cy;
    return {cx + c * dx - s * dy, cy + s * dx + c * dy};
  };
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The inverse turn, from scan pixel back to page, so every scan pixel gets exactly one
      // value. Half a pixel is added for the pixel centre and taken off again to get an index;
      // with no turn px equals x and the page is copied unchanged.
      const double px = cx + c * dx + s * dy - 0.5, py = cy - s * dx + c * dy - 0.5;
      // floor, not a plain cast, because px can be negative: -0.3 must give -1, with fx 0.7.
      const int ix = int(std::floor(px)), iy = int(std::floor(py));
      const double fx = px - ix, fy = py - iy;
      double v[3] = {0, 0, 0};
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
          const int sx = ix + i, sy = iy + j;
          // Each of the four neighbours is tested by itself, so the page edge blends into the 250
          // background.
          const bool inside = sx >= 0 && sy >= 0 && sx < page.width && sy < page.height;
          for (int ch = 0; ch < 3; ++ch)
            v[ch] += w * (inside ? page.rgb[(size_t(sy) * page.width + sx) * 3 + ch] : 250);
        }
      // One value for all three channels, so the noise is grey. Without noise the generator is not
      // advanced.
      const double n = params.noiseSigma > 0 ? random.Gauss() * params.noiseSigma : 0;
      uint8_t* p = &out.rgb[(size_t(y) * out.width + x) * 3];
      // The 0.5 rounds to nearest, and the clamp must come before the cast, which is undefined for
      // values outside a byte.
      for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(std::clamp(v[ch] + n + 0.5, 0.0, 255.0));
    }
  }
  // Centres are set for all four marks, also for those that ringMarks switches off.
  for (int i = 0; i < 4; ++i) {
    const auto mm = RingMarkCentreMm(i);
    const auto p = turned(mm[0] * k, mm[1] * k);
    out.markX[size_t(i)] = p[0];
    out.markY[size_t(i)] = p[1];
  }
  for (const FormFillMark& m : options.fillMarks) out.fillCentres.push_back(turned(m.xMm * k, m.yMm * k));
  return scan;
}

// Describes the form unturned, whatever turn the scan has. Returns false if the file cannot be
// opened.
bool WriteCollectionTemplate(const CollectionFormScan& scan, const std::string& iniPath) {
  const CollectionFormParams& p = scan.params;
  const bool cards = !p.cardSeeds.empty();
  const double k = p.dpi / kMmPerInch;
  auto px = [&](double mm) { return long(std::lround(mm * k)); };
  std::string text;
  auto line = [&](const std::string& l) { text += l + "\r\n"; };
  auto rect = [&](const std::string& section, const MmRect& r) {
    line("[" + section + "]");
    line("x1=" + std::to_string(px(r.x0)));
    line("y1=" + std::to_string(px(r.y0)));
    line("x2=" + std::to_string(px(r.x1)));
    line("y2=" + std::to_string(px(r.y1)));
  };
  auto point = [&](const std::string& section, long x, long y) {
    line("[" + section + "]");
    line("x=" + std::to_string(x));
    line("y=" + std::to_string(y));
  };
  const int fills = p.units * p.fillMarksPerUnit;
  line("[pic]");
  line("width=" + std::to_string(scan.sheet.width));
  line("height=" + std::to_string(scan.sheet.height));
  for (const char* flag : {"showLocateFlag", "showIdCard", "showFillFlag", "showTitle",
                           "showTableBar", "showBK", "showUnit", "showHead", "showBar"})
    line(std::string(flag) + "=1");
  line("isHaveTableBar=0");
  line("locatePointCount=4");
  line("fillPointCount=" + std::to_string(fills));
  line("idcardCount=" + std::to_string(p.units));
  line("angle=0");
  // 70 pixels at 300 dpi, scaled: 47 at 200 dpi.
  line("squarewidth=" + std::to_string(std::lround(70.0 * p.dpi / 300)));
  line("greyoffset=58");
  line("unitCount=" + std::to_string(p.units));
  line("headCount=" + std::to_string(p.units));
  line("barCount=" + std::to_string(p.units));
  rect("rectTitle", kTitle);
  rect("rectTableBar", {0, 0, 0, 0});
  rect("rectBK", kBackground);
  std::array<double, 4> mx{}, my{};
  for (int i = 0; i < 4; ++i) {
    const auto mm = RingMarkCentreMm(i);
    mx[size_t(i)] = mm[0] * k;
    my[size_t(i)] = mm[1] * k;
    // Points are cut to whole pixels, whereas rect rounds: the first mark's y of 12.25 mm at 300
    // dpi is 144.69 and is written as 144.
    point("locatePoint" + std::to_string(i + 1), long(mx[size_t(i)]), long(my[size_t(i)]));
  }
  int n = 0;
  for (int u = 0; u < p.units; ++u) {
    const auto o = CellOrigin(u, cards);
    auto at = [&](const MmRect& r) { return MmRect{o[0] + r.x0, o[1] + r.y0, o[0] + r.x1, o[1] + r.y1}; };
    const std::string i = std::to_string(u + 1);
    // With cards the unit spans both columns, to 189.5 mm; otherwise it ends at 94 mm.
    const double unitRight = (cards ? kColumnStrideMm : 0) + kCellWidthMm - 0.5;
    rect("unitRect" + i, at({0.5, 0.5, unitRight, kCellHeightMm - 0.5}));
    // Must directly follow the unitRect keys, as it belongs to that section; the next rect call
    // opens another.
    text.insert(text.size(), "uofp" + i + "=" + std::to_string(p.fillMarksPerUnit) + "\r\n");
    rect("headRect" + i, at(kPhotoFrame));
    rect("barRect" + i, at(kCodeFrame));
    rect("idcardRect" + i, at(cards ? kWideCardFrame : kCardFrame));
    for (int j = 0; j < p.fillMarksPerUnit; ++j, ++n) {
      const auto c = FillCentreMm(u, j, cards);
      const double x = c[0] * k, y = c[1] * k;
      point("fillPoint" + std::to_string(n + 1), long(x), long(y));
      // Offset from the first ring mark, cut after subtracting, so it can differ by one from the
      // written points: for the first fill mark at 300 dpi y is 808, though 953 - 144 is 809.
      point("fillSquareWandH" + std::to_string(n + 1), long(x - mx[0]), long(y - my[0]));
    }
  }
  // Binary, because line already ends with CR LF and text mode on Windows would add a second CR.
  std::ofstream out(iniPath, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

}  // namespace testkit
