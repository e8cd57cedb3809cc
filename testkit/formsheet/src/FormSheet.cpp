// FormSheet.cpp - drawing the synthetic collection-form scan.
//
// The page is drawn unturned into a grey buffer (rules as exact rectangle coverage, ring marks
// and fill marks supersampled), then turned about its centre with bilinear sampling.
#include "testkit/FormSheet.h"

#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace testkit {
namespace {

constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;

// The ring-mark picture: 374 x 373 pixels printed 10.1 mm square. Along its middle row the
// runs are white 6, black 23, white 22, black 46, white 22, black 137 (the disc), white 22,
// black 46, white 22, black 23, white 5; so around the centre (187.5, 186.5) of the picture
// the black bands lie at distances below 68.5, from 90.5 to 136.5 and from 158.5 to 181.5.
constexpr double kMarkSizeMm = 10.1;
constexpr double kMarkPictureWidth = 374, kMarkPictureHeight = 373;
constexpr double kMarkPictureCentreX = 187.5, kMarkPictureCentreY = 186.5;

// Form 1 and 2 (two columns of framed cells): top-left corners of the ring-mark pictures on the
// page; margins 10 mm left, 3 mm top and bottom; header marks at (0.8, 4.2) of the header band,
// footer marks 3.2 mm above the footer band (297 - 3 - 11.9).
constexpr double kMarkLeftMm[4] = {10.8, 188.9, 10.8, 188.9};
constexpr double kMarkTopMm[4] = {7.2, 7.2, 278.9, 278.9};

constexpr double kRuleMm = 0.25;
constexpr double kHeaderBandTopMm = 3.0, kHeaderBandHeightMm = 25.7;
constexpr double kCellWidthMm = 94.5, kCellHeightMm = 62.2, kColumnGapMm = 1.0;
constexpr double kLeftMarginMm = 10.0;

bool RingMarkInk(double u, double v) {
  const double d = std::hypot(u - kMarkPictureCentreX, v - kMarkPictureCentreY);
  return d < 68.5 || (d >= 90.5 && d < 136.5) || (d >= 158.5 && d < 181.5);
}

class Page {
 public:
  Page(int width, int height, double pixelsPerMm)
      : width_(width), height_(height), k_(pixelsPerMm), grey_(size_t(width) * height, 1.0f) {}

  // An axis-parallel filled rectangle, with exact area coverage at its edges.
  void Rectangle(double x0Mm, double y0Mm, double x1Mm, double y1Mm) {
    const double x0 = x0Mm * k_, x1 = x1Mm * k_, y0 = y0Mm * k_, y1 = y1Mm * k_;
    const int ix0 = std::max(0, int(std::floor(x0))), ix1 = std::min(width_ - 1, int(std::floor(x1)));
    const int iy0 = std::max(0, int(std::floor(y0))), iy1 = std::min(height_ - 1, int(std::floor(y1)));
    for (int y = iy0; y <= iy1; ++y) {
      const double cy = std::min(y1, y + 1.0) - std::max(y0, double(y));
      for (int x = ix0; x <= ix1; ++x) {
        const double cx = std::min(x1, x + 1.0) - std::max(x0, double(x));
        Darken(x, y, cx * cy);
      }
    }
  }
  void Frame(double x0Mm, double y0Mm, double wMm, double hMm) {
    const double t = kRuleMm;
    Rectangle(x0Mm, y0Mm, x0Mm + wMm, y0Mm + t);
    Rectangle(x0Mm, y0Mm + hMm - t, x0Mm + wMm, y0Mm + hMm);
    Rectangle(x0Mm, y0Mm, x0Mm + t, y0Mm + hMm);
    Rectangle(x0Mm + wMm - t, y0Mm, x0Mm + wMm, y0Mm + hMm);
  }
  // Any shape inside a box, given by its ink test in millimetres, supersampled 4 x 4.
  void Shape(double x0Mm, double y0Mm, double x1Mm, double y1Mm,
             const std::function<bool(double, double)>& ink) {
    constexpr int kSamples = 4;
    const int ix0 = std::max(0, int(std::floor(x0Mm * k_)) - 1);
    const int ix1 = std::min(width_ - 1, int(std::ceil(x1Mm * k_)) + 1);
    const int iy0 = std::max(0, int(std::floor(y0Mm * k_)) - 1);
    const int iy1 = std::min(height_ - 1, int(std::ceil(y1Mm * k_)) + 1);
    for (int y = iy0; y <= iy1; ++y) {
      for (int x = ix0; x <= ix1; ++x) {
        int hits = 0;
        for (int j = 0; j < kSamples; ++j) {
          for (int i = 0; i < kSamples; ++i) {
            const double sx = (x + (i + 0.5) / kSamples) / k_;
            const double sy = (y + (j + 0.5) / kSamples) / k_;
            hits += ink(sx, sy) ? 1 : 0;
          }
        }
        if (hits > 0) Darken(x, y, double(hits) / (kSamples * kSamples));
      }
    }
  }

