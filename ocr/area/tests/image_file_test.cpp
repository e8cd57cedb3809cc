// Tests of the image-file classes on real files, read through convert.dll and PdfRaster.dll.
#include "area/image_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <fstream>

#include "area/dib_writers.h"
#include "test_pages.h"
#include "testkit/HostileFiles.h"

namespace {

using namespace area;
using namespace area_test;

// Each test gets a new fixture, so it starts with an empty folder of its own and with the library
// folder set back to LibDir(), even after a test that pointed it elsewhere.
class ImageFiles : public testing::Test {
 protected:
  void SetUp() override { SetImageLibraryFolder(LibDir()); }
  TempDir dir;
};

// Checks with EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The
// path comes back even when the write failed, so calls can be nested in other expressions.
std::string Save(const DibObject* d, const std::string& path, int format) {
  EXPECT_EQ(DibSave(d, path.c_str(), format, nullptr), 1) << path;
  return path;
}

// Returns -1 when no class takes the extension, which keeps that case apart from the 0 of a load
// that was tried and failed.
int LoadInto(const std::string& path, CPageImage& page) {
  auto file = ImageFileForPath(path.c_str());
  if (!file) return -1;
  return file->Load(&page, 0, 0);
}

// Upper and mixed case extensions are accepted, and a name without an extension gives null. "jpg"
// is known while "jpeg" is not.
TEST_F(ImageFiles, ClassByExtension) {
  struct Case {
    const char* path;
    bool made;
  } cases[] = {{"a.bmp", true},  {"a.TIF", true},  {"a.tiff", true}, {"a.BKI", true}, {"a.png", true},
               {"a.Jpg", true},  {"a.pdf", true},  {"a.pcx", false}, {"a.doc", false}, {"a", false},
               {"a.jpeg", false}};
  for (const Case& c : cases) EXPECT_EQ(ImageFileForPath(c.path) != nullptr, c.made) << c.path;
}

TEST_F(ImageFiles, PalettesDecideTheDepthOfThePage) {
  struct Case {
    uint32_t kind;
    int depth;
  } cases[] = {{kDibPal8, 24}, {kDibPal4, 24}, {kDibGray4, 8}, {kDibGray8, 8}, {kDibPal1, 1}, {kDib565, 24},
               {kDibRgb32, 24}};
  for (const Case& c : cases) {
    // A width of 33 leaves padding at the end of the rows at each of these depths: 33 pixels of 24
    // bits are 99 bytes in a row of 100, and 33 pixels of 8 bits fill 33 of 36.
    DibPtr d = RandomDib(c.kind, 33, 17, c.kind);
    const std::string path = Save(d.get(), dir.File("page.bmp"), kDibFormatBmp);
    CPageImage page;
    ASSERT_EQ(LoadInto(path, page), 1) << c.kind;
    EXPECT_EQ(page.GetBitsPerPixel(), c.depth) << c.kind;
    EXPECT_EQ(page.width, 33);
    if (c.depth == 1) continue;
    DibPtr back(DibCropHandle(page.GetDib(), nullptr, 0, kDibMemMoveable));
    // Colours are compared only for the 24-bit pages; the grey ones are checked by depth and
    // width.
    if (c.depth == 24) ExpectSamePixels(d.get(), back.get());
  }
}

TEST_F(ImageFiles, FormatsAreToldByContentNotByName) {
  DibPtr d = RandomDib(kDibRgb24, 20, 10);
  CPageImage png, bki;
  const std::string pngAsJpg = dir.File("page.jpg");
  ASSERT_EQ(DibSavePng(d.get(), pngAsJpg.c_str(), nullptr), 1);
  ASSERT_EQ(LoadInto(pngAsJpg, png), 1);
  DibPtr back(DibCropHandle(png.GetDib(), nullptr, 0, kDibMemMoveable));
  // Equal pixels also show that the lossless PNG data was read, whatever the name says.
  ExpectSamePixels(d.get(), back.get());
  const std::string tiffAsBki = dir.File("page.BKI");
  ASSERT_EQ(DibSaveTiff(d.get(), tiffAsBki.c_str(), nullptr), 1);
  ASSERT_EQ(LoadInto(tiffAsBki, bki), 1);
  EXPECT_EQ(bki.GetBitsPerPixel(), 24);
}

TEST_F(ImageFiles, RunLengthAndDamagedFilesFailCleanly) {
  // An 8-bit run-length BMP: 4 x 2, each row "4 pixels of 7", end of line, end of picture.
  const uint8_t rle[] = {4, 7, 0, 0, 4, 7, 0, 1};
  // The positive height means bottom-up rows, which run-length bitmaps require. The 8 encoded
  // bytes need exactly the room of two plain 4-byte rows.
  BITMAPINFOHEADER h{40, 4, 2, 1, 8, BI_RLE8, sizeof rle, 0, 0, 0, 0};
  DibPtr r(DibCreateFromHeader(&h, nullptr, kDibMemMoveable));
  std::memcpy(r->memory->bits, rle, sizeof rle);
  std::vector<std::string> bad = {Save(r.get(), dir.File("rle.bmp"), kDibFormatBmp)};

  DibPtr d = RandomDib(kDibRgb24, 64, 64);
  for (const char* ext : {"bmp", "png", "jpg", "tif"}) {
    const std::string path = dir.File(std::string("whole.") + ext);
    const int format = ext[0] == 'b' ? kDibFormatBmp : ext[0] == 'p' ? kDibFormatPng : ext[0] == 'j' ? kDibFormatJpeg : kDibFormatTiff;
    Save(d.get(), path, format);
    const auto size = std::filesystem::file_size(path);
    const std::string cut = dir.File(std::string("cut.") + ext);
    std::filesystem::copy_file(path, cut, std::filesystem::copy_options::overwrite_existing);
    // Half of the file keeps the header intact, so the reader gets past the signature and runs out
    // of data later on.
    std::filesystem::resize_file(cut, size / 2);
    bad.push_back(cut);
    // A BMP whose header promises more rows than the file holds.
    if (format == kDibFormatBmp) {
      const std::string tall = dir.File("tall.bmp");
      std::filesystem::copy_file(path, tall);
      // Opening for both reading and writing keeps the existing bytes; output mode alone would
      // truncate the file.
      std::fstream f(tall, std::ios::in | std::ios::out | std::ios::binary);
      const int32_t height = 100000;
      // The height field sits at byte 22: 14 bytes of file header, then 4 of header size and 4 of
      // width. At 192 bytes a row, 100000 rows would need 19.2 million bytes, while the file holds
      // 64 rows, or 12288 bytes.
      f.seekp(22);
      f.write(reinterpret_cast<const char*>(&height), 4);
      bad.push_back(tall);
    }
  }
  const std::string garbage = dir.File("garbage.png");
  std::ofstream(garbage) << "not a picture at all";
  bad.push_back(garbage);
  const std::string empty = dir.File("empty.tif");
  // The braces matter: with parentheses this statement would declare a variable named empty
  // instead of creating the file.
  std::ofstream{empty};
  bad.push_back(empty);
  bad.push_back(dir.File("missing.bmp"));
  for (const std::string& path : bad) {
    CPageImage page;
    // The expected value is 0 and not -1, so a class was found for the name and it was the load
    // itself that failed. The page must then stay empty, with depth 0 and no plane.
    EXPECT_EQ(LoadInto(path, page), 0) << path;
    EXPECT_EQ(page.GetBitsPerPixel(), 0) << path;
    EXPECT_EQ(page.GetPlane(), nullptr) << path;
  }
}

TEST_F(ImageFiles, MissingReaderLibraryFailsTheLoad) {
  DibPtr d = RandomDib(kDibGray8, 8, 8);
  const std::string path = Save(d.get(), dir.File("page.bmp"), kDibFormatBmp);
  // This folder holds only the bitmap just written, so no reader library can be found in it.
  SetImageLibraryFolder(dir.Path());
  CPageImage page;
  EXPECT_EQ(LoadInto(path, page), 0);
  SetImageLibraryFolder(LibDir());
  // The same page object and file load once the folder is right again, so an earlier failure must
  // not be remembered.
  EXPECT_EQ(LoadInto(path, page), 1);
}

TEST_F(ImageFiles, OneBitPagesSaveAsGroupFourTiffAndOneBitBmpAndNeverAsJpeg) {
  CPageImage page;
  // A width of 77 is not a multiple of 8: a plane row takes 10 bytes, and the last 3 bits of each
  // are unused.
  AttachPlaneFrom(page, 77, 31, [](int x, int y) { return (x / 3 + y / 2) % 4 == 0; });
  const std::vector<uint8_t> plane = PlaneCopy(page);

  const std::string jpg = dir.File("page.jpg");
  EXPECT_EQ(CJPGImageFile(jpg.c_str()).Save(&page, 0), 0);
  EXPECT_EQ(CPDFImageFile(dir.File("page.pdf").c_str()).Save(&page, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(jpg));

  const std::string tif = dir.File("page.BKI");
  ASSERT_EQ(CTIFFImageFile(tif.c_str()).Save(&page, 0), 1);
  TIFF* t = TIFFOpen(tif.c_str(), "r");
  ASSERT_NE(t, nullptr);
  // The start values are ones the checks below reject, so a tag that is absent cannot pass.
  // Photometric needs this most, since PHOTOMETRIC_MINISWHITE is 0.
  uint16_t compression = 0, photometric = 9;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFClose(t);
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
  CPageImage fromTiff;
  ASSERT_EQ(LoadInto(tif, fromTiff), 1);
  EXPECT_EQ(fromTiff.GetBitsPerPixel(), 1);
  EXPECT_EQ(PlaneCopy(fromTiff), plane);

  const std::string bmp = dir.File("page.bmp");
  ASSERT_EQ(CDIBImageFile(bmp.c_str()).Save(&page, 0), 1);
  // 62 bytes are the 14-byte file header, the 40-byte info header and two palette entries of 4
  // bytes. A row of 77 bits takes 10 bytes, padded to 12, so the file has 62 + 372 = 434 bytes.
  EXPECT_EQ(std::filesystem::file_size(bmp), 62u + 12u * 31u);
  CPageImage fromBmp;
  ASSERT_EQ(LoadInto(bmp, fromBmp), 1);
  EXPECT_EQ(PlaneCopy(fromBmp), plane);
}

TEST_F(ImageFiles, GreyAndColourPagesSaveTheirOwnPictures) {
  CPageImage grey;
  // LoadFromDib reports success with 0, unlike Load and Save, which return 1. The resolution is in
  // pixels per metre: 11811 x 0.0254 is 300 dpi, the value expected back from the TIFF.
  ASSERT_EQ(grey.LoadFromDib(MakeDib8(40, 20, [](int x, int y) { return (x * 9 + y * 5) % 256; }, 11811)), 0);
  const std::string tif = dir.File("grey.tif");
  ASSERT_EQ(CTIFFImageFile(tif.c_str()).Save(&grey, 0), 1);
  CPageImage back;
  ASSERT_EQ(LoadInto(tif, back), 1);
  EXPECT_EQ(back.GetBitsPerPixel(), 8);
  EXPECT_EQ(back.GetResolution(), 300);
  EXPECT_EQ(PlaneCopy(back), PlaneCopy(grey));
  const std::string jpg = dir.File("grey.jpg");
  ASSERT_EQ(CJPGImageFile(jpg.c_str()).Save(&grey, 0), 1);
  CPageImage fromJpg;
  ASSERT_EQ(LoadInto(jpg, fromJpg), 1);
  // JPEG is lossy, so the depth is compared here and not the plane.
  EXPECT_EQ(fromJpg.GetBitsPerPixel(), 8);
}

// A PDF written by Qt: pages of large printed digits.
std::string WritePdf(const std::string& path, int pages) {
  QPdfWriter pdf(QString::fromStdString(path));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(300);
  QPainter p(&pdf);
  for (int i = 0; i < pages; ++i) {
    // The painter opens on the first page, so a page break is needed only before the later ones.
    if (i) pdf.newPage();
    QFont font("DejaVu Sans");
    font.setPixelSize(120);
    p.setFont(font);
    p.drawText(300, 600, "No. 20261219");
    p.fillRect(300, 900, 600, 60, Qt::black);
  }
  // Ending the painter completes the document, which a reader needs before it can open the file.
  p.end();
  return path;
}

TEST_F(ImageFiles, PdfFirstPageAt300Dpi) {
  const std::string path = WritePdf(dir.File("page.pdf"), 2);
  CPageImage page;
  ASSERT_EQ(LoadInto(path, page), 1);
  EXPECT_EQ(page.GetBitsPerPixel(), 24);
  // A4 is 210 x 297 mm, which at 300 dpi gives 2480.3 x 3507.9 pixels; the tolerance of 2 allows
  // for rounding.
  EXPECT_NEAR(page.width, 2480, 2);
  EXPECT_NEAR(page.height, 3508, 2);
  EXPECT_EQ(page.GetResolution(), 300);
  // The bar is drawn at rows 900 to 959 from the margin, so row 950 hits it as long as the top
  // margin is at most 50 pixels.
  EXPECT_TRUE(Ink(page, 600, 950)) << "the black bar (placed inside the writer's page margins)";
  EXPECT_FALSE(Ink(page, 1500, 2000)) << "paper";
}

// A well-formed document of one page with the given media box, or of no page for an empty box.
std::string WriteMinimalPdf(const std::string& path, const std::string& mediaBox) {
  // The order of the objects is their numbering: the catalog is 1, the page tree 2 and the page 3,
  // as the references between them expect.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  if (mediaBox.empty()) {
    objects.push_back("<< /Type /Pages /Kids [] /Count 0 >>");
  } else {
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " >>");
  }
  std::ofstream(path, std::ios::binary) << testkit::hostile::PdfOfObjects(objects);
  return path;
}

