// CardCam.h - what the document camera sees: synthetic objects laid on its glass, rendered
// through a known lens and uneven lamps into the camera's frame format, and the chip block of
// an identity card, for tests and demonstrations of the scanner SDK.
//
// Index
//   Glass units           0.1 mm; the calibration chart covers [0, 2969] x [0, 2239]
//   GlassScene            the reflectance (infrared, blue, green, red) at a glass point
//   ChartScene            the calibration chart: 25 x 19 inner corners at a 120-unit pitch,
//                         the first at (45.5, 40.5), the outer squares cut 45.5 / 40.5 units
//                         beyond the outermost corners, white around it
//   WhiteCardScene        a plain white card over the whole glass
//   IdCardScene           an identity card (85.6 x 54 mm, light with dark print) on the dark lid
//   CameraOptics          the lens: sensor pixel -> glass point
//   CameraLighting        the lamps: brightness over the sensor, and the white lamp's tint
//   RenderFrame           a 1280 x 1024 frame in the camera's byte order (Cb, Y0, Cr, Y1)
//   ChipPerson / MakeChipBlock / MakeChipPhoto   the 1,295-byte chip block of a person
//
// Notes
//  1. The lens maps a sensor pixel centre (x, y) to the glass: d = ((x, y) - centre) / 800,
//     undistorted by d (1 + k1 |d|^2), turned by `turnDegrees`, divided by `pixelsPerUnit`.
//  2. Then it is mirrored left to right when `mirrored` (the camera looks at the glass from below,
//     so it sees what lies on it mirrored) and moved to `glassCentre`.
//  3. With the defaults the chart's middle corner (column 12, row 9) is seen near sensor
//     (640, 480) at 50 pixels per corner pitch, and chart column c in sensor column order 24 - c.
//  4. Each lamp's brightness is 1 - falloff (r / 820)^2, r the distance from its centre in sensor
//     pixels.
//  5. Infrared frames carry the infrared reflectance as luma (chroma 128); white frames the colour
//     reflectance times the tint, as luma and chroma (BT.601 full range), chroma averaged a pair.
//  6. A frame is rendered with 2 x 2 samples a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

struct Reflectance {
  double ir = 0, b = 0, g = 0, r = 0;  // 0..1
};

using GlassScene = std::function<Reflectance(double u, double v)>;

constexpr double kChartWidthUnits = 2969.0;
constexpr double kChartHeightUnits = 2239.0;

// columns x rows inner corners; more than 25 columns or 19 rows extend the chart to the right
// and downwards (the first corner stays at (45.5, 40.5)).
GlassScene ChartScene(int columns = 25, int rows = 19);
// The glass point of chart corner (row, column).
std::array<double, 2> ChartCorner(int row, int column);
GlassScene WhiteCardScene();

// The identity card's pose: its centre on the glass and its turn (degrees, clockwise on the
// sensor). Corners are given in glass units, top-left, top-right, bottom-right, bottom-left.
struct IdCardPose {
  double centreU = 1484.5, centreV = 1119.5;
  double turnDegrees = 0.0;
};
constexpr double kIdCardWidthUnits = 856.0;
constexpr double kIdCardHeightUnits = 540.0;
GlassScene IdCardScene(const IdCardPose& pose);
std::array<std::array<double, 2>, 4> IdCardCorners(const IdCardPose& pose);
// The glass point of card-local point (cu, cv), in units from the card's top-left corner.
std::array<double, 2> IdCardPoint(const IdCardPose& pose, double cu, double cv);
// The reflectance of the card's paper and of the lid around it.
Reflectance IdCardPaper();
Reflectance LidSurface();

struct CameraOptics {
  double centreX = 640.0, centreY = 480.0;
  double k1 = 0.04;
  double turnDegrees = 0.3;
  double pixelsPerUnit = 50.0 / 120.0;
  double glassCentreU = 1484.5, glassCentreV = 1119.5;
  bool mirrored = true;
};

struct CameraLighting {
  double irFalloff = 0.30, irCentreX = 600, irCentreY = 500;
  double whFalloff = 0.25, whCentreX = 700, whCentreY = 450;
  double level = 250.0;                  // brightness of a reflectance of 1 at the lamp centre
  double tintB = 0.90, tintG = 1.0, tintR = 0.94;
};

enum class CameraLight { kInfrared, kWhite };

// Where the lens shows a glass point: the sensor position whose pixel sees it.
std::array<double, 2> GlassToSensor(const CameraOptics& optics, double u, double v);

constexpr size_t kCameraFrameBytes = 2621440;
std::vector<uint8_t> RenderFrame(const GlassScene& scene, CameraLight light,
                                 const CameraOptics& optics = {},
                                 const CameraLighting& lighting = {});

// A chip block's person; texts are UTF-8 and are padded with spaces to their field widths.
struct ChipPerson {
  std::string name = "张三";
  std::string sexCode = "1";
  std::string nationCode = "01";
  std::string birth = "19900101";
  std::string address = "北京市东城区景山前街4号";
  std::string number = "11010119900101123X";
  std::string authority = "北京市公安局东城分局";
  std::string validFrom = "20100101";
  std::string validTo = "20300101";
};

// A grey photo as a plain 8-bit BMP of 16 grey levels (palette of 16 entries) that fits the
// block's 1,024 photo bytes: width x height at most 28 x 32.
std::vector<uint8_t> MakeChipPhoto(int width = 28, int height = 32);
// The 1,295-byte block; throws std::invalid_argument for a photo over 1,024 bytes.
std::vector<uint8_t> MakeChipBlock(const ChipPerson& person, const std::vector<uint8_t>& photo);

}  // namespace testkit
