// PasteCard.cpp - the paste-card page (marks, header code, cells, codes, photos), its scan and
// its ground truth.
#include "testkit/PasteCard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "Raster.h"
#include "platform/codepage.h"

namespace testkit {
namespace {

using pastecard::Random;
using pastecard::Raster;
using pastecard::Rgb;

// Draws a paste card into a page raster, turns that into a simulated scan and reports where the
// marks, cells and photos ended up. MakeGeometry fixes positions in page pixels; MakePasteCard
// draws from them, adds photos and dirt, then applies turn and shift, blur, noise and optional
// JPEG in that order. The truth sends the same Geometry points through the same ScanTransform that
// moved the pixels, so drawing and truth must keep sharing both. The save functions write the
// finished PasteCardScan, and ReadCodesFile supplies codes as GBK bytes.
constexpr double kPageWidthMm = 210.0, kPageHeightMm = 297.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
constexpr int kSlots = 30, kSlotColumns = 6;

// The printed marks (page millimetres). Header band at (5, 5), footer band at (5, 282.7).
constexpr double kMarginMm = 5.0;
constexpr double kFooterTopMm = kPageHeightMm - kMarginMm - 9.3;
// With the margin and half a disc added, the centres lie at 10.25, 60.55, 149.45 and 199.75 mm,
// mirrored about the page middle at 105 mm.
constexpr double kDiscLeftMm[4] = {2.6, 52.9, 141.8, 192.1};  // in the header band, top 2.6
constexpr double kDiscMm = 5.3;
constexpr double kBarMm = 0.5;

struct Bar {
  double x, y, w, h;  // page millimetres
};
struct Cross {
  Bar horizontal, vertical;
  // The crossing point takes x from the upright bar and y from the level one, since the bars need
  // not cross at their midpoints. The first cross gives (31.75, 10.05), while its level bar is
  // centred on x = 31.45.
  PastePoint Centre() const { return {vertical.x + vertical.w / 2, horizontal.y + horizontal.h / 2}; }
};
// Header crosses: bars 15.9 x 0.5; footer crosses: the smaller ones of the footer band.
const Cross kCrosses[4] = {
    {{kMarginMm + 18.5, kMarginMm + 4.8, 15.9, kBarMm}, {kMarginMm + 26.5, kMarginMm, kBarMm, 15.9}},
    {{kMarginMm + 160.3, kMarginMm + 4.8, 15.9, kBarMm}, {kMarginMm + 168.3, kMarginMm, kBarMm, 15.9}},
    {{kMarginMm + 1.6, kFooterTopMm + 1.9, 7.7, kBarMm}, {kMarginMm + 5.3, kFooterTopMm - 0.3, kBarMm, 5.0}},
    {{kMarginMm + 190.8, kFooterTopMm + 2.1, 8.5, kBarMm}, {kMarginMm + 194.7, kFooterTopMm, kBarMm, 4.8}},
};

// Millimetres throughout. Frame and code positions are offsets from the cell's top-left corner;
// the photo is centred in the frame and then moved by a random amount scaled by photoJitter.
struct CellStyle {
  double frameX, frameY, frameW, frameH, frameLine;
  double codeX, codeY, codeSize;
  double photoW, photoH, photoJitter;
};
// Also serves the generic card. The frame line is one pixel at 96 dpi, about 0.265 mm, and the
// code starts at 43.4 mm, below the frame's lower edge at 42.1 mm.
const CellStyle kOneInchCell{0.5, 0.3, 29.9, 41.8, kMmPerInch / 96, 1.6, 43.4, 8.2, 25.0, 35.0, 0.7};
const CellStyle kTwoInchCell{0.5, 0.3, 36.5, 54.5, kMmPerInch / 96 * 36.5 / 29.9, 1.6, 56.6, 8.2,
                             33.0, 48.0, 0.5};

const Rgb kPaper{250, 250, 247};
const Rgb kInk{22, 22, 24};
const Rgb kScannerLid{246, 246, 246};
const Rgb kSmear{70, 64, 58};


PastePoint Lerp(PastePoint a, PastePoint b, double f) { return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }

// The page geometry in page pixels, pixel (i, j) centred on (i, j).
struct Geometry {
  double k = 0;  // pixels per millimetre
  std::array<PastePoint, 4> crosses{};
  std::array<PastePoint, 4> corners{};
  // Indexed by slot, not by print index. The corner order is top-left, bottom-left, top-right,
  // bottom-right, and the truth quads keep it.
  std::array<std::array<PastePoint, 4>, kSlots> cells{};
  std::array<bool, kSlots> isCell{};

