// fitting.dll as photoentry uses it: loaded by its Windows name through the module layer, its
// entries bound by name with photoentry's signatures, run on synthetic scans of collection forms.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "fitting/fitting.h"
#include "platform/module.h"
#include "testkit/FormSheet.h"

namespace {

using FindLocationFn = void (*)(const char*, double*, double*, int*);
using CalibrateSymbolFn = void (*)(const char*, double*, double*, int*, int);
using MakeLocFn = double (*)(const double*, const double*, const double*, const double*, double*,
                             double*, int);
using GetValueXYFn = void (*)(const char*, const double*, const double*, double*, double*, int,
                              int, int*, int);
using GetValueFn = void (*)(const char*, int, int, double*, double*, int*, int);

// Found centres are one-based means of pixel indices: half a pixel beyond the true centre.
constexpr double kOneBased = 0.5;

// The module is loaded once for the whole suite, while the entries are bound and a new folder is
// made for each test. The tests call the library only through these function pointers, as its real
// caller does.
class FittingLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* libDir = std::getenv("SUITE_LIB_DIR");
    // A failed ASSERT leaves this function with module_ still null. SetUp checks for that, so each
    // test then fails there instead of calling through a null module.
    ASSERT_NE(libDir, nullptr);
    module_ = platform::LoadModule(libDir, "fitting.dll");
    ASSERT_NE(module_, nullptr);
  }
  static void TearDownTestSuite() {
    platform::FreeModule(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    // The lookup goes by name alone and cannot check types, so the alias must match the exported
    // function's parameters exactly; a mismatch would show only when the entry is called.
    findLocation_ = platform::GetProcAs<FindLocationFn>(module_, "FindLocation");
    calibrateSymbol_ = platform::GetProcAs<CalibrateSymbolFn>(module_, "CalibrateSymbol");
    makeLoc_ = platform::GetProcAs<MakeLocFn>(module_, "MakeLoc");
    getValueXY_ = platform::GetProcAs<GetValueXYFn>(module_, "GetValueXY");
    getValue_ = platform::GetProcAs<GetValueFn>(module_, "GetValue");
    ASSERT_TRUE(findLocation_ && calibrateSymbol_ && makeLoc_ && getValueXY_ && getValue_);
    // fitData is only required to be present; it is not called here.
    ASSERT_NE(platform::GetProc(module_, "fitData"), nullptr);
    char pattern[] = "/tmp/fitting-sheet-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The variable belongs to the whole process. Left set, it would point later tests at the
    // folder removed on the next line.
    unsetenv("SUITE_HOME");
    std::filesystem::remove_all(folder_);
  }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  // The ending of the name chooses the format here just as it chooses the reader in the library,
  // so the two must stay in step. EXPECT is used because an ASSERT cannot leave a function that
  // returns a value.
  std::string SaveSheet(const testkit::FormSheet& sheet, const std::string& name) {
    const std::string path = File(name);
    const bool jpeg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
    EXPECT_TRUE(jpeg ? testkit::SaveJpeg(sheet, path) : testkit::SaveBmp24(sheet, path));
    return path;
  }

  static inline platform::Module* module_ = nullptr;
  FindLocationFn findLocation_ = nullptr;
  CalibrateSymbolFn calibrateSymbol_ = nullptr;
  MakeLocFn makeLoc_ = nullptr;
  GetValueXYFn getValueXY_ = nullptr;
  GetValueFn getValue_ = nullptr;
  std::string folder_;
};

