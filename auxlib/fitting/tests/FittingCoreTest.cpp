// The inner steps of the mark fitting: labelling rules, blob measures, the ring grouping, the
// sheet readers and the fill-mark reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BlobLabel.h"
#include "FillMark.h"
#include "RingMark.h"
#include "SheetImage.h"
#include "picturefiles/jpeg.h"
#include "testkit/FormSheet.h"

namespace fitting {
namespace {

// A white grey picture with the pixels for which dark(x, y) holds set to value.
C256BitMap GreyPicture(int w, int h, const std::function<bool(int, int)>& dark, uint8_t value = 0) {
  C256BitMap grey;
  grey.Create(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) grey.SetPixel(x, y, dark(x, y) ? value : 255);
  }
  return grey;
}

// The three channels get the same value, so the picture reads alike for code that looks at one
// channel, as the fill-mark mean does, and for code that mixes all three into grey.
C24BitMap ColourPicture(int w, int h, const std::function<bool(int, int)>& dark) {
  C24BitMap picture;
  picture.Create(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = dark(x, y) ? 0 : 255;
      picture.SetPixel(x, y, v, v, v);
    }
  }
  return picture;
}

// Distances are compared as whole-number squares and both radii belong to the ring: for Ring(20,
// 20, 0, 3) the pixel (23, 20) gives 9 <= 9 and is dark. An inner radius of 0 makes a full disc.
// The lambda copies its four numbers, so it stays usable after this function has returned.
std::function<bool(int, int)> Ring(int cx, int cy, int inner, int outer) {
  return [=](int x, int y) {
    const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d2 >= inner * inner && d2 <= outer * outer;
  };
}

