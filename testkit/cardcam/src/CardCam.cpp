/*
 * Renders synthetic camera frames and builds the chip block of an identity card. A scene is a
 * closure from glass point to reflectance; RenderFrame walks the sensor, takes each sample through
 * SensorToGlass, asks the scene, scales the answer by Lamp and packs pixel pairs. GlassToSensor
 * inverts that same lens map numerically, so a change to the lens needs no second formula.
 * IdCardPoint and ToCard are likewise inverses and must change together. On the chip side, a BMP
 * from MakeChipPhoto can be handed to MakeChipBlock. Nothing mutable is shared between calls.
 */
#include "testkit/CardCam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "picturefiles/bmp.h"
#include "platform/codepage.h"

namespace testkit {

namespace {

constexpr double kPi = 3.14159265358979323846;
// kWidth must stay even because pixels are packed in pairs, and kWidth * kHeight * 2 must equal
// kCameraFrameBytes (1280 * 1024 * 2 = 2621440).
constexpr int kWidth = 1280, kHeight = 1024;
constexpr double kLensRadius = 800.0;
constexpr double kLampRadius = 820.0;
constexpr double kChartPitch = 120.0, kChartFirstU = 45.5, kChartFirstV = 40.5;

const Reflectance kWhitePaper{0.92, 0.92, 0.92, 0.92};
const Reflectance kBlackPrint{0.08, 0.08, 0.08, 0.08};

// The result is not clamped: it falls to 1 - falloff at 820 pixels from the centre (0.7 for a
// falloff of 0.30) and keeps falling beyond; Byte limits the final value.
double Lamp(double x, double y, double falloff, double cx, double cy) {
  const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (kLampRadius * kLampRadius);
  return 1.0 - falloff * r2;
}

// The mirror flips u after the turn, so the turn is applied in sensor orientation. Example without
// turn: x = 1040, y = 480 gives dx = 0.5, f = 1.01 and ux = 404 pixels, which is 969.6 units, so u
// = 1484.5 - 969.6 = 514.9 when mirrored.
void SensorToGlass(const CameraOptics& o, double x, double y, double& u, double& v) {
  const double dx = (x - o.centreX) / kLensRadius, dy = (y - o.centreY) / kLensRadius;
  const double f = 1.0 + o.k1 * (dx * dx + dy * dy);
  const double ux = dx * f * kLensRadius, uy = dy * f * kLensRadius;
  const double t = o.turnDegrees * kPi / 180.0;
  const double rx = ux * std::cos(t) - uy * std::sin(t);
  const double ry = ux * std::sin(t) + uy * std::cos(t);
  u = o.glassCentreU + (o.mirrored ? -rx : rx) / o.pixelsPerUnit;
  v = o.glassCentreV + ry / o.pixelsPerUnit;
}

// Rounds before clamping; the bounds are long literals because std::clamp needs the type that
// lround returns.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Card-local coordinates (0..856, 0..540) of a glass point.
void ToCard(const IdCardPose& p, double u, double v, double& cu, double& cv) {
  // The negated angle undoes the card's turn about its centre; adding half the card size then
  // moves the origin to its top-left corner.
  const double t = -p.turnDegrees * kPi / 180.0;
  const double du = u - p.centreU, dv = v - p.centreV;
  cu = du * std::cos(t) - dv * std::sin(t) + kIdCardWidthUnits / 2;
  cv = du * std::sin(t) + dv * std::cos(t) + kIdCardHeightUnits / 2;
}

// Half-open on the right and bottom, so boxes sharing an edge never both claim a point.
bool InBox(double u, double v, double u0, double v0, double u1, double v1) {
  return u >= u0 && u < u1 && v >= v0 && v < v1;
}

// Writes exactly 2 * chars bytes, low byte first, so "1" becomes 31 00 in hex. The caller must
// leave that much room from offset.
void PutUcs2(std::vector<uint8_t>& block, size_t offset, size_t chars, const std::string& utf8) {
  std::u16string text = platform::Utf8ToUtf16(utf8).value_or(u"");
  // Pads short text and cuts long text, counting UTF-16 units, so a field cannot spill into the
  // next one.
  text.resize(chars, u' ');
  for (size_t i = 0; i < chars; ++i) {
    block[offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    block[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}


}  // namespace

std::array<double, 2> ChartCorner(int row, int column) {
  return {kChartFirstU + kChartPitch * column, kChartFirstV + kChartPitch * row};
}

std::array<double, 2> GlassToSensor(const CameraOptics& optics, double u, double v) {
  // Newton's method on the lens map, with its Jacobian taken numerically.
  double x = optics.centreX + (u - optics.glassCentreU) * optics.pixelsPerUnit;
  // The start ignores mirroring, turn and distortion. With the default mirrored lens, a point 120
  // units right of the glass centre starts at x = 690 though it is seen near 590; the first step
  // already corrects most of that.
  double y = optics.centreY + (v - optics.glassCentreV) * optics.pixelsPerUnit;
  for (int i = 0; i < 20; ++i) {
    double gu, gv, ux, vx, uy, vy;
    SensorToGlass(optics, x, y, gu, gv);
    SensorToGlass(optics, x + 1e-3, y, ux, vx);
    SensorToGlass(optics, x, y + 1e-3, uy, vy);
    // One-sided differences over a thousandth of a pixel give the 2 x 2 Jacobian; the step below
    // multiplies the remaining glass error by its inverse. The loop runs a fixed 20 rounds with no
    // convergence test.
    const double a = (ux - gu) / 1e-3, b = (uy - gu) / 1e-3, c = (vx - gv) / 1e-3, d = (vy - gv) / 1e-3;
    const double det = a * d - b * c;
    const double eu = u - gu, ev = v - gv;
    x += (d * eu - b * ev) / det;
    y += (-c * eu + a * ev) / det;
  }
  return {x, y};
}

GlassScene ChartScene(int columns, int rows) {
  // Each column beyond 25 adds one pitch, so 26 columns make the chart 3089 units wide; fewer
  // columns shrink it.
  const double width = kChartWidthUnits + kChartPitch * (columns - 25);
  const double height = kChartHeightUnits + kChartPitch * (rows - 19);
  return [width, height](double u, double v) {
    if (u < 0 || v < 0 || u >= width || v >= height) return kWhitePaper;
    // floor, not a plain cast, keeps the cut outer squares apart from their neighbours: u = 0
    // gives -0.38 and p = -1, where truncation would give 0. Comparing the remainder with 0 also
    // suits negative sums: at (0, 0) p + q = -2, black.
    const int p = static_cast<int>(std::floor((u - kChartFirstU) / kChartPitch));
    const int q = static_cast<int>(std::floor((v - kChartFirstV) / kChartPitch));
    return ((p + q) % 2 == 0) ? kBlackPrint : kWhitePaper;
  };
}

GlassScene WhiteCardScene() {
  return [](double, double) { return kWhitePaper; };
}

Reflectance IdCardPaper() { return {0.88, 0.86, 0.90, 0.88}; }
Reflectance LidSurface() { return {0.12, 0.10, 0.12, 0.14}; }

// The pose is captured by value, so the scene stays valid after the caller's pose is gone.
GlassScene IdCardScene(const IdCardPose& pose) {
  return [pose](double u, double v) {
    double cu, cv;
    ToCard(pose, u, v, cu, cv);
    if (!InBox(cu, cv, 0, 0, kIdCardWidthUnits, kIdCardHeightUnits)) return LidSurface();
    // The photo on the right, lines of print on the left; nothing within 40 units of an edge.
    if (InBox(cu, cv, 560, 70, 800, 370)) return Reflectance{0.45, 0.35, 0.45, 0.60};
    // Five lines start at cv = 70, 130, 190, 250 and 310, each 26 units high; their right ends
    // cycle through 480, 430 and 380.
    for (int line = 0; line < 5; ++line) {
      const double top = 70 + line * 60;
      if (InBox(cu, cv, 60, top, 60 + 420 - 50 * (line % 3), top + 26)) return kBlackPrint;
    }
    if (InBox(cu, cv, 200, 440, 780, 470)) return kBlackPrint;  // the number line
    return IdCardPaper();
  };
}

// Offsets are taken from the card's centre because the card turns about it. With the default pose,
// (0, 0) lands at (1056.5, 849.5).
std::array<double, 2> IdCardPoint(const IdCardPose& pose, double cu, double cv) {
  const double t = pose.turnDegrees * kPi / 180.0;
  const double du = cu - kIdCardWidthUnits / 2, dv = cv - kIdCardHeightUnits / 2;
  return {pose.centreU + du * std::cos(t) - dv * std::sin(t),
          pose.centreV + du * std::sin(t) + dv * std::cos(t)};
}

std::array<std::array<double, 2>, 4> IdCardCorners(const IdCardPose& pose) {
  // Corners follow the card's own frame, so the first one stays the card's top-left however it is
  // turned.
  return {IdCardPoint(pose, 0, 0), IdCardPoint(pose, kIdCardWidthUnits, 0),
          IdCardPoint(pose, kIdCardWidthUnits, kIdCardHeightUnits),
          IdCardPoint(pose, 0, kIdCardHeightUnits)};
}

std::vector<uint8_t> RenderFrame(const GlassScene& scene, CameraLight light,
                                 const CameraOptics& optics, const CameraLighting& lighting) {
  std::vector<uint8_t> frame(kCameraFrameBytes);
  // Integer coordinates are pixel centres, so these offsets put the four samples at the middles of
  // the pixel's quarters.
  const double offsets[2] = {-0.25, 0.25};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += 2) {
      double bgr[2][3] = {}, luma[2] = {};
      for (int k = 0; k < 2; ++k) {
        Reflectance sum;
        for (double oy : offsets)
          for (double ox : offsets) {
            double u, v;
            SensorToGlass(optics, x + k + ox, y + oy, u, v);
            const Reflectance r = scene(u, v);
            sum.ir += r.ir / 4, sum.b += r.b / 4, sum.g += r.g / 4, sum.r += r.r / 4;
          }
        if (light == CameraLight::kInfrared) {
          luma[k] = lighting.level * sum.ir *
                    Lamp(x + k, y, lighting.irFalloff, lighting.irCentreX, lighting.irCentreY);
        } else {
          const double lamp = lighting.level * Lamp(x + k, y, lighting.whFalloff,
                                                    lighting.whCentreX, lighting.whCentreY);
          bgr[k][0] = lamp * sum.b * lighting.tintB;
          bgr[k][1] = lamp * sum.g * lighting.tintG;
          bgr[k][2] = lamp * sum.r * lighting.tintR;
          luma[k] = 0.299 * bgr[k][2] + 0.587 * bgr[k][1] + 0.114 * bgr[k][0];
        }
      }
      // Infrared keeps this neutral chroma, since bgr is filled for white light only.
      double cb = 128, cr = 128;
      if (light == CameraLight::kWhite) {
        // The divisors are 2 * (1 - 0.114) and 2 * (1 - 0.299), matching the luma weights. White
        // paper (0.92) at the lamp centre gives B 207, G 230, R 216.2, hence luma 223, Cb 119 and
        // Cr 123.
        cb = 128 + ((bgr[0][0] - luma[0]) + (bgr[1][0] - luma[1])) / 2 / 1.772;
        cr = 128 + ((bgr[0][2] - luma[0]) + (bgr[1][2] - luma[1])) / 2 / 1.402;
      }
      // Two bytes a pixel, and x is even, so each pair owns one aligned group of four: x = 2, y =
      // 1 starts at byte 2564.
      uint8_t* group = frame.data() + (static_cast<size_t>(y) * kWidth + x) * 2;
      group[0] = Byte(cb);
      group[1] = Byte(luma[0]);
      group[2] = Byte(cr);
      group[3] = Byte(luma[1]);
    }
  }
  return frame;
}

// At 28 x 32 the file takes 54 header bytes, 64 of palette and 896 of pixels, 1014 in all. Rows
// are padded to 4 bytes, so a width of 29 costs 32 bytes a row and no longer fits at that height.
std::vector<uint8_t> MakeChipPhoto(int width, int height) {
  const size_t stride = picturefiles::BmpStride(width, 8);
  std::vector<uint8_t> pixels(stride * height, 0);
  // A light background with a darker head-and-shoulders shape (rows bottom first).
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width * 0.28), dy = (y - height * 0.6) / (height * 0.25);
      const bool head = dx * dx + dy * dy < 1.0;
      const bool shoulders = y < height * 0.3 && std::abs(x - width / 2.0) < width * 0.45;
      // These are palette indices and must stay below 16. The head wins where the shapes overlap;
      // the greys come out as 153, 68 and 238.
      pixels[static_cast<size_t>(y) * stride + x] = head ? 9 : shoulders ? 4 : 14;
    }
  }
  // Sixteen grey levels, counted in the header.
  picturefiles::BmpNewFile layout;
  layout.width = width;
  layout.height = height;
  layout.bits = 8;
  layout.paletteEntries = 16;
  layout.sizeImage = false;
  layout.coloursCounted = true;
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  picturefiles::MakeBmpHeaders(layout, fileHeader, info);
  std::vector<BmpPaletteEntry> palette(16);
  for (int i = 0; i < 16; ++i) {
    // A step of 17 spreads the 16 entries evenly from 0 to 255.
    const uint8_t level = static_cast<uint8_t>(i * 17);
    palette[static_cast<size_t>(i)] = BmpPaletteEntry{level, level, level, 0};
  }
  std::vector<uint8_t> bmp;
  const auto row = [&](int r) { return pixels.data() + static_cast<size_t>(r) * stride; };
  if (!picturefiles::EncodeBmp(fileHeader, info, palette, row, bmp))
    throw std::invalid_argument("chip photo size");
  return bmp;
}

std::vector<uint8_t> MakeChipBlock(const ChipPerson& person, const std::vector<uint8_t>& photo) {
  // This check keeps the copy below inside the block: 270 + 1024 = 1294 of 1295 bytes.
  if (photo.size() > 1024) throw std::invalid_argument("chip photo over 1024 bytes");
  std::vector<uint8_t> block(1295, 0);
  // The text fields adjoin: each offset is the previous one plus twice its character count (14 + 2
  // * 15 = 44), ending at 234. Changing one width moves all later offsets.
  PutUcs2(block, 14, 15, person.name);
  PutUcs2(block, 44, 1, person.sexCode);
  PutUcs2(block, 46, 2, person.nationCode);
  PutUcs2(block, 50, 8, person.birth);
  PutUcs2(block, 66, 35, person.address);
  PutUcs2(block, 136, 18, person.number);
  PutUcs2(block, 172, 15, person.authority);
  PutUcs2(block, 202, 8, person.validFrom);
  PutUcs2(block, 218, 8, person.validTo);
  // Bytes 0 to 13, 234 to 269 and whatever follows the photo stay zero.
  std::memcpy(block.data() + 270, photo.data(), photo.size());
  return block;
}

}  // namespace testkit
