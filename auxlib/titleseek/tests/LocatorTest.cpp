// The locator's scales and working template, and the turn of image files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RotateFile.h"
#include "TitleLocator.h"
#include "testkit/TitlePage.h"
#include "picturefiles/picture.h"

namespace titleseek {
namespace {

using testkit::TitleLayout;
using testkit::TitlePage;
using testkit::TitleTemplate;

// Each test works in a temporary folder of its own, removed with its contents afterwards, so file
// names may repeat between tests.
class LocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the six X characters, hence a modifiable string
    // instead of a constant path.
    std::string pattern = (std::filesystem::temp_directory_path() / "titleseek-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // Writes the picture and returns its full path, so a call can stand directly where a path is
  // wanted. Writing to the same name again replaces the earlier picture.
  std::string Blank(const std::string& name, int w, int h) {
    picturefiles::Picture p;
    p.Resize(w, h);
    EXPECT_TRUE(picturefiles::SaveBmp24(Path(name), p));
    return Path(name);
  }
  std::string folder_;
};

TEST_F(LocatorTest, ScalesAndWorkingTemplate) {
  struct Case {
    int pw, ph, tw, th;
    float xs, ys;
    int workingW, workingH, n;
  };
  // The expected scales are the picture's sides divided by 512, separately for each axis. In the
  // second case 2048 / 512 = 4 and 1024 / 512 = 2, so a 400 x 40 template works as 100 x 20, and
  // 100 div 20 gives the count 5.
  const Case cases[] = {
      {1024, 1024, 200, 40, 2.0f, 2.0f, 100, 20, 5},
      {2048, 1024, 400, 40, 4.0f, 2.0f, 100, 20, 5},
      {512, 512, 100, 20, 1.0f, 1.0f, 100, 20, 5},
  };
  for (const Case& c : cases) {
    CTitleLocator locator;
    locator.SetTemplateFile(Blank("t.bmp", c.tw, c.th));
    TitleLocateResult result{};
    // A blank page still gives 1: the result says that a search ran, not that a title was
    // recognised.
    EXPECT_EQ(locator.Locate(Blank("p.bmp", c.pw, c.ph), result), 1);
    EXPECT_EQ(locator.XScale(), c.xs);
    EXPECT_EQ(locator.YScale(), c.ys);
    EXPECT_EQ(locator.Record().tw, c.workingW);
    EXPECT_EQ(locator.Record().th, c.workingH);
    EXPECT_EQ(locator.Record().n, c.n);
    // Only the size of the box is checked, since a blank page offers no particular place for it.
    EXPECT_EQ(result.right - result.left, int(float(c.workingW) * c.xs));
    EXPECT_EQ(result.bottom - result.top, int(float(c.workingH) * c.ys));
  }
}

// One locator serves all the steps, and its template and count carry over from one to the next, so
// the order of the steps matters.
TEST_F(LocatorTest, CountAndRefusals) {
  const std::string page = Blank("p.bmp", 1024, 1024);
  CTitleLocator locator;
  // Recognisable values, to show later that a refused call leaves the caller's result alone.
  TitleLocateResult result{1, 2, 3, 4, 0.5f};
  EXPECT_EQ(locator.Locate(page, result), 0);  // no template set
  locator.SetTemplateFile(Blank("t.bmp", 200, 40));
  // The template alone would give 5 characters; the refusal shows that a given count takes
  // precedence and that 3 is still too few.
  locator.SetTextCount(3);
  EXPECT_EQ(locator.Locate(page, result), 0);
  EXPECT_EQ(result.left, 1);  // untouched after 0
  EXPECT_EQ(result.skew, 0.5f);
  locator.SetTextCount(7);
  EXPECT_EQ(locator.Locate(page, result), 1);
  EXPECT_EQ(locator.Record().n, 7);
  for (int count : {0, -5}) {
    // Setting 7 first makes the reset visible: without it, the derived count 5 could not be told
    // from a call that changed nothing.
    locator.SetTextCount(7);
    locator.SetTextCount(count);
    EXPECT_EQ(locator.TextCount(), 0);
    EXPECT_EQ(locator.Locate(page, result), 1);
    EXPECT_EQ(locator.Record().n, 5);
  }
  locator.SetTemplateFile(Blank("narrow.bmp", 120, 40));  // 60 x 20 working: 3 characters
  EXPECT_EQ(locator.Locate(page, result), 0);
  // At scale 2 the template is 550 columns wide, more than the 512 of the working picture.
  locator.SetTemplateFile(Blank("wide.bmp", 1100, 40));
  EXPECT_EQ(locator.Locate(page, result), 0);
  locator.SetTemplateFile(Blank("flat.bmp", 200, 1));  // working height 0
  EXPECT_EQ(locator.Locate(page, result), 0);
  // No file of this name was written, so there is no template to load.
  locator.SetTemplateFile(Path("t.dat"));
  EXPECT_EQ(locator.Locate(page, result), 0);
  // Restores a usable template, leaving the missing picture as the only reason for the next
  // refusal.
  locator.SetTemplateFile(Blank("t.bmp", 200, 40));
  EXPECT_EQ(locator.Locate(Path("missing.bmp"), result), 0);
}

TEST_F(LocatorTest, TitleOnAScannedPageInPicturePixels) {
  TitleLayout layout;
  layout.angle = 0.05;
  ASSERT_TRUE(picturefiles::SaveBmp24(Path("page.bmp"), TitlePage(1024, 1024, layout, 2)));
  ASSERT_TRUE(picturefiles::SaveBmp24(Path("title.bmp"), TitleTemplate(layout, 2)));
  CTitleLocator locator;
  locator.SetTemplateFile(Path("title.bmp"));
  TitleLocateResult result{};
  ASSERT_EQ(locator.Locate(Path("page.bmp"), result), 1);
  EXPECT_NEAR(result.skew, 0.05, 0.01);
  const TitleBox& box = locator.Record().box;
  EXPECT_EQ(result.left, box.x0 * 2);
  EXPECT_EQ(result.right, box.x1 * 2);
  // The box counts rows from the bottom and the result from the top, so the rows are flipped
  // before scaling. With yLow = 400 and th = 20, top is (512 - 400 - 20) * 2 = 184 and bottom is
  // (512 - 400) * 2 = 224.
  EXPECT_EQ(result.top, (512 - box.yLow - locator.Record().th) * 2);
  EXPECT_EQ(result.bottom, (512 - box.yLow) * 2);
  // The title frame's bottom-left corner, turned as the search turns the working picture.
  const double cornerX = layout.left - layout.cell * std::sin(layout.angle);
  const double cornerY = layout.top + layout.cell * std::cos(layout.angle);
  int x = 0, y = 0;
  // TurnPoint wants rows from the bottom, hence 512 - cornerY. The measured skew is used rather
  // than the layout's 0.05, because the box lies in the picture as levelled by that skew.
  TurnPoint(int(std::lround(cornerX)), int(std::lround(512 - cornerY)), 512, 512,
            std::cos(double(result.skew)), std::sin(double(result.skew)), x, y);
  // Resampled to half its size the title is fitted less closely (a skew of about 0.041 here):
  // the rows the residual tilt leaves half empty move the lower edge up by up to two rows.
  EXPECT_NEAR(result.left, 2 * x, 2 * 1);
  // Tolerances are written as working pixels times the scale 2: one column for the left edge and
  // two rows for the lower one.
  EXPECT_NEAR(result.bottom, 2 * (512 - y), 2 * 2);
}

TEST(ImageKindTest, KindFromTheEndOfTheName) {
  struct Case {
    const char* name;
    int kind;
  };
  // Letter case does not matter, and a bare ".bmp" with nothing before it counts as unknown.
  const Case cases[] = {{"a.BMP", kKindBmp},  {"a.bmp", kKindBmp},   {"photo.Jpeg", kKindJpeg},
                        {"x.jpg", kKindJpeg}, {"dir/p.png", kKindPng}, {".bmp", kKindUnknown},
                        {"a.tif", kKindUnknown}, {"a.gif", kKindUnknown}, {"", kKindUnknown},
                        {"bmp.txt", kKindUnknown}};
  for (const Case& c : cases) EXPECT_EQ(ImageKindFromName(c.name), c.kind) << c.name;
}

// 24-bit rows (bottom row first, 4-byte rows) with a distinct colour per pixel.
struct Rows {
  int w, h;
  size_t stride;
  std::vector<uint8_t> bytes;
  // Rows are rounded up to a multiple of 4 bytes: 9 pixels take 27 bytes and a stride of 28, while
  // 100 pixels take exactly 300.
  Rows(int width, int height) : w(width), h(height), stride((size_t(width) * 3 + 3) / 4 * 4) {
    bytes.assign(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = at(x, y);
        // The first two bytes record the pixel's own column and row, so after a turn each target
        // pixel tells where it came from. This holds for sides up to 256. The constant 7 keeps
        // every source pixel distinct from white.
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = 7;
      }
    }
  }
  uint8_t* at(int x, int y) { return &bytes[size_t(h - 1 - y) * stride + size_t(x) * 3]; }  // y from the top
};

TEST(RotatePixelsTest, TurnByZeroRepeatsTheCentre) {
  Rows r(9, 7);
  ASSERT_EQ(RotatePixels24(r.bytes.data(), 9, 7, 0.0), 1);
  // round(v) = trunc(v + 0.5): dx = -4 .. -1 give -3 .. 0, so target x takes source x + 1 left
  // of the centre (4); rows above the centre (3) likewise.
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      // At x = 3, dx = -1 and trunc(-0.5) = 0, so column 4 appears at both x = 3 and x = 4, and
      // column 0 is shown nowhere.
      const int sx = x < 4 ? x + 1 : x, sy = y < 3 ? y + 1 : y;
      EXPECT_EQ(r.at(x, y)[0], sx) << x << "," << y;
      EXPECT_EQ(r.at(x, y)[1], sy) << x << "," << y;
    }
  }
}