TEST_F(FittingLibrary, FindsTheFourRingMarksOfTurnedSheets) {
  struct Case {
    double turn;
    const char* file;
  };
  // The turns cover both directions, and both file formats take part, so the JPEG cases also show
  // that lossy edges leave the centres within a pixel.
  const Case cases[] = {{0.0, "straight.bmp"}, {0.6, "slight.jpg"}, {-1.3, "back.bmp"},
                        {2.0, "turned.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testkit::FormSheetOptions options;
    options.turnDegrees = c.turn;
    const testkit::FormSheet sheet = testkit::DrawCollectionForm(options);
    const std::string path = SaveSheet(sheet, c.file);
    double x[4] = {}, y[4] = {};
    int status[4] = {};
    findLocation_(path.c_str(), x, y, status);
    // A sum of 4 means four marks found. Status 2 is given only when a single mark is missing, and
    // that makes the sum 5.
    EXPECT_EQ(std::accumulate(status, status + 4, 0), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(x[i], sheet.markX[i] + kOneBased, 1.0) << "mark " << i;
      EXPECT_NEAR(y[i], sheet.markY[i] + kOneBased, 1.0) << "mark " << i;
    }
    // With a count of 0 the point arrays are not needed and may be null; the call then just
    // returns the angle of the frame in degrees.
    const double angle = makeLoc_(x, y, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_NEAR(angle, c.turn, 0.05);
  }
}

TEST_F(FittingLibrary, CompletesOneErasedMark) {
  // The step of 3 tries marks 0 and 3, two opposite corners. Each is rebuilt from its two
  // neighbours and the other corner.
  for (int erased = 0; erased < 4; erased += 3) {
    SCOPED_TRACE(erased);
    testkit::FormSheetOptions options;
    options.turnDegrees = 1.2;
    options.ringMarks[erased] = false;
    const testkit::FormSheet sheet = testkit::DrawCollectionForm(options);
    const std::string path = SaveSheet(sheet, "erased.jpg");
    double x[4] = {}, y[4] = {};
    int status[4] = {};
    findLocation_(path.c_str(), x, y, status);
    EXPECT_EQ(status[erased], 2);
    // Three marks found with status 1 and one completed with status 2 add up to 5.
    EXPECT_EQ(std::accumulate(status, status + 4, 0), 5);
    // The tolerance is twice that of a found mark, because the completed corner combines the
    // errors of three measured centres.
    EXPECT_NEAR(x[erased], sheet.markX[erased] + kOneBased, 2.0);
    EXPECT_NEAR(y[erased], sheet.markY[erased] + kOneBased, 2.0);
  }
  // Two marks missing: both stay -1 with the positions passed in.
  testkit::FormSheetOptions options;
  options.ringMarks = {true, false, false, true};
  options.tableRules = false;
  const std::string path = SaveSheet(testkit::DrawCollectionForm(options), "two.bmp");
  // Eight different start values make it visible when a position is overwritten or swapped with
  // another.
  double x[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8};
  int status[4] = {};
  findLocation_(path.c_str(), x, y, status);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[1], -1);
  EXPECT_EQ(status[2], -1);
  EXPECT_EQ(status[3], 1);
  EXPECT_EQ(x[1], 2);
  EXPECT_EQ(y[2], 7);
}

TEST_F(FittingLibrary, ReadsFillMarksInTheFrameOfATurnedSheet) {
  testkit::FormSheetOptions options;
  options.fillMarks = {{60, 60, true}, {72, 60, false}, {84, 60, true},
                       {150, 122, false}, {162, 122, true}};
  const std::vector<int> expected = {1, 0, 1, 0, 1};
  const int count = static_cast<int>(options.fillMarks.size());

  // The template: marks and frame coordinates of the fill points on the straight sheet.
  const testkit::FormSheet straight = testkit::DrawCollectionForm(options);
  const std::string templatePath = SaveSheet(straight, "template.bmp");
  double tx[4] = {}, ty[4] = {};
  int status[4] = {};
  findLocation_(templatePath.c_str(), tx, ty, status);
  ASSERT_EQ(std::accumulate(status, status + 4, 0), 4);
  std::vector<double> px, py, u(count), v(count);
  for (const auto& c : straight.fillCentres) {
    // The true centres go in without the half-pixel shift of the ring marks, so the frame
    // coordinates start about half a pixel short. The refinement in GetValueXY makes up for such
    // small differences.
    px.push_back(c[0]);
    py.push_back(c[1]);
  }
  EXPECT_NEAR(makeLoc_(tx, ty, px.data(), py.data(), u.data(), v.data(), count), 0, 0.05);

  // The scan: turned, its marks found, the fill marks read at the template's frame positions.
  options.turnDegrees = 1.7;
  const testkit::FormSheet turned = testkit::DrawCollectionForm(options);
  const std::string path = SaveSheet(turned, "scan.jpg");
  double x[4] = {}, y[4] = {};
  findLocation_(path.c_str(), x, y, status);
  ASSERT_EQ(std::accumulate(status, status + 4, 0), 4);
  // -1 is neither blank nor filled, so an entry the library does not write cannot pass the
  // comparison.
  std::vector<int> result(count, -1);
  // u and v serve both ways: they go in as coordinates in the template's frame and come back as
  // refined positions in the scan. The template values are lost after this call.
  getValueXY_(path.c_str(), x, y, u.data(), v.data(), 70, 128, result.data(), count);
  EXPECT_EQ(result, expected);
  for (int i = 0; i < count; ++i) {
    // Refined fill positions are zero-based, half a pixel before the true centre, whereas ring
    // marks are one-based and lie half a pixel beyond it. That is why the shift is subtracted here
    // and added for the marks.
    EXPECT_NEAR(u[i], turned.fillCentres[i][0] - kOneBased, 1.5) << i;
    EXPECT_NEAR(v[i], turned.fillCentres[i][1] - kOneBased, 1.5) << i;
  }

  // GetValue at picture positions reads the same marks.
  std::vector<double> gx, gy;
  for (const auto& c : turned.fillCentres) {
    // The positions are put off by 4 and -3 pixels on purpose. With diameter 70 the search square
    // reaches 35 pixels to each side, so the refinement can still find the mark.
    gx.push_back(c[0] + 4);
    gy.push_back(c[1] - 3);
  }
  std::vector<int> direct(count, -1);
  getValue_(path.c_str(), 70, 128, gx.data(), gy.data(), direct.data(), count);
  EXPECT_EQ(direct, expected);
}

TEST_F(FittingLibrary, FrameCoordinates) {
  struct Case {
    const char* what;
    double cx[4], cy[4];
    double px, py;
    double u, v, angle;
  };
  // u and v are measured from mark 0 as projections onto the two unit axes, even when these are
  // not at right angles. In the last case the point lies (100, -10) from mark 0, exactly along the
  // top axis, so u is sqrt(10100); v is still -10, its part along the upright left axis. The angle
  // is that of the top axis, atan(10 / 100) = 5.71 degrees, positive when the right marks are
  // lower.
  const Case cases[] = {
      {"upright frame", {0, 100, 0, 100}, {0, 0, 200, 200}, 50, 100, 50, 100, 0},
      {"right marks 10 lower", {0, 100, 0, 100}, {0, 10, 200, 210}, 0, 0, 0, 0,
       5.710593137499643},
      {"point behind mark 0", {10, 110, 10, 110}, {20, 20, 220, 220}, 0, 0, -10, -20, 0},
      {"top edge rising", {0, 100, 0, 100}, {10, 0, 210, 200}, 100, 0, std::sqrt(10100.0), -10,
       -5.710593137499643},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double u = -1, v = -1;
    // The single numbers are passed by address as arrays of length 1, matching the count.
    const double angle = makeLoc_(c.cx, c.cy, &c.px, &c.py, &u, &v, 1);
    EXPECT_NEAR(angle, c.angle, 1e-12);
    EXPECT_NEAR(u, c.u, 1e-9);
    EXPECT_NEAR(v, c.v, 1e-9);
  }
}

TEST_F(FittingLibrary, DegenerateFrameIsAFailure) {
  const double same[4] = {50, 50, 50, 50};
  // Here the top and bottom edges have length 0 while the side edges are 200 long, so one missing
  // axis is enough to make the frame invalid.
  const double flatX[4] = {0, 0, 0, 0}, flatY[4] = {0, 0, 200, 200};  // no width
  const double px = 10, py = 10;
  double u = 7, v = 7;
  EXPECT_EQ(makeLoc_(same, same, &px, &py, &u, &v, 1), FITTING_MAKELOC_FAILED);
  // A failed call still writes the outputs: both coordinates become 0 and do not keep the 7 they
  // had.
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(makeLoc_(flatX, flatY, &px, &py, &u, &v, 1), FITTING_MAKELOC_FAILED);
  // One NaN makes the mean of the top and bottom edges NaN, so the length of that axis is not
  // finite and the frame is refused.
  const double nanX[4] = {0, NAN, 0, 100}, y[4] = {0, 0, 200, 200};
  EXPECT_EQ(makeLoc_(nanX, y, nullptr, nullptr, nullptr, nullptr, 0), FITTING_MAKELOC_FAILED);

  // Fill marks in a degenerate frame read as blank and keep their coordinates.
  testkit::FormSheet white;
  white.width = 64;
  white.height = 64;
  white.rgb.assign(64 * 64 * 3, 0);  // black: would read as filled
  const std::string path = SaveSheet(white, "black.bmp");
  u = 3;
  v = 4;
  int result = -1;
  // The picture is black, so 0 shows that the frame was turned down before any pixel could decide.
  // Unlike MakeLoc, this entry leaves u and v as they came in.
  getValueXY_(path.c_str(), same, same, &u, &v, 10, 128, &result, 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(u, 3);
  EXPECT_EQ(v, 4);
}

TEST_F(FittingLibrary, FillMarkStartsAtTheFramePosition) {
  testkit::FormSheet white;
  white.width = 200;
  white.height = 300;
  white.rgb.assign(200 * 300 * 3, 255);
  const std::string path = SaveSheet(white, "white.bmp");
  // This frame starts at the picture's origin with axes along its sides, so frame coordinates
  // equal picture coordinates and (50, 100) must come back exactly. An all-white area gives the
  // refinement nothing to move towards.
  const double cx[4] = {0, 100, 0, 100}, cy[4] = {0, 0, 200, 200};
  double u = 50, v = 100;
  int result = -1;
  getValueXY_(path.c_str(), cx, cy, &u, &v, 70, 128, &result, 1);
  EXPECT_EQ(u, 50);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(result, 0);
}

TEST_F(FittingLibrary, CalibrationRefinesMarksAndWritesTheMarkFile) {
  // The mark file is written below SUITE_HOME, so it must be set before the calibration call for
  // the file to land in this test's folder.
  setenv("SUITE_HOME", folder_.c_str(), 1);
  testkit::FormSheetOptions options;
  options.tableRules = false;
  const testkit::FormSheet sheet = testkit::DrawCollectionForm(options);
  const std::string path = SaveSheet(sheet, "src.bmp");
  double fx[4] = {}, fy[4] = {};
  int status[4] = {};
  // The centres from the full search serve as the reference. Calibration has to reach the same
  // values from its own smaller windows.
  findLocation_(path.c_str(), fx, fy, status);
  ASSERT_EQ(std::accumulate(status, status + 4, 0), 4);

  double x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    // The start is moved by 17.3 and -11.8 pixels to imitate a rough click; a window 200 pixels
    // wide still reaches about 100 pixels to each side of it.
    x[i] = sheet.markX[i] + 17.3;
    y[i] = sheet.markY[i] - 11.8;
  }
  int found[4] = {};
  calibrateSymbol_(path.c_str(), x, y, found, 200);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(found[i], 1) << i;
    EXPECT_NEAR(x[i], fx[i], 1e-3) << i;
    EXPECT_NEAR(y[i], fy[i], 1e-3) << i;
  }
  std::ifstream in(folder_ + "/CirLoc_.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The file is nothing but eight doubles of 8 bytes: the four x values first, then the four y
  // values.
  ASSERT_EQ(bytes.size(), 64u);
  double stored[8];
  std::memcpy(stored, bytes.data(), 64);
  for (int i = 0; i < 4; ++i) {
    // Exact equality is intended: the file must hold the very values returned to the caller, not
    // rounded ones.
    EXPECT_EQ(stored[i], x[i]);
    EXPECT_EQ(stored[4 + i], y[i]);
  }
}

TEST_F(FittingLibrary, CalibrationWindowBeyondTheLeftBorder) {
  // A ring mark centred 50 pixels from the left border: the 200-pixel window starts at column
  // -50 and repeats column 0 there; the refined centre is still in picture pixels.
  testkit::FormSheet sheet;
  sheet.width = 400;
  sheet.height = 300;
  sheet.rgb.assign(400 * 300 * 3, 255);
  for (int yy = 0; yy < 300; ++yy) {
    for (int xx = 0; xx < 400; ++xx) {
      const int d2 = (xx - 50) * (xx - 50) + (yy - 150) * (yy - 150);
      // A disc and two rings with white gaps between them make the three concentric parts of a
      // mark. The outer radius of 44 keeps it inside the picture, from column 6 to column 94.
      if (d2 <= 14 * 14 || (d2 >= 22 * 22 && d2 <= 32 * 32) || (d2 >= 38 * 38 && d2 <= 44 * 44)) {
        std::memset(&sheet.rgb[(size_t(yy) * 400 + xx) * 3], 0, 3);
      }
    }
  }
  setenv("SUITE_HOME", folder_.c_str(), 1);
  const std::string path = SaveSheet(sheet, "border.bmp");
  // Only the first position has a mark. The other three share a blank window from column 200 on,
  // which the rings do not reach, so they must report -1 and keep their positions.
  double x[4] = {50, 300, 300, 300}, y[4] = {150, 150, 150, 150};
  int found[4] = {};
  calibrateSymbol_(path.c_str(), x, y, found, 200);
  EXPECT_EQ(found[0], 1);
  // The mark is drawn round pixel (50, 150), and found centres are one-based, hence 51 and 151. If
  // the window's start of -50 were not added back, x would come out 50 too large.
  EXPECT_FLOAT_EQ(x[0], 51);
  EXPECT_FLOAT_EQ(y[0], 151);
  EXPECT_EQ(found[1], -1);
  EXPECT_EQ(x[1], 300);
}

TEST_F(FittingLibrary, UnreadablePicturesFailCleanly) {
  testkit::FormSheet small;
  small.width = 64;
  small.height = 48;
  small.rgb.assign(64 * 48 * 3, 255);
  const std::string good = SaveSheet(small, "small.bmp");
  const std::string jpeg = SaveSheet(small, "small.jpg");
  std::ifstream in(jpeg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The frame marker is searched for, not assumed at a fixed offset, because the length of the
  // tables before it can vary. The precision byte follows four bytes after its start.
  const size_t sof = bytes.find("\xFF\xC0", 0, 2);
  ASSERT_NE(sof, std::string::npos);
  bytes[sof + 4] = 3;  // 3-bit samples: a fatal error inside libjpeg
  const std::string damaged = File("damaged.jpg");
  std::ofstream(damaged, std::ios::binary) << bytes;
  std::ifstream bmpIn(good, std::ios::binary);
  std::string bmp((std::istreambuf_iterator<char>(bmpIn)), {});
  const int32_t wide = 40000;
  std::memcpy(&bmp[18], &wide, 4);
  const std::string oversized = File("oversized.bmp");
  std::ofstream(oversized, std::ios::binary) << bmp;

  // Named pipes called like sheets: refused at once, no read waits for a writer.
  ASSERT_EQ(mkfifo(File("m_fifo.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(File("m_fifo.bmp").c_str(), 0600), 0);

  for (const std::string& path : {damaged, oversized, File("missing.jpg"), File("m_fifo.jpg"),
                                  File("m_fifo.bmp")}) {
    SCOPED_TRACE(path);
    double x[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8};
    // 9 is no valid status, so each entry must have been written as -1 even though the picture
    // could not be read.
    int status[4] = {9, 9, 9, 9};
    findLocation_(path.c_str(), x, y, status);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(status[i], -1);
      EXPECT_EQ(x[i], i + 1);
      EXPECT_EQ(y[i], i + 5);
    }
    int found[4] = {9, 9, 9, 9};
    calibrateSymbol_(path.c_str(), x, y, found, 200);
    EXPECT_EQ(found[0], -1);
    double u = 10, v = 10;
    int result = 9;
    const double cx[4] = {0, 100, 0, 100}, cy[4] = {0, 0, 200, 200};
    // With a threshold of 255 any readable area would count as filled, so a result of 0 shows that
    // the failed read is reported as blank and not left at 9.
    getValueXY_(path.c_str(), cx, cy, &u, &v, 20, 255, &result, 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(u, 10);
  }
  // A picture too small to hold corner regions finds no mark.
  testkit::FormSheet tiny;
  tiny.width = 4;
  tiny.height = 4;
  tiny.rgb.assign(4 * 4 * 3, 0);
  const std::string tinyPath = SaveSheet(tiny, "tiny.bmp");
  {
    double x[4] = {}, y[4] = {};
    int status[4] = {};
    findLocation_(tinyPath.c_str(), x, y, status);
    // All four statuses must be -1. The picture is entirely black, so dark pixels alone are not
    // enough to report a mark.
    EXPECT_EQ(std::accumulate(status, status + 4, 0), -4);
  }
  // A window larger than the label tables finds nothing, and the call comes back.
  double x[4] = {30, 30, 30, 30}, y[4] = {20, 20, 20, 20};
  int found[4] = {};
  setenv("SUITE_HOME", folder_.c_str(), 1);
  // 6001 is one more than the 6000 columns of the process-wide label grid, so labelling the window
  // is refused although the picture itself is small and readable.
  calibrateSymbol_(good.c_str(), x, y, found, 6001);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(found[i], -1);
}

}  // namespace