  // Pixel centres are whole numbers, so the paper edge at 0 mm is -0.5. At 254 dpi (k = 10), 1 mm
  // becomes 9.5, the border between pixels 9 and 10. The drawing calls take plain mm * k instead,
  // without the half pixel.
  PastePoint ToPixel(PastePoint mm) const { return {mm.x * k - 0.5, mm.y * k - 0.5}; }
  PastePoint ToMm(PastePoint px) const { return {(px.x + 0.5) / k, (px.y + 0.5) / k}; }
};

// The cell frame the locating ratios give for exact cross centres, and its bilinear grid.
void PlaceFramedCells(Geometry& g, int nc, int nr) {
  const PastePoint c1 = g.crosses[0], c2 = g.crosses[1], c3 = g.crosses[2], c4 = g.crosses[3];
  const double ex = c2.x - c1.x, ey = c2.y - c1.y, gx = c4.x - c3.x, gy = c4.y - c3.y;
  // Each frame corner is extended from the nearer cross along the line of its own pair, then moved
  // down (upper pair) or up (lower pair) by a share of the cross distance. In millimetres the
  // upper crosses are 141.8 apart, so tl.x = 31.75 - 26.47 = 5.28 and tl.y = 10.05 + 4.86 = 14.91.
  const PastePoint tl{c1.x - ex * 316 / 1693, c1.y - ey * 316 / 1693 + ex * 58 / 1693};
  const PastePoint tr{c2.x + ex * 371 / 1693, c2.y + ey * 371 / 1693 + ex * 58 / 1693};
  const PastePoint bl{c3.x - gx * 66 / 2257, c3.y - gy * 66 / 2257 - gx * 45 / 2257};
  const PastePoint br{c4.x + gx * 54 / 2257, c4.y + gy * 54 / 2257 - gx * 45 / 2257};
  auto corner = [&](int u, int v) {
    const double s = double(u) / nc, t = double(v) / nr;
    const PastePoint top = Lerp(tl, tr, s), bottom = Lerp(bl, br, s);
    const PastePoint left = Lerp(tl, bl, t), right = Lerp(tr, br, t);
    // Interpolating down or across first yields the same bilinear point apart from rounding, so
    // taking x from one and y from the other is consistent.
    return PastePoint{Lerp(top, bottom, t).x, Lerp(left, right, s).y};
  };
  for (int slot = 0; slot < kSlots; ++slot) {
    const int row = slot / kSlotColumns, col = slot % kSlotColumns;
    // Slots keep a stride of six whatever the card. A 5 x 4 card therefore leaves slots 5, 11, 17
    // and 23 and the whole last row, 24 to 29, without a cell.
    g.isCell[slot] = row < nr && col < nc;
    if (!g.isCell[slot]) continue;
    g.cells[slot] = {corner(col, row), corner(col, row + 1), corner(col + 1, row), corner(col + 1, row + 1)};
  }
}

// The generic card: cells of 126 x 205 units (d / 536) placed from the two upper crosses.
void PlaceGenericCells(Geometry& g) {
  const PastePoint c1 = g.crosses[0], c2 = g.crosses[1];
  const double d = std::hypot(c2.x - c1.x, c2.y - c1.y);
  // y grows downwards, so sinA is positive when the right cross is higher. m is pixels per unit:
  // 141.8 mm between crosses makes a unit about 0.2646 mm and a cell about 33.3 x 54.2 mm.
  const double cosA = (c2.x - c1.x) / d, sinA = (c1.y - c2.y) / d, m = d / 536;
  // The 2 here and the 5 subtracted in the lambda below are pixels, not units, so they do not
  // scale with dpi: 5 pixels are 0.42 mm at 300 dpi but 0.21 mm at 600.
  const PastePoint o{c1.x - 82 * m, c1.y + 2};
  auto at = [&](double xs, double ys) {
    return PastePoint{o.x + xs * cosA + ys * sinA - 5, o.y - xs * sinA + ys * cosA};
  };
  for (int slot = 0; slot < kSlots; ++slot) {
    const int row = slot / kSlotColumns, col = slot % kSlotColumns;
    const double x0 = col * 126 * m - 20 * m, x1 = x0 + 126 * m;
    const double y0 = row * 205 * m + 17 * m, y1 = y0 + 205 * m;
    g.isCell[slot] = true;
    g.cells[slot] = {at(x0, y0), at(x0, y1), at(x1, y0), at(x1, y1)};
  }
}

Geometry MakeGeometry(PasteCardKind kind, int dpi) {
  Geometry g;
  // Must be set before the loop, because ToPixel multiplies by it; 300 dpi gives about 11.81
  // pixels per millimetre.
  g.k = dpi / kMmPerInch;
  for (int i = 0; i < 4; ++i) {
    g.crosses[i] = g.ToPixel(kCrosses[i].Centre());
    g.corners[i] = g.ToPixel({kMarginMm + kDiscLeftMm[i] + kDiscMm / 2, kMarginMm + 2.6 + kDiscMm / 2});
  }
  if (kind == PasteCardKind::Generic)
    PlaceGenericCells(g);
  else
    PlaceFramedCells(g, PasteCardColumns(kind), PasteCardRows(kind));
  return g;
}

// The scan's turn and shift, in continuous pixel coordinates about the page centre.
struct ScanTransform {
  // cx, cy is the page centre and sx, sy the shift in pixels. The turn comes first and the shift
  // second; with y pointing down, a positive angle turns the page clockwise.
  double cx, cy, cosT, sinT, sx, sy;
  PastePoint Forward(PastePoint p) const {  // page pixel centre -> scan pixel centre
    const double x = p.x + 0.5 - cx, y = p.y + 0.5 - cy;
    return {cx + cosT * x - sinT * y + sx - 0.5, cy + sinT * x + cosT * y + sy - 0.5};
  }
};

void DrawCross(Raster& page, const Cross& c, double k) {
  for (const Bar& b : {c.horizontal, c.vertical})
    page.FillRect(b.x * k, b.y * k, (b.x + b.w) * k, (b.y + b.h) * k, kInk);
}

// Walks the output pixels and looks up where each came from, the inverse of Forward, so a turned
// page has no holes. Changing one direction without the other would separate the truth from the
// picture.
Raster Scan(const Raster& page, const ScanTransform& t) {
  Raster out(page.width, page.height, kScannerLid);
  double v[3];
  for (int j = 0; j < out.height; ++j) {
    uint8_t* row = out.At(0, j);
    for (int i = 0; i < out.width; ++i) {
      // Undo the shift and centre first, then rotate back with the sine signs swapped.
      const double qx = i + 0.5 - t.sx - t.cx, qy = j + 0.5 - t.sy - t.cy;
      const double px = t.cx + t.cosT * qx + t.sinT * qy, py = t.cy - t.sinT * qx + t.cosT * qy;
      // A position the sampler rejects keeps the scanner lid colour that the raster was filled
      // with.
      if (!pastecard::SampleBilinear(page, px - 0.5, py - 0.5, v)) continue;
      // Clamping before adding 0.5 keeps the largest value at 255.5, which truncates to 255
      // instead of overflowing the byte.
      for (int c = 0; c < 3; ++c) row[3 * i + c] = uint8_t(std::clamp(v[c], 0.0, 255.0) + 0.5);
    }
  }
  return out;
}

// The seed is padded to ten digits, the most a uint32_t needs, and the print index is counted from
// 1: seed 7 with index 0 gives 000000000701.
std::string GeneratedCode(uint32_t seed, int printIndex) {
  char text[32];
  std::snprintf(text, sizeof text, "%010u%02d", seed, printIndex + 1);
  return text;
}

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }

}  // namespace