  // Which 16 x 16 blocks hold ink or touch a block that does: elsewhere every sample is white.
  void MapInk() {
    blocksX_ = (width_ + kBlock - 1) / kBlock;
    blocksY_ = (height_ + kBlock - 1) / kBlock;
    std::vector<uint8_t> ink(size_t(blocksX_) * blocksY_, 0);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (grey_[size_t(y) * width_ + x] < 1.0f) ink[size_t(y / kBlock) * blocksX_ + x / kBlock] = 1;
      }
    }
    near_.assign(ink.size(), 0);
    for (int by = 0; by < blocksY_; ++by) {
      for (int bx = 0; bx < blocksX_; ++bx) {
        if (!ink[size_t(by) * blocksX_ + bx]) continue;
        for (int ny = std::max(0, by - 1); ny <= std::min(blocksY_ - 1, by + 1); ++ny) {
          for (int nx = std::max(0, bx - 1); nx <= std::min(blocksX_ - 1, bx + 1); ++nx) {
            near_[size_t(ny) * blocksX_ + nx] = 1;
          }
        }
      }
    }
  }
  bool InkNear(double px, double py) const {
    if (px < 0 || py < 0) return true;
    const int bx = int(px) / kBlock, by = int(py) / kBlock;
    if (bx >= blocksX_ || by >= blocksY_) return true;
    return near_[size_t(by) * blocksX_ + bx] != 0;
  }

  float At(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return grey_[size_t(y) * width_ + x];
  }
  // Bilinear sample at a continuous position (pixel centres at whole + 0.5).
  float Sample(double px, double py) const {
    const double fx = px - 0.5, fy = py - 0.5;
    const int x = int(std::floor(fx)), y = int(std::floor(fy));
    const double ax = fx - x, ay = fy - y;
    const double top = At(x, y) * (1 - ax) + At(x + 1, y) * ax;
    const double bottom = At(x, y + 1) * (1 - ax) + At(x + 1, y + 1) * ax;
    return float(top * (1 - ay) + bottom * ay);
  }

 private:
  void Darken(int x, int y, double coverage) {
    float& v = grey_[size_t(y) * width_ + x];
    v = float(v * (1.0 - std::clamp(coverage, 0.0, 1.0)));
  }

  static constexpr int kBlock = 16;
  int width_, height_;
  double k_;
  std::vector<float> grey_;  // 1 white, 0 black
  int blocksX_ = 0, blocksY_ = 0;
  std::vector<uint8_t> near_;
};

void DrawTable(Page& page) {
  // The two ruled lines of the header and the framed cells (2 columns x 4 rows) with the
  // vertical line that closes each cell's photo area.
  const double ruleLeft = kLeftMarginMm - 0.5, ruleRight = ruleLeft + 191.6;
  for (double top : {kHeaderBandTopMm + 13.0 + 3.6, kHeaderBandTopMm + 20.9 + 3.6}) {
    page.Rectangle(ruleLeft, top, ruleRight, top + kRuleMm);
  }
  const double cellsTop = kHeaderBandTopMm + kHeaderBandHeightMm;
  for (int column = 0; column < 2; ++column) {
    const double left = kLeftMarginMm + column * (kCellWidthMm + kColumnGapMm);
    for (int row = 0; row < 4; ++row) {
      const double top = cellsTop + row * kCellHeightMm;
      page.Frame(left, top, kCellWidthMm, kCellHeightMm);
      page.Rectangle(left + 29.9, top + 0.3, left + 29.9 + kRuleMm, top + 0.3 + 61.9);
    }
  }
}

}  // namespace