TEST_F(ImageFiles, PdfWithoutPagesOrBrokenFailsCleanly) {
  const std::string none = WriteMinimalPdf(dir.File("none.pdf"), "");
  const std::string whole = WritePdf(dir.File("whole.pdf"), 1);
  const std::string cut = dir.File("cut.pdf");
  std::filesystem::copy_file(whole, cut);
  // A PDF keeps its cross-reference table and trailer at the end, so the first third has lost
  // both.
  std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 3);
  const std::string fake = dir.File("fake.pdf");
  std::ofstream(fake) << "%PDF-1.4 nothing else";
  for (const std::string& path : {none, cut, fake, dir.File("missing.pdf")}) {
    CPageImage page;
    EXPECT_EQ(LoadInto(path, page), 0) << path;
    EXPECT_EQ(page.GetBitsPerPixel(), 0) << path;
  }
}

TEST_F(ImageFiles, PdfPageBoxBeyondThePictureLimitFailsCleanly) {
  CPageImage small;
  // The accepted box shows that the minimal document itself is readable, so the failures below
  // come from the box sizes. 72 points are one inch, hence 300 pixels.
  EXPECT_EQ(LoadInto(WriteMinimalPdf(dir.File("small.pdf"), "[0 0 72 36]"), small), 1);
  EXPECT_EQ(small.width, 300);
  // A height of about 9 x 10^129 points, a width of 10^130 points, a width just past the picture
  // limit at 300 dpi.
  const std::string huge = "1" + std::string(130, '0');
  // The two long numbers fit a double but no integer type and no float. 14401 points make about
  // 60004 pixels, where 14400 would make 60000.
  const std::string boxes[] = {"[0 0 72 " + std::string(130, '8') + "]", "[0 0 " + huge + " 36]",
                               "[0 0 14401 72]"};
  for (const std::string& box : boxes) {
    CPageImage page;
    EXPECT_EQ(LoadInto(WriteMinimalPdf(dir.File("box.pdf"), box), page), 0) << box;
    EXPECT_EQ(page.GetBitsPerPixel(), 0) << box;
  }
}