TEST(RotatePixelsTest, QuarterTurnOfAWidePicture) {
  Rows r(100, 50);
  ASSERT_EQ(RotatePixels24(r.bytes.data(), 100, 50, M_PI / 2), 1);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool white = r.at(x, y)[0] == 255 && r.at(x, y)[1] == 255 && r.at(x, y)[2] == 255;
      // Target columns map to source rows around the centre (50, 25). x = 24 has dx = -26, which
      // rounds to -25 and gives row 0; x = 74 gives row 49. Columns beyond these have no source
      // and turn white. The 50 rows fill 51 columns because row 25 appears twice.
      EXPECT_EQ(white, x < 24 || x > 74) << x << "," << y;
    }
  }
  // Counter-clockwise: the target's middle column shows the source's middle row, its right
  // half at the top; the target's middle row shows the source's middle column, its top half on
  // the left.
  EXPECT_EQ(r.at(50, 0)[0], 75);
  EXPECT_EQ(r.at(50, 0)[1], 25);
  EXPECT_EQ(r.at(26, 25)[0], 50);
  EXPECT_EQ(r.at(26, 25)[1], 2);
  // An angle that is not a number is refused.
  EXPECT_EQ(RotatePixels24(r.bytes.data(), 100, 50, std::nan("")), 0);
}

