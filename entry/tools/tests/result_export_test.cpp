// The result export on a real program folder: every offered format written and read back, the
// renumbering, the size tuning, the full export with the database, and clearing only what was
// exported.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/entry_table.h"
#include "tools/result_export.h"
#include "work_test_support.h"

using namespace entrytools;
using namespace toolstest;

namespace {

// A temporary program folder. Photos uses one seed per name, so a person's files are identical in
// all folders but differ from everyone else's. That lets a mix-up of people show in the bytes.
struct Folder {
  testkit::TempFolder dir{"export-test"};
  std::string Work(const std::string& sub) const { return dir.Path() + "/" + sub; }
  void Photos(const std::vector<std::string>& names, const std::vector<std::string>& folders = {"SavePic"}) {
    int seed = 1;
    for (const std::string& n : names) {
      for (const std::string& f : folders) WriteJpeg(Work(f) + "/" + n, Photo(96, 128, seed));
      ++seed;
    }
  }
};

}  // namespace

TEST(ResultExport, EveryOfferedFormatIsWrittenAndReadsBack) {
  // One row for each output kind, with the extension and the detected file type it must produce.
  // TGA has no signature at its start, so it is detected as kOther and its header is checked by
  // hand instead.
  struct Case {
    bool jpeg;
    int format;
    int tiffOption;
    const char* extension;
    picturefiles::FileFormat sniffed;
  } cases[] = {
      {true, 0, kTiffNone, ".jpg", picturefiles::FileFormat::kJpeg},
      {false, kFormatPng, kTiffNone, ".png", picturefiles::FileFormat::kPng},
      {false, kFormatBmp, kTiffNone, ".bmp", picturefiles::FileFormat::kBmp},
      {false, kFormatTiff, TiffJpegOption(50), ".tif", picturefiles::FileFormat::kTiff},
      {false, kFormatTiff, kTiffPackbits, ".tif", picturefiles::FileFormat::kTiff},
      {false, kFormatTga, kTiffNone, ".tga", picturefiles::FileFormat::kOther},
  };
  // The quality sits above the low 16 bits: 50 x 65536 + 7 = 3276807.
  EXPECT_EQ(TiffJpegOption(50), 3276807);
  for (const Case& c : cases) {
    Folder f;
    f.Photos({"A.jpg", "B.jpg", "C.jpg"});
    ExportChoice choice;
    choice.targetGbk = "FinPic";
    choice.jpeg = c.jpeg;
    choice.format = c.format;
    choice.tiffOption = c.tiffOption;
    int lastDone = 0, lastTotal = 0;
    const ExportReport r = RunResultExport(f.dir.Path(), choice, [&](int d, int t) { lastDone = d, lastTotal = t; });
    EXPECT_EQ(r.written, 3) << c.extension;
    EXPECT_EQ(lastDone, 3);
    EXPECT_EQ(lastTotal, 3);
    for (const char* stem : {"A", "B", "C"}) {
      const std::string out = f.Work("FinPic") + "/" + stem + c.extension;
      EXPECT_EQ(picturefiles::SniffFile(out), c.sniffed) << out;
      if (c.format == kFormatTga) {
        // TGA header: true-colour image (type 2, or 10 run-length), width and height little-endian.
        std::ifstream in(out, std::ios::binary);
        unsigned char h[18] = {};
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(h), 18)) << out;
        EXPECT_TRUE(h[2] == 2 || h[2] == 10);
        EXPECT_EQ(h[12] | h[13] << 8, 96);
        EXPECT_EQ(h[14] | h[15] << 8, 128);
        EXPECT_GE(h[16], 24);
        // The other formats are read back with LoadPicture; for TGA the header has to be enough.
        continue;
      }
      picturefiles::Picture back;
      ASSERT_TRUE(picturefiles::LoadPicture(out, back)) << out;
      EXPECT_EQ(back.width, 96);
      EXPECT_EQ(back.height, 128);
    }
    EXPECT_EQ(Names(f.Work("SavePic")).size(), 3u) << "nothing is cleared unless asked";

    // The full export of the same three people with the database beside the photos.
    f.Photos({"A.jpg", "B.jpg", "C.jpg"}, {"UnitPic", "PicCut"});
    WriteEntryTable(f.dir.Path(), {"A", "B", "C"});
    choice.targetGbk = "Full";
    choice.full = true;
    const ExportReport full = RunResultExport(f.dir.Path(), choice);
    EXPECT_EQ(full.written, 3) << c.extension;
    EXPECT_TRUE(full.databaseCopied);
    EXPECT_EQ(EntryNames(f.Work("Full/SaveData/qmtt.mdb")), (std::vector<std::string>{"A", "B", "C"}));
    for (const char* stem : {"A", "B", "C"}) {
      const std::string out = f.Work("Full/SavePic/") + stem + c.extension;
      EXPECT_EQ(picturefiles::SniffFile(out), c.sniffed) << out;
      // The chosen format applies to the finished photos; the cut photos go out as .jpg whatever
      // it is.
      EXPECT_TRUE(fs::exists(f.Work("Full/PicCut/") + stem + ".jpg"));
    }
  }
}