// A page of a few kilobytes that strokes a line across itself 10^6 times renders for an hour:
// its load fails within the render limits, and the next document loads as ever.
TEST_F(ImageFiles, PdfPageThatRendersForeverFailsAndTheNextLoads) {
  const std::string heavy = dir.File("strokes.pdf");
  std::ofstream(heavy, std::ios::binary) << testkit::hostile::PdfStrokingLines(100, 2);
  // The small size shows that the cost lies in the drawing and not in the amount of data.
  ASSERT_LT(std::filesystem::file_size(heavy), 8000u);
  CPageImage page;
  EXPECT_EQ(LoadInto(heavy, page), 0);
  EXPECT_EQ(page.GetBitsPerPixel(), 0);
  const std::string few = dir.File("few.pdf");
  std::ofstream(few, std::ios::binary) << testkit::hostile::PdfStrokingLines(3, 1);
  CPageImage next;
  // This load runs in the same process right after the failed one, so nothing of the abandoned
  // rendering may linger.
  ASSERT_EQ(LoadInto(few, next), 1);
  EXPECT_TRUE(Ink(next, 1240, 1754)) << "the lines cross the middle of the page";
  EXPECT_FALSE(Ink(next, 2000, 500));
}

}  // namespace

int main(int argc, char** argv) {
  // The application object must exist before any test draws text. Qt and GoogleTest each remove
  // the arguments they recognise, so both work on the same argc and argv.
  QGuiApplication app(argc, argv);  // fonts for the PDF pages the tests write
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