TEST_F(LocatorTest, RotateFileReadsByContentAndWritesByName) {
  picturefiles::Picture p;
  p.Resize(40, 30);
  for (int y = 10; y < 20; ++y) std::fill_n(p.Row(y), 40 * 3, uint8_t(0));
  // PNG content under a .bmp name: the next call succeeds only if the source is recognised by its
  // bytes.
  ASSERT_TRUE(picturefiles::SavePng(Path("png-named.bmp"), p));
  EXPECT_EQ(RotateFile(Path("png-named.bmp"), Path("out.jpg"), 0.1f), 1);
  EXPECT_EQ(picturefiles::SniffFile(Path("out.jpg")), picturefiles::FileFormat::kJpeg);
  EXPECT_EQ(RotateFile(Path("out.jpg"), Path("out.PNG"), 0.0f), 1);
  EXPECT_EQ(picturefiles::SniffFile(Path("out.PNG")), picturefiles::FileFormat::kPng);
  EXPECT_EQ(RotateFile(Path("out.jpg"), Path("out.bmp"), -0.2f), 1);
  EXPECT_EQ(picturefiles::SniffFile(Path("out.bmp")), picturefiles::FileFormat::kBmp);
  // The destination's kind comes from its name alone, and an unsupported one must not leave a file
  // behind.
  EXPECT_EQ(RotateFile(Path("out.jpg"), Path("out.gif"), 0.1f), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("out.gif")));
  EXPECT_EQ(RotateFile(Path("out.jpg"), Path("nan.bmp"), std::nanf("")), 0);
  EXPECT_EQ(RotateFile(Path("missing.png"), Path("x.bmp"), 0.1f), 0);
  ASSERT_TRUE(picturefiles::SaveTiff(Path("t.tif"), p, 1));
  EXPECT_EQ(RotateFile(Path("t.tif"), Path("x.bmp"), 0.1f), 0);  // not one of the three kinds
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // RotateFile opens it.
  std::ofstream(Path("junk.png")) << "not a picture";
  EXPECT_EQ(RotateFile(Path("junk.png"), Path("x.bmp"), 0.1f), 0);
}

}  // namespace
}  // namespace titleseek