int PasteCardColumns(PasteCardKind kind) { return kind == PasteCardKind::TwoInch ? 5 : 6; }
int PasteCardRows(PasteCardKind kind) { return kind == PasteCardKind::TwoInch ? 4 : 5; }
// Printing runs down the columns while slots run along the rows. On a one-inch card index 7 is row
// 7 % 5 = 2, column 7 / 5 = 1, slot 13; on a two-inch card it is row 3, column 1, slot 19. An
// index outside the card gives -1.
int PasteCardSlotOfPrintIndex(PasteCardKind kind, int printIndex) {
  const int rows = PasteCardRows(kind), cols = PasteCardColumns(kind);
  if (printIndex < 0 || printIndex >= rows * cols) return -1;
  return (printIndex % rows) * kSlotColumns + printIndex / rows;
}

PasteCardScan MakePasteCard(const PasteCardParams& params) {
  if (params.dpi < 100 || params.dpi > 1200) throw std::runtime_error("dpi out of range 100..1200");
  const Geometry g = MakeGeometry(params.kind, params.dpi);
  const double k = g.k;
  // The raster size is rounded but k stays exact, so positions do not inherit the rounding. A4 at
  // 300 dpi is 2480 x 3508 pixels.
  const int width = int(std::lround(kPageWidthMm * k)), height = int(std::lround(kPageHeightMm * k));
  // One generator feeds jitter, portraits, dirt and noise in turn, so adding, dropping or
  // reordering a draw changes what follows. A blank cell or one with a photo file skips the
  // portrait draw, which alters the jitter of later cells.
  Random random{params.seed * 0x2545F4914F6CDD1Dull + 1};
  Raster page(width, height, kPaper);
  // A ready-made sheet replaces the drawn marks, frames and codes, but photos and truth still
  // follow the computed geometry. The sheet must therefore be rasterised at params.dpi with its
  // marks in the same places.
  const bool printed = !params.printedPage.empty();
  if (printed) {
    const Raster sheet = pastecard::LoadPictureFile(params.printedPage);
    // A rasterised page may differ from the computed size by a pixel; it is laid on the paper.
    for (int y = 0; y < std::min(height, sheet.height); ++y)
      for (int x = 0; x < std::min(width, sheet.width); ++x) std::copy_n(sheet.At(x, y), 3, page.At(x, y));
  }

  PasteCardScan scan;
  scan.params = params;
  scan.width = width;
  scan.height = height;
  // An explicitly empty header code is honoured and leaves the header symbol out; the default for
  // the kind applies when no value was given.
  scan.headerCode = params.headerCode ? *params.headerCode
                    : params.kind == PasteCardKind::OneInch ? kOneInchCardCode
                    : params.kind == PasteCardKind::TwoInch ? kTwoInchCardCode
                                                            : kGenericCardCode;
  scan.crossCount = params.kind == PasteCardKind::Generic ? 2 : 4;

  // Header and footer marks.
  for (int i = 0; i < 4 && !printed; ++i) {
    const PastePoint c = g.ToMm(g.corners[i]);
    page.FillEllipse(c.x * k, c.y * k, kDiscMm / 2 * k, kDiscMm / 2 * k, kInk);
  }
  for (int i = 0; i < scan.crossCount && !printed; ++i) DrawCross(page, kCrosses[i], k);
  if (!scan.headerCode.empty() && !printed) {
    int size = 0;
    const std::vector<uint8_t> picture = pastecard::DataMatrixPicture(scan.headerCode, true, size);
    // The 9.3 mm box includes the picture's blank margin: of 74 pixels, 64 are symbol, so the
    // printed code is about 8 mm wide.
    const double x = kMarginMm + (params.kind == PasteCardKind::TwoInch ? 95.0 : 95.5), y = kMarginMm + 0.3;
    page.DrawInk(picture, size, size, x * k, y * k, (x + 9.3) * k, (y + 9.3) * k, kInk);
  }

  // Cells in print order.
  const CellStyle& style = params.kind == PasteCardKind::TwoInch ? kTwoInchCell : kOneInchCell;
  const int cellCount = PasteCardColumns(params.kind) * PasteCardRows(params.kind);
  // Holds what was put in a cell until the truth is written after the scan. Its position in the
  // vector is the print index.
  struct Placed {
    int slot;
    std::string code, photo;
    PastePoint photoTl, photoBr;  // page millimetres
    bool glued;
  };
  std::vector<Placed> placed;
  for (int n = 0; n < cellCount; ++n) {
    Placed p;
    p.slot = PasteCardSlotOfPrintIndex(params.kind, n);
    // Frame, code and photo hang from the top-left corner alone; the other three corners go into
    // the truth quad.
    const PastePoint tl = g.ToMm(g.cells[size_t(p.slot)][0]);
    if (!printed)
      page.StrokeRect((tl.x + style.frameX) * k, (tl.y + style.frameY) * k,
                      (tl.x + style.frameX + style.frameW) * k, (tl.y + style.frameY + style.frameH) * k,
                      style.frameLine * k, kInk);
    // A listed code wins even when empty, so an empty entry gives a cell without a code. Generated
    // codes start past the end of the list: with three entries, at index 3. On a ready-made sheet
    // the code is recorded but not drawn.
    if (size_t(n) < params.codes.size())
      p.code = params.codes[size_t(n)];
    else if (params.generateCodes)
      p.code = GeneratedCode(params.seed, n);
    if (!p.code.empty() && !printed) {
      int size = 0;
      const std::vector<uint8_t> picture = pastecard::DataMatrixPicture(p.code, false, size);
      const double x = tl.x + style.codeX, y = tl.y + style.codeY;
      page.DrawInk(picture, size, size, x * k, y * k, (x + style.codeSize) * k, (y + style.codeSize) * k, kInk);
    }
    // blankCells holds print indexes, not slots.
    p.glued = std::find(params.blankCells.begin(), params.blankCells.end(), n) == params.blankCells.end();
    const double jx = random.Around(style.photoJitter), jy = random.Around(style.photoJitter);
    p.photoTl = {tl.x + style.frameX + (style.frameW - style.photoW) / 2 + jx,
                 tl.y + style.frameY + (style.frameH - style.photoH) / 2 + jy};
    p.photoBr = {p.photoTl.x + style.photoW, p.photoTl.y + style.photoH};
    if (!p.glued) {
      p.photo = "blank";
    } else {
      Raster picture;
      if (size_t(n) < params.photoFiles.size() && !params.photoFiles[size_t(n)].empty()) {
        p.photo = params.photoFiles[size_t(n)];
        picture = pastecard::LoadPictureFile(p.photo);
      } else {
        p.photo = "generated";
        picture = pastecard::DrawPortrait(int(std::lround(style.photoW * k)),
                                          int(std::lround(style.photoH * k)), random.Bits());
      }
      page.DrawPicture(picture, p.photoTl.x * k, p.photoTl.y * k, p.photoBr.x * k, p.photoBr.y * k);
    }
    placed.push_back(std::move(p));
  }

  // Dirt over the lower crosses.
  if (params.smudgeMm > 0 && scan.crossCount == 4)
    for (int i = 2; i < 4; ++i) {
      // Dirt goes on after the photos and before the scan, so it is turned and blurred with the
      // page. The truth keeps the undisturbed cross centres.
      const PastePoint c = kCrosses[i].Centre();
      const double r = params.smudgeMm / 2;
      page.Smear((c.x + random.Around(r * 0.3)) * k, (c.y + random.Around(r * 0.3)) * k, r * k,
                 r * 0.75 * k, kSmear, 0.9);
    }

  // The scan.
  const double turn = params.turnDegrees * kPi / 180;
  const ScanTransform t{width / 2.0, height / 2.0, std::cos(turn), std::sin(turn),
                        params.shiftXMm * k, params.shiftYMm * k};
  Raster scanned = Scan(page, t);
  // Noise follows the blur so that it stays sharp, and JPEG comes last so that it compresses the
  // noisy picture.
  pastecard::GaussianBlur(scanned, params.blurSigma);
  pastecard::AddNoise(scanned, params.noiseSigma, random);
  if (params.jpegQuality > 0) {
    scan.jpeg = pastecard::EncodeJpeg(scanned, params.jpegQuality);
    // Decoding the bytes just encoded makes scan.rgb match what a reader of the saved JPEG gets,
    // compression losses included.
    scanned = pastecard::DecodeJpeg(scan.jpeg);
  }
  scan.rgb = std::move(scanned.rgb);

  // Ground truth.
  for (int i = 0; i < 4; ++i) {
    scan.corners[size_t(i)] = t.Forward(g.corners[size_t(i)]);
    // A generic card has no lower crosses; -900 marks a missing point here and in the quads of
    // slots without a cell.
    scan.crosses[size_t(i)] = i < scan.crossCount ? t.Forward(g.crosses[size_t(i)]) : PastePoint{-900, -900};
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    PasteCardCell& cell = scan.cells[size_t(slot)];
    cell.slot = slot;
    cell.empty = !g.isCell[size_t(slot)];
    for (PastePoint& p : cell.quad) p = {-900, -900};
    if (cell.empty) continue;
    for (int c = 0; c < 4; ++c) cell.quad[size_t(c)] = t.Forward(g.cells[size_t(slot)][size_t(c)]);
  }
  for (size_t n = 0; n < placed.size(); ++n) {
    PasteCardCell& cell = scan.cells[size_t(placed[n].slot)];
    cell.printIndex = int(n);
    cell.code = placed[n].code;
    cell.photo = placed[n].photo;
    // An unglued cell keeps its code and the photo name "blank", and its photoQuad is left as
    // constructed.
    if (!placed[n].glued) continue;
    const PastePoint a = placed[n].photoTl, b = placed[n].photoBr;
    const PastePoint corners[4] = {{a.x, a.y}, {a.x, b.y}, {b.x, a.y}, {b.x, b.y}};
    for (int c = 0; c < 4; ++c) cell.photoQuad[size_t(c)] = t.Forward(g.ToPixel(corners[c]));
  }
  return scan;
}

