// The grid finder on charts seen through the simulated camera's lens and lamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CalibrationData.h"
#include "LoadedLibrary.h"
#include "testkit/CardCam.h"

namespace imgcalib_test {
namespace {

// The rendered frames have two bytes per pixel. Keeping the odd ones gives one grey byte per
// pixel, half the size.
std::vector<uint8_t> Luma(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> grey(frame.size() / 2);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = frame[2 * i + 1];
  return grey;
}

std::vector<uint8_t> InfraredOf(const testkit::GlassScene& scene,
                                const testkit::CameraOptics& optics = {}) {
  return Luma(testkit::RenderFrame(scene, testkit::CameraLight::kInfrared, optics));
}

// Rendered on the first call and then shared by the tests, which get it as const because they all
// flatten against the same frame.
const std::vector<uint8_t>& WhiteFrame() {
  static const std::vector<uint8_t> white = InfraredOf(testkit::WhiteCardScene());
  return white;
}

TEST(GridFinder, FindsEveryCornerOfTheChart) {
  struct Case {
    const char* label;
    int columns, rows;
    int firstRow;  // the chart row that becomes the block's row 0
  } cases[] = {{"25 x 19 corners", 25, 19, 0},
               {"20 rows in view: the 19 ending with the last", 25, 20, 1}};
  LoadedLibrary library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> grid = InfraredOf(testkit::ChartScene(c.columns, c.rows));
    zdv_calibrate_param block{};
    // The size goes in as the room in the block and comes back as the 1908 bytes used; 2000 shows
    // that more room than needed is accepted.
    int size = 2000;
    ASSERT_EQ(library.CreateDistortData(grid.data(), WhiteFrame().data(), &block, &size), 0);
    EXPECT_EQ(size, 1908);
    EXPECT_EQ(block.tag, 0x02040000u);
    // Holds the largest error in x or y over all 475 corners, so a single misplaced corner fails
    // the test.
    double worst = 0;
    for (int r = 0; r < 19; ++r)
      for (int col = 0; col < 25; ++col) {
        // The camera sees the chart mirrored: its first column is the chart's last.
        const auto glass = testkit::ChartCorner(c.firstRow + r, 24 - col);
        const auto truth = testkit::GlassToSensor({}, glass[0], glass[1]);
        worst = std::max({worst, std::abs(block.x[r][col] - truth[0]), std::abs(block.y[r][col] - truth[1])});
      }
    EXPECT_LE(worst, 1.0) << "the corners lie on whole pixels";
  }
}

TEST(GridFinder, ChartsItCannotUseAreRefused) {
  // A camera seeing the chart a little smaller, so that 26 columns fit into the frame.
  testkit::CameraOptics farther;
  farther.pixelsPerUnit = 0.39;
  farther.glassCentreU = 1544.5;
  // The scenes fail at different points: 26 columns break the count on the seed's row, 18 rows are
  // caught by the strict upward walk, and the white card offers no seed.
  struct Case {
    const char* label;
    testkit::GlassScene scene;
    testkit::CameraOptics optics;
  } cases[] = {{"26 columns of corners", testkit::ChartScene(26, 19), farther},
               {"18 rows of corners", testkit::ChartScene(25, 18), {}},
               {"no corner where the seed is looked for", testkit::WhiteCardScene(), {}}};
  LoadedLibrary library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> grid = InfraredOf(c.scene, c.optics);
    const std::vector<uint8_t> before = grid;
    zdv_calibrate_param block;
    // A fill pattern instead of zeros lets the check on byte 100 tell an untouched block from a
    // cleared one.
    std::memset(&block, 0x5A, sizeof block);
    int size = 1908;
    EXPECT_EQ(library.CreateDistortData(grid.data(), WhiteFrame().data(), &block, &size),
              imgcalib::kGridNotFound);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&block)[100], 0x5A) << "the block is untouched";
    EXPECT_NE(grid, before) << "the frame is flattened and stretched all the same";
  }
}

TEST(GridFinder, BlockArgumentsAreCheckedFirst) {
  LoadedLibrary library;
  // The flat grey frame holds no chart, so the -5 and -6 below come from checks made before the
  // search.
  std::vector<uint8_t> grid(1280 * 1024, 128);
  zdv_calibrate_param block{};
  int small = 1000;
  // With both pointers null the block is reported first. A missing size and one below 1908 share
  // the code -6.
  EXPECT_EQ(library.CreateDistortData(grid.data(), WhiteFrame().data(), nullptr, nullptr), -5);
  EXPECT_EQ(library.CreateDistortData(grid.data(), WhiteFrame().data(), &block, nullptr), -6);
  EXPECT_EQ(library.CreateDistortData(grid.data(), WhiteFrame().data(), &block, &small), -6);
}

}  // namespace
}  // namespace imgcalib_test