TEST(ResultExport, TransparentPngOnlyForPng) {
  Folder f;
  f.Photos({"A.jpg"});
  ExportChoice choice;
  choice.targetGbk = "out";
  choice.jpeg = false;
  choice.format = kFormatBmp;
  choice.transparent = false;  // the view passes the box only with PNG
  ASSERT_EQ(RunResultExport(f.dir.Path(), choice).written, 1);
  EXPECT_EQ(picturefiles::SniffFile(f.Work("out") + "/A.bmp"), picturefiles::FileFormat::kBmp);
}

TEST(ResultExport, RenumberingFollowsTheSerialRules) {
  Folder f;
  std::ofstream(f.dir.File("namingmethod.ini")) << "[method]\r\nprefix=QMpic\r\nconnect=\r\nSerialCount=4\r\nSerialStart=1\r\nPostFix=\r\n";
  // The numbers have gaps, so the renumbering is visible: the first photo keeps its name and the
  // later ones follow it as 2 and 3.
  f.Photos({"QMpic0001.jpg", "QMpic0003.jpg", "QMpic0007.jpg"}, {"SavePic", "UnitPic", "PicCut", "IdCardPic"});
  ExportChoice choice;
  choice.targetGbk = "FinPic";
  choice.renumber = true;
  const ExportReport photos = RunResultExport(f.dir.Path(), choice);
  // names lists the exported names in order, so entry i belongs to the i-th source photo.
  EXPECT_EQ(photos.names, (std::vector<std::string>{"QMpic0001.jpg", "QMpic0002.jpg", "QMpic0003.jpg"}));
  EXPECT_EQ(Names(f.Work("FinPic")), photos.names);

  choice.targetGbk = "Full";
  choice.full = true;
  const ExportReport full = RunResultExport(f.dir.Path(), choice);
  ASSERT_EQ(full.written, 3);
  // The cut photo and card picture of QMpic0003 go out as QMpic0002, byte for byte.
  std::ifstream a(f.Work("PicCut/QMpic0003.jpg"), std::ios::binary), b(f.Work("Full/PicCut/QMpic0002.jpg"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  // All four folders must use the same new names, or a person's pictures would no longer match.
  EXPECT_TRUE(fs::exists(f.Work("Full/IdCardPic/QMpic0002.jpg")));
  EXPECT_TRUE(fs::exists(f.Work("Full/UnitPic/QMpic0003.jpg")));
  EXPECT_TRUE(fs::exists(f.Work("Full/SavePic/QMpic0003.jpg")));
}

TEST(ResultExport, RenumberingPastTheSerialWidthNeverReusesAName) {
  // Twelve photos renumbered with one-digit serials: the names run past P-9, and no photo may
  // take the name of one exported before it, nor have its work files cleared without its export.
  Folder f;
  std::ofstream(f.dir.File("namingmethod.ini")) << "[method]\r\nprefix=P\r\nconnect=-\r\nSerialCount=1\r\nSerialStart=1\r\nPostFix=\r\n";
  std::vector<int> widths;
  for (int i = 0; i < 12; ++i) {
    const std::string name = std::string("s") + char('a' + i) + ".jpg";
    widths.push_back(60 + 4 * i);  // each photo recognisable by its width
    WriteJpeg(f.Work("SavePic/" + name), Photo(widths.back(), 80, i));
  }
  ExportChoice choice;
  choice.targetGbk = "FinPic";
  choice.renumber = true;
  // Clearing is on because a reused name would then lose a photo for good: overwritten in the
  // target and deleted at the source.
  choice.clearAfter = true;
  const ExportReport r = RunResultExport(f.dir.Path(), choice);
  // The first photo keeps its own name. "sa.jpg" has no readable digits, so the next name begins
  // at the start serial, P-1. After P-9 the number grows to P-10 even though the count is 1.
  const std::vector<std::string> expected{"sa.jpg", "P-1.jpg", "P-2.jpg", "P-3.jpg", "P-4.jpg", "P-5.jpg",
                                          "P-6.jpg", "P-7.jpg", "P-8.jpg", "P-9.jpg", "P-10.jpg", "P-11.jpg"};
  EXPECT_EQ(r.names, expected);
  EXPECT_EQ(r.written, 12);
  EXPECT_EQ(Names(f.Work("FinPic")).size(), 12u);
  for (size_t i = 0; i < expected.size(); ++i) {
    picturefiles::Picture p;
    ASSERT_TRUE(picturefiles::LoadPicture(f.Work("FinPic/" + expected[i]), p)) << expected[i];
    // The sources are exported in name order, so output i must have the width of source i: 60, 64
    // and so on up to 104.
    EXPECT_EQ(p.width, widths[i]) << expected[i] << " holds another photo";
  }
  EXPECT_TRUE(Names(f.Work("SavePic")).empty());
}

TEST(ResultExport, SizeTuningKeepsJpegsBetween13And24Kilobytes) {
  Folder f;
  WriteJpeg(f.Work("SavePic/big.jpg"), Photo(300, 400, 1, 60), 95);
  WriteJpeg(f.Work("SavePic/small.jpg"), Photo(200, 260, 2, 0), 95);
  ExportChoice choice;
  choice.targetGbk = "FinPic";
  choice.quality = 80;
  ASSERT_EQ(RunResultExport(f.dir.Path(), choice).written, 2);
  const auto big = fs::file_size(f.Work("FinPic/big.jpg"));
  // The reference is the same picture saved at the chosen quality of 80 without tuning. The
  // exported file is compared with it, so the test needs no exact byte counts.
  picturefiles::Picture bigPicture = Photo(300, 400, 1, 60);
  picturefiles::SaveJpeg(f.Work("reference.jpg"), bigPicture, 80);
  const auto atEighty = fs::file_size(f.Work("reference.jpg"));
  // If the picture were already within the limits, no tuning would take place and the comparison
  // below would mean nothing.
  ASSERT_GT(atEighty, 24u * 1024) << "the fixture must start above the limit";
  EXPECT_LT(big, atEighty);
  const auto small = fs::file_size(f.Work("FinPic/small.jpg"));
  picturefiles::SaveJpeg(f.Work("reference.jpg"), Photo(200, 260, 2, 0), 80);
  const auto smallAtEighty = fs::file_size(f.Work("reference.jpg"));
  ASSERT_LT(smallAtEighty, 13u * 1024);
  // Below 13 KB the quality is raised, so this file must come out larger than its reference.
  EXPECT_GT(small, smallAtEighty) << "written again at a higher quality";
}

TEST(ResultExport, ClearingRemovesOnlyWhatWasExported) {
  Folder f;
  f.Photos({"A.jpg", "B.jpg"}, {"SavePic", "PicCut", "SavePicBat"});
  // A cut photo without a finished photo is not part of the export, so clearing must leave it.
  WriteJpeg(f.Work("PicCut/orphan.jpg"), Photo(50, 60, 9));
  // Has the right extension but cannot be read. It counts as failed and must survive the clearing,
  // since no exported copy of it exists.
  std::ofstream(f.Work("SavePic/broken.jpg")) << "not a picture";
  std::ofstream(f.dir.File("temp.bmp")) << "preview";
  ExportChoice choice;
  choice.targetGbk = "sub/dir";  // created first
  choice.clearAfter = true;
  const ExportReport r = RunResultExport(f.dir.Path(), choice);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.failed, 1);
  // One failure does not prevent the clearing; it only keeps that photo out of it.
  EXPECT_TRUE(r.cleared);
  EXPECT_EQ(Names(f.Work("SavePic")), (std::vector<std::string>{"broken.jpg"}));
  EXPECT_EQ(Names(f.Work("PicCut")), (std::vector<std::string>{"orphan.jpg"}));
  // The backup copies of exported photos go together with the photos.
  EXPECT_TRUE(Names(f.Work("SavePicBat")).empty());
  EXPECT_TRUE(fs::exists(f.dir.File("temp.bmp"))) << "the live preview stays";
}

TEST(ResultExport, FailedTargetDeletesNothing) {
  Folder f;
  f.Photos({"A.jpg"});
  // A plain file with the target's name keeps the folder from being created. The export has to end
  // with an error before the clearing step, though clearing was asked for.
  std::ofstream(f.dir.File("blocked")) << "a file where the folder should be";
  ExportChoice choice;
  choice.targetGbk = "blocked";
  choice.clearAfter = true;
  const ExportReport r = RunResultExport(f.dir.Path(), choice);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(fs::exists(f.Work("SavePic/A.jpg")));
}

TEST(ResultExport, FullExportCopiesTheDatabaseAndEmptiesTheTableAfterwards) {
  Folder f;
  f.Photos({"P1.jpg", "P2.jpg"}, {"UnitPic", "PicCut", "SavePic"});
  // The original sheet is named after no person, so it is exported and cleared as a whole folder
  // and under its own name.
  WriteJpeg(f.Work("OriginalPic/table01.jpg"), Photo(120, 160, 5));
  WriteEntryTable(f.dir.Path(), {"P1", "P2"});
  ExportChoice choice;
  choice.targetGbk = "FinPic";
  choice.full = true;
  choice.jpeg = false;
  choice.format = kFormatPng;
  choice.clearAfter = true;
  const ExportReport r = RunResultExport(f.dir.Path(), choice);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.databaseCopied);
  // The copy has both rows while the source table is empty afterwards, so the database must be
  // copied before its rows are deleted. The other order would lose the entries.
  EXPECT_EQ(EntryNames(f.Work("FinPic/SaveData/qmtt.mdb")), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(EntryTableRows(f.Work("SaveData/qmtt.mdb")), 0);
  EXPECT_EQ(Names(f.Work("FinPic/SavePic")), (std::vector<std::string>{"P1.png", "P2.png"}));
  EXPECT_TRUE(Names(f.Work("FinPic/UnitPic")).empty()) << "other formats export no unit picture";
  EXPECT_EQ(Names(f.Work("FinPic/OriginalPic")), (std::vector<std::string>{"table01.jpg"}));
  // With PNG the unit pictures are not exported, but they are still cleared with their people.
  EXPECT_TRUE(Names(f.Work("UnitPic")).empty());
  EXPECT_TRUE(Names(f.Work("OriginalPic")).empty());
}

TEST(ResultExport, UnreadableDatabaseStopsAFullExportBeforeAnyPhoto) {
  Folder f;
  f.Photos({"P1.jpg"}, {"UnitPic", "SavePic"});
  fs::create_directories(f.Work("SaveData"));
  // The database is checked before the first photo is written. A failure there ends the export
  // with nothing written and, despite clearAfter, nothing deleted.
  std::ofstream(f.Work("SaveData/qmtt.mdb")) << "garbage that is not a database at all, long enough";
  ExportChoice choice;
  choice.targetGbk = "FinPic";
  choice.full = true;
  choice.clearAfter = true;
  const ExportReport r = RunResultExport(f.dir.Path(), choice);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.written, 0);
  EXPECT_TRUE(fs::exists(f.Work("UnitPic/P1.jpg")));
}