std::array<double, 2> RingMarkCentreMm(int mark) {
  return {kMarkLeftMm[mark] + kMarkSizeMm / 2, kMarkTopMm[mark] + kMarkSizeMm / 2};
}

FormSheet DrawCollectionForm(const FormSheetOptions& options) {
  const double k = options.dpi / kMmPerInch;
  FormSheet sheet;
  sheet.width = int(std::lround(kPageWidthMm * k));
  sheet.height = int(std::lround(kPageHeightMm * k));
  Page page(sheet.width, sheet.height, k);

  if (options.tableRules) DrawTable(page);
  for (int i = 0; i < 4; ++i) {
    if (!options.ringMarks[i]) continue;
    const double left = kMarkLeftMm[i], top = kMarkTopMm[i];
    page.Shape(left, top, left + kMarkSizeMm, top + kMarkSizeMm, [=](double x, double y) {
      return RingMarkInk((x - left) / kMarkSizeMm * kMarkPictureWidth,
                         (y - top) / kMarkSizeMm * kMarkPictureHeight);
    });
  }
  const double radius = options.fillMarkDiameterMm / 2;
  for (const FormFillMark& mark : options.fillMarks) {
    const double cx = mark.xMm, cy = mark.yMm;
    const bool filled = mark.filled;
    page.Shape(cx - radius, cy - radius, cx + radius, cy + radius, [=](double x, double y) {
      const double d = std::hypot(x - cx, y - cy);
      return filled ? d < radius : (d < radius && d >= radius - kRuleMm);
    });
  }

  // Turn about the page centre: a page point P lands at C + R(angle) (P - C).
  const double angle = options.turnDegrees * kPi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  const double centreX = sheet.width / 2.0, centreY = sheet.height / 2.0;
  auto turned = [&](double px, double py) -> std::array<double, 2> {
    const double dx = px - centreX, dy = py - centreY;
    return {centreX + c * dx - s * dy, centreY + s * dx + c * dy};
  };
  for (int i = 0; i < 4; ++i) {
    const std::array<double, 2> mm = RingMarkCentreMm(i);
    const std::array<double, 2> p = turned(mm[0] * k, mm[1] * k);
    sheet.markX[i] = p[0];
    sheet.markY[i] = p[1];
  }
  for (const FormFillMark& mark : options.fillMarks) sheet.fillCentres.push_back(turned(mark.xMm * k, mark.yMm * k));

  sheet.rgb.resize(size_t(sheet.width) * sheet.height * 3);
  page.MapInk();
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      float v;
      if (options.turnDegrees == 0) {
        v = page.At(x, y);
      } else {
        // Back from the turned sheet to the page: P = C + R(-angle) (Q - C).
        const double dx = x + 0.5 - centreX, dy = y + 0.5 - centreY;
        const double px = centreX + c * dx + s * dy, py = centreY - s * dx + c * dy;
        v = page.InkNear(px, py) ? page.Sample(px, py) : 1.0f;
      }
      const uint8_t byte = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
      uint8_t* p = &sheet.rgb[(size_t(y) * sheet.width + x) * 3];
      p[0] = p[1] = p[2] = byte;
    }
  }
  return sheet;
}

bool SaveBmp24(const FormSheet& sheet, const std::string& path) {
  if (sheet.width <= 0 || sheet.height <= 0) return false;
  picturefiles::BmpNewFile file;
  file.width = sheet.width;
  file.height = sheet.height;
  file.bits = 24;
  file.pixelsPerMetre = 11811;  // 300 dpi
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  picturefiles::MakeBmpHeaders(file, fileHeader, info);
  std::vector<uint8_t> row(picturefiles::BmpStride(sheet.width, 24), 0);
  return picturefiles::WriteBmpFile(path, fileHeader, info, {}, [&](int storedRow) {
    const uint8_t* in = &sheet.rgb[size_t(sheet.height - 1 - storedRow) * sheet.width * 3];
    for (int x = 0; x < sheet.width; ++x) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
    return row.data();
  });
}

bool SaveJpeg(const FormSheet& sheet, const std::string& path, int quality) {
  picturefiles::JpegEncoding encoding;
  encoding.quality = quality;
  return picturefiles::WriteJpegFile(
      path, sheet.width, sheet.height, picturefiles::JpegPixels::kRgb,
      [&](int y) { return &sheet.rgb[size_t(y) * sheet.width * 3]; }, encoding);
}

}  // namespace testkit
