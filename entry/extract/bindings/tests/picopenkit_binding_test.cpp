// The picture-handle binding running the real PicOpenKit.dll from a program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "bindings/picopenkit_binding.h"
#include "picturefiles/picture.h"
#include "program_folder.h"

namespace {

// Pixel (x, y) = (blue x, green y, red x + y), all modulo 256.
picturefiles::Picture Gradient(int w, int h) {
  picturefiles::Picture p;
  p.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each pixel takes three bytes in blue, green, red order, so column x starts at byte 3 * x
      // of its row. In the sizes used here x + y stays below 256, so nothing wraps and blue and
      // green give a pixel's source column and row directly.
      uint8_t* px = p.Row(y) + 3 * x;
      px[0] = uint8_t(x);
      px[1] = uint8_t(y);
      px[2] = uint8_t(x + y);
    }
  return p;
}

// Gives each test its own program folder holding the library, a bound kit_ and two source pictures
// of known size. The library has to be in the folder before Load is given its path.
class PicOpenKitBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddLibrary("PicOpenKit.dll");
    ASSERT_TRUE(kit_.Load(folder_.Path()));
    ASSERT_TRUE(picturefiles::SaveBmp24(File("tt.dat"), Gradient(120, 90)));  // a BMP by content
    ASSERT_TRUE(picturefiles::SaveJpeg(File("photo.jpg"), Gradient(64, 80), 95));
  }
  std::string File(const std::string& name) const { return folder_.File(name); }

  // Members are destroyed in reverse order, so kit_ goes before folder_ and the binding never
  // outlives the folder object it was loaded from.
  fixtures::ProgramFolder folder_;
  bindings::PicOpenKitLibrary kit_;
};

TEST_F(PicOpenKitBinding, HandlesKeepTheirPicturesAndSizes) {
  // Three handles are open at once to show that loading into one does not change another; preview
  // is never loaded, so its width must stay 0.
  bindings::PicHandle sheet = kit_.Init(), preview = kit_.Init(), photo = kit_.Init();
  ASSERT_TRUE(sheet && preview && photo);
  EXPECT_NE(sheet, photo);
  EXPECT_EQ(kit_.LoadImg(sheet, File("tt.dat")), 1);
  EXPECT_EQ(kit_.LoadImg(photo, File("photo.jpg")), 1);
  EXPECT_EQ(kit_.GetPicWidth(sheet), 120);
  EXPECT_EQ(kit_.GetPicHeight(sheet), 90);
  EXPECT_EQ(kit_.GetPicWidth(photo), 64);
  EXPECT_EQ(kit_.GetPicHeight(photo), 80);
  EXPECT_EQ(kit_.GetPicWidth(preview), 0);
  // A file that cannot be read empties the handle: no stale size.
  EXPECT_EQ(kit_.LoadImg(photo, File("missing.jpg")), 0);
  EXPECT_EQ(kit_.GetPicWidth(photo), 0);
  for (auto h : {sheet, preview, photo}) kit_.Release(h);
}