// The extension picks the format, ignoring case, and anything unrecognised is written as BMP.
// Stored JPEG bytes go out unchanged, since encoding again would alter the pixels the truth
// describes; quality 95 applies when there are none. Exceptions become false.
bool SavePasteCardImage(const PasteCardScan& scan, const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  Raster r;
  r.width = scan.width;
  r.height = scan.height;
  r.rgb = scan.rgb;
  auto endsWith = [&](const char* tail) {
    const std::string t(tail);
    return lower.size() >= t.size() && lower.compare(lower.size() - t.size(), t.size(), t) == 0;
  };
  try {
    if (endsWith(".jpg") || endsWith(".jpeg"))
      return pastecard::WriteFileBytes(scan.jpeg.empty() ? pastecard::EncodeJpeg(r, 95) : scan.jpeg, path);
    if (endsWith(".png")) return pastecard::WritePng(r, path);
    return pastecard::WriteBmp24(r, path);
  } catch (const std::exception&) {
    return false;
  }
}

bool SavePasteCardTruth(const PasteCardScan& scan, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Holds the numeric fields; codes and photo names are streamed separately, so their length is
  // not bounded by this buffer.
  char line[512];
  out << "# paste-card scan truth: scan pixels, pixel (i, j) centred on (i, j)\n";
  std::snprintf(line, sizeof line, "sheet\t%d\t%d\t%d\t%d\t%.3f\t%.3f\t%.3f\n", scan.width, scan.height,
                scan.params.dpi, int(scan.params.kind), scan.params.turnDegrees, scan.params.shiftXMm,
                scan.params.shiftYMm);
  out << line << "header\t" << Utf8(scan.headerCode) << "\n";
  for (int i = 0; i < 4; ++i) {
    std::snprintf(line, sizeof line, "corner\t%d\t%.2f\t%.2f\n", i, scan.corners[size_t(i)].x,
                  scan.corners[size_t(i)].y);
    out << line;
  }
  for (int i = 0; i < scan.crossCount; ++i) {
    // Crosses are numbered from 1 in the output, corners from 0.
    std::snprintf(line, sizeof line, "cross\t%d\t%.2f\t%.2f\n", i + 1, scan.crosses[size_t(i)].x,
                  scan.crosses[size_t(i)].y);
    out << line;
  }
  // Rows come in slot order, with the print index as a column. Slots without a cell are listed
  // too, with -900.00 coordinates.
  for (const PasteCardCell& c : scan.cells) {
    std::snprintf(line, sizeof line, "slot\t%d\t%s\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t", c.slot,
                  c.empty ? "empty" : "cell", c.printIndex, c.quad[0].x, c.quad[0].y, c.quad[1].x,
                  c.quad[1].y, c.quad[2].x, c.quad[2].y, c.quad[3].x, c.quad[3].y);
    out << line << (c.empty ? "blank" : c.photo) << "\t" << Utf8(c.code) << "\n";
  }
  return bool(out);
}

std::vector<std::string> ReadCodesFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::string> codes;
  std::string text;
  while (std::getline(in, text)) {
    // Trimming the carriage return lets files with Windows line ends work. Blank lines are not
    // skipped, because the line decides the print index: the third line is index 2.
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    const std::optional<std::string> gbk = platform::Utf8ToGbk(text);
    if (!gbk) throw std::runtime_error("a code in " + path + " has no GBK form");
    codes.push_back(*gbk);
  }
  return codes;
}

}  // namespace testkit