// Each test that needs files owns one of these. The destructor also runs when an ASSERT leaves the
// test early, so nothing stays behind in /tmp.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X in place with a unique ending, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/fitting-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Centres are one-based: the bar covers columns 3 to 22, whose mean is 12.5, so 13.5 is expected.
// The eccentricities lie on both sides of the 0.11 limit for round components: the square (0.117)
// and the disc of radius 3 (0.299) are above it, the disc of radius 6 (0.0999) just below. A very
// small disc therefore does not count as round.
TEST(BlobMeasure, WorkedValues) {
  struct Case {
    const char* what;
    int w, h;
    std::function<bool(int, int)> dark;
    float centreX, centreY;
    double eccentricity, tolerance;
  };
  const Case cases[] = {
      {"one pixel at (7, 3)", 12, 8, [](int x, int y) { return x == 7 && y == 3; }, 8, 4, 1.0, 0},
      {"bar 1 x 20", 30, 10, [](int x, int y) { return y == 5 && x >= 3 && x < 23; }, 13.5f, 6,
       0.936, 5e-4},
      {"square 10 x 10", 20, 20, [](int x, int y) { return x >= 3 && x < 13 && y >= 4 && y < 14; },
       8.5f, 9.5f, 0.117, 5e-4},
      {"disc of radius 3", 40, 40, Ring(20, 20, 0, 3), 21, 21, 0.299, 5e-4},
      {"disc of radius 6", 40, 40, Ring(20, 20, 0, 6), 21, 21, 0.0999, 5e-5},
      {"ring between radii 10 and 14", 101, 101, Ring(50, 50, 10, 14), 51, 51, 0.01350, 5e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Blob> blobs;
    ASSERT_TRUE(LabelBlobs(GreyPicture(c.w, c.h, c.dark), blobs));
    // One component is required before blobs[0] is used; an ASSERT stops the test here instead of
    // indexing an empty vector.
    ASSERT_EQ(blobs.size(), 1u);
    MeasureBlob(blobs[0]);
    EXPECT_EQ(blobs[0].number, 1);
    EXPECT_FLOAT_EQ(blobs[0].centreX, c.centreX);
    EXPECT_FLOAT_EQ(blobs[0].centreY, c.centreY);
    EXPECT_NEAR(blobs[0].eccentricity, c.eccentricity, c.tolerance);
    EXPECT_EQ(blobs[0].pointCount, static_cast<int>(blobs[0].points.size()));
  }
}

// The grey limit depends on the place: in row 0 and column 0 a pixel must be below 128, while at
// (5, 5) the value 128 is already foreground. Neighbours are taken in all eight directions, and
// labels that meet later in the raster scan are merged.
TEST(LabelBlobs, ForegroundAndConnectivityRules) {
  struct Case {
    const char* what;
    int w, h;
    std::vector<std::array<int, 3>> pixels;  // x, y, grey
    std::vector<size_t> sizes;               // point counts of the components, in number order
  };
  // In the V the two arms begin as separate components at (0, 0) and (6, 0) and meet only at (3,
  // 3), so all 7 pixels must end up under one number. In the numbering case the single pixel (8,
  // 1) comes before the column at x = 1, because row 1 is scanned before row 2; hence the sizes 1,
  // 3 and not 3, 1.
  const Case cases[] = {
      {"128 is background in row 0 and column 0, foreground at (5, 5)", 10, 10,
       {{3, 0, 128}, {0, 4, 128}, {5, 5, 128}}, {1}},
      {"a pixel of 128 is no dark neighbour: its right neighbour starts a component", 10, 10,
       {{5, 5, 128}, {6, 5, 0}}, {1, 1}},
      {"127 is dark everywhere", 10, 10, {{3, 0, 127}, {0, 4, 127}}, {1, 1}},
      {"pixels touching at a corner are one component", 10, 10, {{2, 2, 0}, {3, 3, 0}, {4, 2, 0}},
       {3}},
      {"components touching the left and right borders keep their pixels", 6, 4,
       {{0, 1, 0}, {0, 2, 0}, {5, 1, 0}, {5, 2, 0}, {5, 3, 0}}, {2, 3}},
      {"numbered by the raster order of the first pixels", 10, 10,
       {{8, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}, {1, 3}},
      {"a V joined below its arms", 7, 4, {{0, 0, 0}, {6, 0, 0}, {1, 1, 0}, {5, 1, 0}, {2, 2, 0},
       {4, 2, 0}, {3, 3, 0}}, {7}},
      {"no dark pixel, no blob", 8, 8, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C256BitMap grey = GreyPicture(c.w, c.h, [](int, int) { return false; });
    for (const auto& p : c.pixels) grey.SetPixel(p[0], p[1], uint8_t(p[2]));
    std::vector<Blob> blobs;
    ASSERT_TRUE(LabelBlobs(grey, blobs));
    // Collecting the sizes in list order lets one comparison check the number of components, their
    // sizes and their numbering.
    std::vector<size_t> sizes;
    for (const Blob& b : blobs) sizes.push_back(b.points.size());
    EXPECT_EQ(sizes, c.sizes);
  }
}

// Within a component y runs fastest, so the points are sorted by x and then by y. This differs
// from the order of the components themselves, which follows the rows.
TEST(LabelBlobs, PointsListedColumnByColumn) {
  std::vector<Blob> blobs;
  ASSERT_TRUE(LabelBlobs(GreyPicture(4, 4, [](int x, int y) { return x < 2 && y < 2; }), blobs));
  ASSERT_EQ(blobs.size(), 1u);
  std::vector<std::array<int, 2>> order;
  for (const BlobPoint& p : blobs[0].points) order.push_back({p.x, p.y});
  EXPECT_EQ(order, (std::vector<std::array<int, 2>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

// A picture is refused when either side exceeds the grid or when it needs more labels than the
// parent table can hold. Both refusals return false with an empty blob list.
TEST(LabelBlobs, TablesBoundThePicture) {
  // Small tables of the same kind as the process-wide ones: 20 x 20 labels, 50 entries.
  LabelTables tables(20, 20, 50);
  // Dots two pixels apart do not touch even at a corner, so each one uses up a label and the
  // number needed can be counted exactly.
  const auto dots = [](int x, int y) { return x % 2 == 0 && y % 2 == 0; };  // one label each
  std::vector<Blob> blobs;
  EXPECT_FALSE(LabelBlobs(GreyPicture(21, 5, dots), blobs, tables)) << "wider than the grid";
  EXPECT_FALSE(LabelBlobs(GreyPicture(5, 21, dots), blobs, tables)) << "taller than the grid";
  EXPECT_TRUE(blobs.empty());
  // 7 x 7 dots need 49 labels, the most 50 entries hold (entry 0 is never a label); 8 x 7 not.
  EXPECT_TRUE(LabelBlobs(GreyPicture(13, 13, dots), blobs, tables));
  EXPECT_EQ(blobs.size(), 49u);
  // Columns 0 to 14 hold 8 dots and rows 0 to 12 hold 7, so 56 labels are needed where 49 fit. The
  // list still held 49 blobs from the call before, so the next check shows that a failed call
  // empties it.
  EXPECT_FALSE(LabelBlobs(GreyPicture(15, 13, dots), blobs, tables));
  EXPECT_TRUE(blobs.empty());
  // A later picture is labelled afresh, whatever the tables held before.
  tables.Reset();
  // A picture of exactly 20 x 20 still fits, so the grid limit is inclusive.
  EXPECT_TRUE(LabelBlobs(GreyPicture(20, 20, Ring(10, 10, 0, 4)), blobs, tables));
  EXPECT_EQ(blobs.size(), 1u);
  EXPECT_EQ(LabelTables::Process().GridColumns(), 6000);
  EXPECT_EQ(LabelTables::Process().ParentEntries(), 4000000);
}

// Fractions are cut off: 76.245 becomes 76 and 29.07 becomes 29. A neutral 128 ends at 127, which
// the labelling counts as dark even in row 0 and column 0, where 128 itself would be background.
// SetPixel takes the channels in the order blue, green, red.
TEST(GrayLuma, NeutralGreyLosesOne) {
  C24BitMap colour;
  colour.Create(3, 1);
  colour.SetPixel(0, 0, 128, 128, 128);
  colour.SetPixel(1, 0, 0, 0, 255);  // pure red: 0.299 x 255
  colour.SetPixel(2, 0, 255, 0, 0);  // pure blue: 0.114 x 255
  C256BitMap grey;
  GrayLuma(colour, grey);
  EXPECT_EQ(grey.GetPixel(0, 0), 127);
  EXPECT_EQ(grey.GetPixel(1, 0), 76);
  EXPECT_EQ(grey.GetPixel(2, 0), 29);
}

TEST(RingGroups, ConcentricGrouping) {
  // The inclusive column range and the width list are set to agree: columns 0 to 49 make a width
  // of 50.
  auto blobAt = [](float x, float y, int width) {
    Blob b;
    b.centreX = x;
    b.centreY = y;
    b.minX = 0;
    b.maxX = width - 1;
    b.widths = {width};
    return b;
  };
  std::vector<RingGroup> groups;
  GroupConcentric(groups, blobAt(100, 100, 50));
  GroupConcentric(groups, blobAt(103, 104, 30));  // exactly 5 pixels off: a group of its own
  // This component is about 2.8 pixels from the first group and about 2.2 from the second, yet it
  // joins the first. The first group within reach takes a component, not the nearest one, so the
  // order in which components arrive matters.
  GroupConcentric(groups, blobAt(102, 102, 20));  // joins the first group
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].widths, (std::vector<int32_t>{50, 20}));
  EXPECT_EQ(groups[0].centreX, 100);  // the group's centre stays that of its first member
  EXPECT_EQ(groups[1].widths, (std::vector<int32_t>{30}));
}

TEST(RingGroups, ThreeConcentricPartsMakeAMark) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 2>> bands;  // inner and outer radius of each part
    int found;
  };
  // White gaps of at least 6 pixels keep the parts separate components. Even the smallest part,
  // the disc of radius 8 with about 200 points, is well above the size limit of about 50 points
  // for a width of 120, so only the number of parts decides these cases.
  const Case cases[] = {
      {"disc and two rings", {{0, 12}, {20, 30}, {38, 44}}, 1},
      {"four concentric parts are no mark", {{0, 8}, {14, 20}, {26, 32}, {38, 44}}, -1},
      {"two parts are no mark", {{0, 12}, {20, 30}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int w = 120, h = 110, cx = 60, cy = 55;
    const C24BitMap picture = ColourPicture(w, h, [&](int x, int y) {
      for (const auto& b : c.bands) {
        if (Ring(cx, cy, b[0], b[1])(x, y)) return true;
      }
      return false;
    });
    // No centre in this picture can be -7, so finding it again after a failed search shows that
    // the output was not written.
    double x = -7, y = -7;
    EXPECT_EQ(FindRingSymbol(picture, x, y), c.found);
    if (c.found == 1) {
      // The parts are drawn round pixel (60, 55) and the result is one-based, so (61, 56) is
      // expected.
      EXPECT_FLOAT_EQ(x, cx + 1);
      EXPECT_FLOAT_EQ(y, cy + 1);
    } else {
      EXPECT_EQ(x, -7);
    }
  }
}

TEST(RingGroups, SmallComponentsAreIgnored) {
  // 510 pixels wide: minSide 30, so parts of fewer than 900 points do not count. The disc of
  // radius 16 (about 810 points) is too small; with radius 18 (about 1020) the mark is found.
  for (const auto& [discRadius, found] : std::vector<std::pair<int, int>>{{16, -1}, {18, 1}}) {
    SCOPED_TRACE(discRadius);
    // Only the disc changes between the two runs. Both rings have around 2000 points and always
    // count, so with the small disc two parts remain, one too few for a mark.
    const C24BitMap picture = ColourPicture(510, 200, [&](int x, int y) {
      return Ring(250, 100, 0, discRadius)(x, y) || Ring(250, 100, 30, 40)(x, y) ||
             Ring(250, 100, 50, 56)(x, y);
    });
    double x = 0, y = 0;
    EXPECT_EQ(FindRingSymbol(picture, x, y), found);
  }
}

// The missing corner is the sum of its two neighbours minus the opposite corner: x = 900 + 90 -
// 100 = 890 and y = 110 + 1300 - 100 = 1310. The marks run top left, top right, bottom left,
// bottom right, so mark 0 lies opposite mark 3.
TEST(CompleteMissingMark, ParallelogramCorner) {
  double x[4] = {100, 900, 90, 0}, y[4] = {100, 110, 1300, 0};
  int status[4] = {1, 1, 1, -1};
  CompleteMissingMark(x, y, status);
  EXPECT_EQ(status[3], 2);
  EXPECT_DOUBLE_EQ(x[3], 890);
  EXPECT_DOUBLE_EQ(y[3], 1310);

  // With two marks missing the other two do not fix a parallelogram, so statuses and positions
  // must stay as they were.
  double x2[4] = {1, 2, 3, 4}, y2[4] = {5, 6, 7, 8};
  int two[4] = {1, -1, -1, 1};
  CompleteMissingMark(x2, y2, two);
  EXPECT_EQ(two[1], -1);
  EXPECT_EQ(two[2], -1);
  EXPECT_EQ(x2[1], 2);
  EXPECT_EQ(y2[2], 7);
}

// --- readers ---------------------------------------------------------------------------------

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary that is flushed and closed at the end of this statement, so the file
  // is complete before a reader opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ASSERT_TRUE needs a function that returns void. A failure here leaves only this helper; the
// calling test goes on.
void WriteGreyJpeg(const std::string& path, int w, int h) {
  std::vector<uint8_t> row(size_t(w), 200);
  ASSERT_TRUE(picturefiles::WriteJpegFile(path, w, h, picturefiles::JpegPixels::kGrey,
                                          [&](int) { return row.data(); }, {}));
}

TEST(SheetReaders, ChoiceByEndingAndTopDownFiles) {
  TempFolder folder;
  testkit::FormSheet sheet;
  sheet.width = 5;
  sheet.height = 3;
  sheet.rgb.assign(5 * 3 * 3, 255);
  // FormSheet stores red first with the top row first, while the loaded bitmap stores blue first.
  // The same value is therefore looked up below as byte 2 of PixelAt(0, 0).
  sheet.rgb[0] = 10;  // top-left pixel: red 10
  const std::string bmp = folder.File("sheet.bmp");
  ASSERT_TRUE(testkit::SaveBmp24(sheet, bmp));
  const std::string jpeg = folder.File("sheet.jpg");
  ASSERT_TRUE(testkit::SaveJpeg(sheet, jpeg));

  C24BitMap loaded;
  ASSERT_TRUE(LoadSheetImage(bmp, loaded));
  EXPECT_EQ(loaded.width, 5);
  EXPECT_EQ(loaded.PixelAt(0, 0)[2], 10);

  // The same BMP named ".Bmp" is read as JPEG and fails; a JPEG named so is read.
  const std::string mixed = folder.File("sheet.Bmp");
  std::filesystem::copy_file(bmp, mixed);
  EXPECT_FALSE(LoadSheetImage(mixed, loaded));
  std::filesystem::copy_file(jpeg, folder.File("jpeg.Bmp"));
  ASSERT_TRUE(LoadSheetImage(folder.File("jpeg.Bmp"), loaded));
  EXPECT_EQ(loaded.height, 3);
  const std::string upper = folder.File("SHEET.BMP");
  std::filesystem::copy_file(bmp, upper);
  EXPECT_TRUE(LoadSheetImage(upper, loaded));

  // A top-down file (negative height, top row stored first) comes out upside down with a
  // positive height.
  const std::string bottomUp = ReadBytes(bmp);
  // A row of 5 pixels takes 15 bytes, and BMP rows are padded to a multiple of 4, hence 16.
  const size_t stride = 16;
  std::string bytes = bottomUp.substr(0, 54);
  // In the bottom-up file row 2 is the top of the picture. Copying from row 2 down to row 0 puts
  // the top row first, as a top-down file has it.
  for (int row = 2; row >= 0; --row) bytes += bottomUp.substr(54 + row * stride, stride);
  const int32_t negative = -3;
  // Byte 22 holds the height: 14 bytes of file header, then 8 bytes into the info header.
  std::memcpy(&bytes[22], &negative, 4);
  const std::string topDown = folder.File("topdown.bmp");
  WriteBytes(topDown, bytes);
  ASSERT_TRUE(LoadSheetImage(topDown, loaded));
  EXPECT_EQ(loaded.height, 3);
  EXPECT_EQ(loaded.info.biHeight, 3);
  EXPECT_EQ(loaded.PixelAt(0, 2)[2], 10);
  EXPECT_EQ(loaded.PixelAt(0, 0)[2], 255);

  // A grey JPEG is read as colour.
  const std::string grey = folder.File("grey.jpg");
  WriteGreyJpeg(grey, 8, 8);
  ASSERT_TRUE(LoadSheetImage(grey, loaded));
  EXPECT_EQ(loaded.width, 8);
  // JPEG is lossy, so the stored 200 may come back slightly changed.
  EXPECT_NEAR(loaded.PixelAt(3, 3)[0], 200, 2);
  EXPECT_EQ(loaded.PixelAt(3, 3)[0], loaded.PixelAt(3, 3)[2]);
}

TEST(SheetReaders, BadFilesAreFailedReads) {
  TempFolder folder;
  testkit::FormSheet sheet;
  sheet.width = 40;
  sheet.height = 30;
  sheet.rgb.assign(40 * 30 * 3, 128);
  ASSERT_TRUE(testkit::SaveBmp24(sheet, folder.File("good.bmp")));
  ASSERT_TRUE(testkit::SaveJpeg(sheet, folder.File("good.jpg")));
  const std::string bmp = ReadBytes(folder.File("good.bmp"));
  const std::string jpeg = ReadBytes(folder.File("good.jpg"));
  // The string is taken by value, so the good file stays intact for the other cases. The
  // replacement has the same length, which keeps all later offsets valid.
  auto withInt = [](std::string bytes, int at, int32_t value) {
    bytes.replace(size_t(at), 4, reinterpret_cast<const char*>(&value), 4);
    return bytes;
  };
  auto withShort = [](std::string bytes, int at, uint16_t value) {
    bytes.replace(size_t(at), 2, reinterpret_cast<const char*>(&value), 2);
    return bytes;
  };
  // Counted from the marker, the precision is at byte 4, the height at 5 and 6, the width at 7 and
  // 8 and the number of components at 9; the edits below rely on these offsets.
  const size_t sof = jpeg.find("\xFF\xC0", 0, 2);  // the frame: length, precision, height, width
  ASSERT_NE(sof, std::string::npos);
  std::string badPrecision = jpeg;
  badPrecision[sof + 4] = 3;
  std::string noComponents = jpeg;
  noComponents[sof + 9] = 0;
  std::string garbage = jpeg;
  // The first two bytes, the start marker, are kept so that the file still begins as a JPEG;
  // everything from there to the frame is overwritten.
  for (size_t i = 2; i < sof; ++i) garbage[i] = char(0x5A);
  std::string oversizedJpeg = jpeg;
  // The bytes EA 60 are 60000, high byte first as JPEG stores it.
  oversizedJpeg[sof + 5] = char(0xEA);
  oversizedJpeg[sof + 6] = char(0x60);
  oversizedJpeg[sof + 7] = char(0xEA);
  oversizedJpeg[sof + 8] = char(0x60);

  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
  };
  // The name of each case selects the reader, so it must match the kind of bytes. In the BMP cases
  // byte 0 is the signature, 18 the width, 22 the height, 28 the bits per pixel and 30 the
  // compression.
  const Case cases[] = {
      {"a JPEG of 3-bit samples", "precision.jpg", badPrecision},
      {"a JPEG frame without components", "components.jpg", noComponents},
      {"a JPEG without its tables", "garbage.jpg", garbage},
      {"a JPEG cut inside its header", "cut.jpg", jpeg.substr(0, 40)},
      {"a JPEG that claims 60000 x 60000 pixels", "huge.jpg", oversizedJpeg},
      {"not a JPEG at all", "text.jpg", "hello"},
      {"a BMP shorter than its pixels", "short.bmp", bmp.substr(0, bmp.size() - 1)},
      {"a BMP of 8 bits", "eight.bmp", withShort(bmp, 28, 8)},
      {"a compressed BMP", "rle.bmp", withInt(bmp, 30, 1)},
      {"a BMP 40000 pixels wide", "wide.bmp", withInt(bmp, 18, 40000)},
      {"a BMP of 20000 x 20000 pixels", "many.bmp", withInt(withInt(bmp, 18, 20000), 22, 20000)},
      {"a BMP without signature", "nosig.bmp", withShort(bmp, 0, 0x4141)},
      {"a header only", "header.bmp", bmp.substr(0, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.File(c.name);
    WriteBytes(path, c.bytes);
    C24BitMap loaded;
    // The 2 x 2 bitmap stands for an earlier picture. The readers fill a local bitmap and move it
    // into the caller's only at the end, so a failure at any step must leave this one in place.
    loaded.Create(2, 2);
    EXPECT_FALSE(LoadSheetImage(path, loaded));
    EXPECT_EQ(loaded.width, 2) << "the bitmap stays as it was";
  }
  C24BitMap loaded;
  EXPECT_FALSE(LoadSheetImage(folder.File("missing.jpg"), loaded));
  // A path shorter than three characters has no ending to compare and goes to the JPEG reader,
  // which fails to open it.
  EXPECT_FALSE(LoadSheetImage("ab", loaded));
  // A JPEG cut in its pixel data is still read (libjpeg fills the rest).
  testkit::FormSheet noisy;
  noisy.width = 64;
  noisy.height = 64;
  // Varied values keep the compressed data long, so that cutting it in half really removes picture
  // content.
  for (int i = 0; i < 64 * 64 * 3; ++i) noisy.rgb.push_back(uint8_t((i * 7919) % 251));
  ASSERT_TRUE(testkit::SaveJpeg(noisy, folder.File("noisy.jpg")));
  const std::string full = ReadBytes(folder.File("noisy.jpg"));
  // FF DA starts the scan. The cut is made halfway between there and the end, so the headers and
  // tables stay whole.
  const size_t scan = full.find("\xFF\xDA", 0, 2);
  ASSERT_NE(scan, std::string::npos);
  WriteBytes(folder.File("truncated.jpg"), full.substr(0, scan + (full.size() - scan) / 2));
  EXPECT_TRUE(LoadSheetImage(folder.File("truncated.jpg"), loaded));
  EXPECT_EQ(loaded.width, 64);
}

// --- fill marks ------------------------------------------------------------------------------

TEST(FillMarks, MeanAndThreshold) {
  C24BitMap white = ColourPicture(100, 100, [](int, int) { return false; });
  EXPECT_DOUBLE_EQ(MeanInCircle(white, 50, 50, 20), 255);
  // An area counts as filled when its mean is at or below the threshold: 255 is not below 254, but
  // it equals 255.
  for (const auto& [threshold, expected] : std::vector<std::pair<int, int>>{{254, 0}, {255, 1}}) {
    double x = 50, y = 50;
    EXPECT_EQ(ReadFillMark(white, x, y, 20, threshold), expected) << threshold;
    EXPECT_EQ(x, 50) << "an even area leaves a whole-pixel position as it is";
    EXPECT_EQ(y, 50);
  }
  // A mean exactly at the threshold reads as filled.
  C24BitMap half;
  half.Create(100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) half.SetPixel(x, y, 100, 0, 0);
  double x = 50, y = 50;
  EXPECT_EQ(ReadFillMark(half, x, y, 30, 100), 1);
  EXPECT_EQ(ReadFillMark(half, x, y, 30, 99), 0);
  // Only the first byte (blue) of each pixel counts.
  EXPECT_DOUBLE_EQ(MeanInCircle(half, 50, 50, 10), 100);
}

TEST(FillMarks, RefinementSquareOfDiameter70) {
  // With diameter 70 the square runs from 35 before to 35 after a whole-pixel position.
  for (const auto& [offset, moves] : std::vector<std::pair<int, bool>>{{35, true}, {36, false},
                                                                       {-35, true}, {-36, false}}) {
    SCOPED_TRACE(offset);
    // A single dark pixel acts as a probe: the centre moves only if the square includes it.
    // Offsets of 35 move it and 36 do not, on either side, so the square is 35 + 1 + 35 = 71
    // pixels wide.
    C24BitMap picture = ColourPicture(200, 200, [&](int x, int y) { return x == 100 + offset && y == 100; });
    double x = 100, y = 100;
    RefineMarkCentre(picture, x, y, 70);
    EXPECT_EQ(x != 100, moves);
    EXPECT_EQ(y, 100);
  }
}

// The start lies 10 pixels off in both directions, and the refined position comes back through x
// and y, zero-based unlike the ring centres. Even a circle of the full diameter 50 round the disc
// of radius 20 has a mean of about 255 x (1 - 400 / 625) = 92, below the threshold of 128.
TEST(FillMarks, RefinementFindsTheDarkCentre) {
  C24BitMap picture = ColourPicture(200, 200, Ring(90, 110, 0, 20));
  double x = 100, y = 100;
  EXPECT_EQ(ReadFillMark(picture, x, y, 50, 128), 1);
  EXPECT_NEAR(x, 90, 0.5);
  EXPECT_NEAR(y, 110, 0.5);
}

TEST(FillMarks, UnreadableMarks) {
  C24BitMap white = ColourPicture(50, 50, [](int, int) { return false; });
  struct Case {
    const char* what;
    double x, y;
    int diameter;
  };
  const Case cases[] = {
      {"negative diameter", 10, 10, -4},
      {"diameter beyond the limit", 10, 10, 6001},
      {"position not a number", std::nan(""), 10, 20},
      {"position infinitely far", 10, INFINITY, 20},
      {"position too far away", 2e9, 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double x = c.x, y = c.y;
    // With a threshold of 255 any area that is read counts as filled, so 0 can only mean that the
    // mark was turned down.
    EXPECT_EQ(ReadFillMark(white, x, y, c.diameter, 255), 0);
    // NaN is not equal to itself, so an unchanged NaN needs its own test.
    EXPECT_TRUE(x == c.x || (std::isnan(x) && std::isnan(c.x)));
    EXPECT_EQ(y, c.y);
  }
  // Far outside, but within the limit, the border pixels are read.
  double x = -1000, y = 5000;
  EXPECT_EQ(ReadFillMark(white, x, y, 20, 255), 1);
  // Diameter 0 reads the one pixel the position is pulled onto.
  x = 10.5;
  y = 10.5;
  EXPECT_EQ(ReadFillMark(white, x, y, 0, 255), 1);
  EXPECT_EQ(x, 10);
}

}  // namespace
}  // namespace fitting