// Cuts three rectangles from one loaded handle, then reads each file back to check its format,
// size and, where exact, its pixels.
TEST_F(PicOpenKitBinding, CropsWriteTheRectangleByTheTargetsExtension) {
  bindings::PicHandle sheet = kit_.Init();
  ASSERT_EQ(kit_.LoadImg(sheet, File("tt.dat")), 1);
  const int W = 120;
  struct Case {
    int left, top, right, bottom;
    const char* target;
    picturefiles::FileFormat format;
  };
  // Right and bottom are exclusive: 15 to 35 gives 20 columns. The last case spans columns 110 to
  // 129 and rows -5 to 4, so it runs past the right and top edges and still has to come out as 20
  // by 10.
  const Case cases[] = {
      {15, 15, 35, 35, "cutdgwhitebg.bmp", picturefiles::FileFormat::kBmp},
      {W - 35, 15, W - 15, 35, "corner.jpg", picturefiles::FileFormat::kJpeg},
      {W - 10, -5, W + 10, 5, "edge.BMP", picturefiles::FileFormat::kBmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(kit_.CropImg(sheet, File(c.target), c.left, c.top, c.right, c.bottom), 1);
    EXPECT_EQ(picturefiles::SniffFile(File(c.target)), c.format);
    picturefiles::Picture crop;
    ASSERT_TRUE(picturefiles::LoadPicture(File(c.target), crop));
    ASSERT_EQ(crop.width, c.right - c.left);
    ASSERT_EQ(crop.height, c.bottom - c.top);
    // JPEG is lossy, so its pixels cannot be compared exactly; format and size are all that is
    // checked for it.
    if (c.format != picturefiles::FileFormat::kBmp) continue;
    for (int y = 0; y < crop.height; ++y)
      for (int x = 0; x < crop.width; ++x) {
        // Outside the sheet the nearest edge pixel is expected to repeat. In the edge case x = 15
        // means column 125, which clamps to 119, and y = 0 means row -5, which clamps to 0.
        const int sx = std::clamp(c.left + x, 0, W - 1), sy = std::clamp(c.top + y, 0, 89);
        ASSERT_EQ(crop.Row(y)[3 * x + 0], uint8_t(sx));
        ASSERT_EQ(crop.Row(y)[3 * x + 1], uint8_t(sy));
      }
  }
  // Left equals right, so the rectangle has no width: the call must return 0 and create no file.
  EXPECT_EQ(kit_.CropImg(sheet, File("empty.bmp"), 10, 10, 10, 20), 0);
  EXPECT_FALSE(std::filesystem::exists(File("empty.bmp")));
  kit_.Release(sheet);
}

TEST_F(PicOpenKitBinding, SmallImagesFollowTheAspectRatioAndKeepThinLines) {
  picturefiles::Picture sheet;
  sheet.Resize(1000, 700);
  for (int x = 0; x < 1000; ++x) std::fill_n(sheet.Row(351) + 3 * x, 3, uint8_t(0));  // a 1-pixel rule
  ASSERT_TRUE(picturefiles::SaveBmp24(File("src.bmp"), sheet));
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
  // A zero side is derived from the other by the 1000 by 700 ratio: 500 wide gives 350 high, and
  // 175 high gives 250 wide. With both sides given, 300 by 300 is taken as it stands and the ratio
  // is not kept.
  for (const Case c : {Case{500, 0, 500, 350}, Case{0, 175, 250, 175}, Case{300, 300, 300, 300}}) {
    SCOPED_TRACE(c.width);
    ASSERT_EQ(kit_.GetSmallImage(File("src.bmp"), File("temp.bmp"), c.width, c.height), 1);
    picturefiles::Picture small;
    ASSERT_TRUE(picturefiles::LoadPicture(File("temp.bmp"), small));
    EXPECT_EQ(small.width, c.expectedWidth);
    EXPECT_EQ(small.height, c.expectedHeight);
    int darkest = 255;
    // The rule is horizontal, so walking down the middle column must cross it. At 175 rows, four
    // source rows share one output row; a scaler that merely skipped rows could lose the line.
    for (int y = 0; y < small.height; ++y) darkest = std::min<int>(darkest, small.Row(y)[3 * (small.width / 2)]);
    EXPECT_LT(darkest, 200);  // the rule is still visible
  }
  // With both sides zero there is nothing to derive a size from, so the call is refused just as it
  // is for a missing source.
  EXPECT_EQ(kit_.GetSmallImage(File("src.bmp"), File("none.bmp"), 0, 0), 0);
  EXPECT_EQ(kit_.GetSmallImage(File("missing.bmp"), File("none.bmp"), 100, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(File("none.bmp")));
}

TEST(PicOpenKitUnbound, MissingLibraryOrEntriesLeaveNullHandles) {
  for (const char* standIn : {static_cast<const char*>(nullptr), "dd.dll"}) {
    fixtures::ProgramFolder folder;
    if (standIn) folder.AddLibraryAs(standIn, "PicOpenKit.dll");
    ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("a.bmp"), Gradient(10, 10)));
    bindings::PicOpenKitLibrary kit;
    EXPECT_EQ(kit.Load(folder.Path()), standIn != nullptr);
    bindings::PicHandle h = kit.Init();
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(kit.LoadImg(h, folder.File("a.bmp")), 0);
    EXPECT_EQ(kit.GetPicWidth(h), 0);
    EXPECT_EQ(kit.CropImg(h, folder.File("b.bmp"), 0, 0, 5, 5), 0);
    EXPECT_EQ(kit.GetSmallImage(folder.File("a.bmp"), folder.File("c.bmp"), 5, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("b.bmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("c.bmp")));
  }
}

}  // namespace
