// Photo files across the work folders: the shared-cut rule, deletion with DELPIC copies, all data,
// the batch log of a card, restore, the correction's rename with the table, and re-import.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/codepage.h"
#include "platform/dispatch.h"
#include "tools/correction.h"
#include "tools/entry_table.h"
#include "tools/photo_files.h"
#include "tools/reimport.h"
#include "work_test_support.h"

using namespace entrytools;
using namespace toolstest;

namespace {

// A temporary work folder with paths relative to it. Different seeds give different pictures, so
// comparing bytes shows which photo a file holds.
struct Work {
  testkit::TempFolder dir{"photo-files"};
  std::string P(const std::string& rel) const { return dir.Path() + "/" + rel; }
  void Put(const std::string& rel, int seed = 1) { WriteJpeg(P(rel), Photo(96, 128, seed)); }
  bool Has(const std::string& rel) const { return fs::exists(P(rel)); }
  std::string Bytes(const std::string& rel) const {
    std::ifstream in(P(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST(PhotoFiles, NameRules) {
  // A shared cut name needs the leading "~", some text and then an underscore with a number, so
  // "~_1.jpg" is an ordinary name. The last underscore counts: "~a_b_2.jpg" leads to "a_b.jpg". An
  // ordinary name is its own cut name.
  struct {
    const char* name;
    bool shared;
    const char* cut;
  } cases[] = {{"~abc_1.jpg", true, "abc.jpg"}, {"~a_1.jpg", true, "a.jpg"}, {"~_1.jpg", false, "~_1.jpg"},
               {"abc_1.jpg", false, "abc_1.jpg"}, {"~a_b_2.jpg", true, "a_b.jpg"}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsSharedCutName(c.name), c.shared) << c.name;
    EXPECT_EQ(CutPhotoName(c.name), c.cut) << c.name;
  }
  // An existing JPEG extension keeps its case, another extension stays as part of the name, and
  // surrounding blanks go.
  EXPECT_EQ(NormaliseJpegName("photo.JPG"), "photo.JPG");
  EXPECT_EQ(NormaliseJpegName("photo.png"), "photo.png.jpg");
  EXPECT_EQ(NormaliseJpegName(" photo "), "photo.jpg");
}

TEST(PhotoFiles, DeleteCurrentKeepsCopiesAndASharedCut) {
  Work w;
  fs::create_directories(w.P("delpic/piccut"));  // an older copy folder spelt in lower case
  for (const char* n : {"~abc_1.jpg", "abc_1.jpg"}) {
    w.Put(std::string("PicCut/") + n);
    w.Put(std::string("SavePic/") + n);
    w.Put(std::string("SavePicBat/") + n);
  }
  // The paths come with backslashes, as the browser lists them. The last argument is true while
  // browsing, where a shared cut photo is kept because other copies may still use it.
  DeleteCurrentPhoto(w.dir.Path(), "PicCut\\~abc_1.jpg", "SavePic\\~abc_1.jpg", true);
  DeleteCurrentPhoto(w.dir.Path(), "PicCut\\abc_1.jpg", "SavePic\\abc_1.jpg", true);
  EXPECT_TRUE(w.Has("PicCut/~abc_1.jpg")) << "the shared cut photo stays";
  EXPECT_FALSE(w.Has("PicCut/abc_1.jpg"));
  EXPECT_FALSE(w.Has("SavePic/~abc_1.jpg"));
  EXPECT_FALSE(w.Has("SavePicBat/abc_1.jpg"));
  // The copies land in the folder that already exists in lower case. On a case-sensitive file
  // system a second DELPIC tree would otherwise appear beside it.
  EXPECT_TRUE(w.Has("delpic/piccut/abc_1.jpg"));
  EXPECT_TRUE(w.Has("delpic/savepic/~abc_1.jpg"));
  EXPECT_FALSE(fs::exists(w.P("DELPIC/piccut"))) << "one folder whatever its spelling";

  // Outside browsing the cut photo goes too; a name with a separator touches nothing.
  w.Put("PicCut/x.jpg");
  w.Put("PicCut/y.jpg");
  w.Put("SavePic/y.jpg");
  // The path would lead to a real file, so the refusal comes from the separator and not from a
  // missing target.
  DeletePhotoFiles(w.dir.Path(), "../PicCut/x.jpg");
  EXPECT_TRUE(w.Has("PicCut/x.jpg"));
  DeleteCurrentPhoto(w.dir.Path(), "PicCut\\y.jpg", "SavePic\\y.jpg", false);
  EXPECT_FALSE(w.Has("PicCut/y.jpg"));
  EXPECT_TRUE(w.Has("delpic/piccut/y.jpg"));
}

TEST(PhotoFiles, DeleteAllDataWithAndWithoutTheDatabase) {
  Work w;
  for (const char* f : {"UnitPic", "PicCut", "SavePic", "SavePicBat", "IdCardPic", "OriginalPic"})
    w.Put(std::string(f) + "/a.jpg");
  std::ofstream(w.P("SavePic/keep.txt")) << "x";
  // There is no database yet, and the photos must go all the same.
  DeleteAllData(w.dir.Path());
  for (const char* f : {"UnitPic", "PicCut", "SavePic", "SavePicBat", "IdCardPic", "OriginalPic"})
    EXPECT_FALSE(w.Has(std::string(f) + "/a.jpg")) << f;
  // Only the pictures are removed; other files in the folders stay.
  EXPECT_TRUE(w.Has("SavePic/keep.txt"));
  WriteEntryTable(w.dir.Path(), {"a", "b"});
  DeleteAllData(w.dir.Path());
  // The database file stays and only its rows are deleted.
  EXPECT_EQ(EntryTableRows(w.P("SaveData/qmtt.mdb")), 0);
}

TEST(PhotoFiles, CardPhotosByTheBatchLog) {
  Work w;
  // Each log line is photo, tab, sheet. 51234.jpg is there because it ends in 1234.jpg: a search
  // for the bare text would find the wrong line and give sheet9.jpg.
  std::ofstream(w.P("log.txt"), std::ios::binary)
      << "51234.jpg\tsheet9.jpg\r\n1234.jpg\tsheet1.jpg\r\n1235.jpg\tsheet1.jpg\r\n77.jpg\tsheet2.jpg\r\n";
  const auto card = CardPhotos(w.dir.Path(), "1234.jpg");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->sheet, "sheet1.jpg");
  // All photos of the same sheet are returned, in log order, not only the one asked for.
  EXPECT_EQ(card->photos, (std::vector<std::string>{"1234.jpg", "1235.jpg"}));
  // 234.jpg occurs only as the end of longer names, so it belongs to no card.
  EXPECT_FALSE(CardPhotos(w.dir.Path(), "234.jpg"));
  fs::create_directories(w.P("batch/SucceedProc"));
  std::ofstream(w.P("batch/SucceedProc/sheet1.jpg")) << "sheet";
  EXPECT_TRUE(MoveSheetBack(w.P("batch"), "sheet1.jpg"));
  EXPECT_TRUE(w.Has("batch/sheet1.jpg"));
  EXPECT_FALSE(w.Has("batch/SucceedProc/sheet1.jpg"));
  EXPECT_FALSE(MoveSheetBack(w.P("batch"), "../../log.txt")) << "a log line is no path";
}

TEST(PhotoFiles, RestoreFromBackup) {
  Work w;
  w.Put("SavePic/a.jpg", 1);
  EXPECT_FALSE(RestoreFromBackup(w.dir.Path(), "a.jpg"));
  w.Put("SavePicBat/a.jpg", 2);
  EXPECT_TRUE(RestoreFromBackup(w.dir.Path(), "a.jpg"));
  // The two files had different contents before. Equal bytes show that the backup was copied over
  // the photo and is itself still there.
  EXPECT_EQ(w.Bytes("SavePic/a.jpg"), w.Bytes("SavePicBat/a.jpg"));
}

TEST(PhotoFiles, CorrectionRenameMovesEveryFolderAndTheRow) {
  Work w;
  for (const char* f : {"SavePic", "PicCut", "UnitPic", "IdCardPic"}) w.Put(std::string(f) + "/UNKNOWPIC001.jpg");
  // This name is taken in PicCut alone. Looking only in SavePic would let the rename overwrite
  // another person's cut photo.
  w.Put("PicCut/taken.jpg");
  WriteEntryTable(w.dir.Path(), {"UNKNOWPIC001", "other"});
  // The writer stands for the corrected picture. Its size of 40 x 50 differs from the 96 x 128
  // photos, so the width read back below shows which of the two was saved.
  auto writer = [&](const std::string& path) { return picturefiles::SaveJpeg(path, Photo(40, 50, 7), 100); };
  std::string saved;
  EXPECT_EQ(CommitCorrection(w.dir.Path(), "UNKNOWPIC001.jpg", "taken", writer, saved), RenameResult::kExists)
      << "a name another photo's cut file has is refused";
  EXPECT_EQ(CommitCorrection(w.dir.Path(), "UNKNOWPIC001.jpg", "  ", writer, saved), RenameResult::kEmptyName);
  EXPECT_EQ(CommitCorrection(w.dir.Path(), "UNKNOWPIC001.jpg", "../x", writer, saved), RenameResult::kBadName);
  // The new photo is written before anything is renamed or deleted, so a failing writer leaves the
  // old files complete.
  EXPECT_EQ(CommitCorrection(w.dir.Path(), "UNKNOWPIC001.jpg", "x", [](const std::string&) { return false; }, saved),
            RenameResult::kWriteFailed);
  EXPECT_TRUE(w.Has("SavePic/UNKNOWPIC001.jpg")) << "a failed write deletes nothing";

  ASSERT_EQ(CommitCorrection(w.dir.Path(), "UNKNOWPIC001.jpg", "4401", writer, saved), RenameResult::kSaved);
  EXPECT_EQ(saved, "4401.jpg");
  for (const char* f : {"SavePic", "PicCut", "UnitPic", "IdCardPic"}) {
    EXPECT_TRUE(w.Has(std::string(f) + "/4401.jpg")) << f;
    EXPECT_FALSE(w.Has(std::string(f) + "/UNKNOWPIC001.jpg")) << f;
  }
  // The table stores names without the extension, and the row keeps its place.
  EXPECT_EQ(EntryNames(w.P("SaveData/qmtt.mdb")), (std::vector<std::string>{"4401", "other"}));
  picturefiles::Picture back;
  ASSERT_TRUE(picturefiles::LoadPicture(w.P("SavePic/4401.jpg"), back));
  EXPECT_EQ(back.width, 40);

  // The same name rewrites the finished photo only.
  const std::string cutBefore = w.Bytes("PicCut/4401.jpg");
  // The name exists already, but it is the photo's own, so it is no conflict. No rename happens
  // and the cut photo must stay byte for byte the same.
  ASSERT_EQ(CommitCorrection(w.dir.Path(), "4401.jpg", "4401.jpg", writer, saved), RenameResult::kSaved);
  EXPECT_EQ(w.Bytes("PicCut/4401.jpg"), cutBefore);

  // A table that cannot be updated is reported; the files keep their new names.
  fs::remove(w.P("SaveData/qmtt.mdb"));
  std::ofstream(w.P("SaveData/qmtt.mdb")) << "damaged database file, not sqlite at all";
  // The files are renamed before the table is updated and are not moved back when that fails. The
  // caller has to tell this result from the refusals above, after which nothing has changed.
  EXPECT_EQ(CommitCorrection(w.dir.Path(), "4401.jpg", "4402", writer, saved), RenameResult::kTableNotUpdated);
  EXPECT_TRUE(w.Has("PicCut/4402.jpg"));
}

TEST(PhotoFiles, SharedCopyRenameKeepsItsSource) {
  Work w;
  w.Put("SavePic/~abc_1.jpg");
  w.Put("PicCut/abc.jpg");
  std::string saved;
  // The shared copy has no cut photo of its own: its source is abc.jpg, which must not be renamed
  // to p7.jpg. There is no database here either, and that counts as saved, unlike a damaged one.
  ASSERT_EQ(CommitCorrection(w.dir.Path(), "~abc_1.jpg", "p7",
                             [](const std::string& path) { return picturefiles::SaveJpeg(path, Photo(30, 40, 1), 100); },
                             saved),
            RenameResult::kSaved);
  EXPECT_TRUE(w.Has("PicCut/abc.jpg"));
  EXPECT_TRUE(w.Has("SavePic/p7.jpg"));
  EXPECT_FALSE(w.Has("SavePic/~abc_1.jpg"));
}

TEST(Correction, CropTurnAndDragGeometry) {
  Work w;
  // The cut photo is the one shown. It is 392 pixels wide and is displayed at half size, which
  // gives the height 500 / 2 = 250 and the scale 2.
  WriteJpeg(w.P("PicCut/a.jpg"), Photo(392, 500, 2));
  WriteJpeg(w.P("SavePic/a.jpg"), Photo(100, 140, 3));
  PhotoCorrection c;
  ASSERT_TRUE(c.Open(w.dir.Path(), "a.jpg", 237, 330));
  EXPECT_EQ(c.Display().width, kDisplayWidth);
  EXPECT_EQ(c.Display().height, 250);
  EXPECT_DOUBLE_EQ(c.DisplayScale(), 2.0);

  // Drags are in display pixels: 100 x 150 here covers 200 x 300 pixels of the photo at scale 2.
  // The result is always brought to the output size of 237 x 330.
  CropDrag forward{1, 1, 196, 250, 330.0 / 237.0, false};
  forward.MouseDown(20, 30);
  forward.MouseUp(120, 180);
  CropDrag backward{1, 1, 196, 250, 330.0 / 237.0, false};
  backward.MouseDown(120, 180);
  backward.MouseUp(20, 30);
  ASSERT_TRUE(forward.set && backward.set);
  ASSERT_TRUE(c.Crop(forward));
  // The next crop replaces what Shown() returns, so the first result is copied for the comparison.
  const C24BitMap first = [&] { C24BitMap b; b.Assign(c.Shown()); return b; }();
  ASSERT_TRUE(c.Crop(backward));
  EXPECT_EQ(c.Shown().width, 237);
  EXPECT_EQ(c.Shown().height, 330);
  EXPECT_EQ(std::memcmp(first.Row(0), c.Shown().Row(0), 237 * 3), 0) << "reverse drags crop the same area";

  // A click without a drag keeps the rectangle drawn before.
  backward.MouseDown(5, 5);
  // A press and release at one point gives an empty rectangle, so the start goes back to the 120
  // of the drag before.
  backward.MouseUp(5, 5);
  EXPECT_TRUE(backward.set);
  EXPECT_EQ(backward.startX, 120);

  // The ratio lock makes the height follow the width.
  CropDrag locked{1, 1, 196, 250, 330.0 / 237.0, true};
  locked.MouseDown(10, 10);
  locked.MouseUp(110, 40);
  // 100 x 330 / 237 is 139.2, cut to 139, so the rectangle ends at y = 149. The mouse's own y of
  // 40 is ignored.
  EXPECT_EQ(locked.endY, 10 + static_cast<int>(100 * 330.0 / 237.0));

  // Turning changes the display only, until the next crop.
  C24BitMap before;
  before.Assign(c.Shown());
  c.Turn(90);
  // A quarter turn swaps the sides, so the former height of 250 becomes the width. The cropped
  // result keeps its pixels until Crop is called again.
  EXPECT_EQ(c.Display().width, 250);
  EXPECT_EQ(std::memcmp(before.Row(10), c.Shown().Row(10), 237 * 3), 0);
  ASSERT_TRUE(c.SaveJpeg(w.P("out.jpg")));
  c.Close();
}

TEST(Reimport, RejectedPhotosComeBackWithoutReplacingAnything) {
  Work w;
  platform::LoopDispatcher loop;
  // The run reports through this dispatcher, so progress and finished are called only while loop
  // runs.
  platform::SetUiDispatcher(&loop);
  // The folder name constant is GBK, while paths here are UTF-8.
  const std::string rejected = w.P("scans/" + platform::GbkPathToUtf8(kRejectedFolder));
  WriteJpeg(rejected + "/a.jpg", Photo(96, 128, 1));
  WriteJpeg(rejected + "/b.jpg", Photo(96, 128, 2));
  w.Put("SavePic/a.jpg", 9);
  const std::string existing = w.Bytes("SavePic/a.jpg");
  EXPECT_EQ(RejectedPhotoCount(w.P("scans")), 2);
  ReimportRun run;
  std::vector<int> bar;
  // 99 is a value the run does not report in this test: it gives 0 for success and -1 for nothing
  // to import. That is how the wait sees the end.
  int result = 99;
  run.progress = [&](int p) { bar.push_back(p); };
  run.finished = [&](int r) { result = r; };
  ASSERT_TRUE(run.Start(w.dir.Path(), w.P("scans"), ReimportSettings{}));
  ASSERT_TRUE(loop.RunUntil([&] { return result != 99; }, std::chrono::seconds(60)));
  run.Join();
  EXPECT_EQ(result, 0);
  // Two photos give 50 and 100, and finishing sets 100 once more.
  EXPECT_EQ(bar, (std::vector<int>{50, 100, 100}));
  EXPECT_EQ(w.Bytes("SavePic/a.jpg"), existing) << "never replaced";
  // a.jpg is taken in SavePic only, but the new number applies to both folders, so that the cut
  // photo and the finished photo still share a name.
  EXPECT_TRUE(w.Has("PicCut/a_1.jpg"));
  EXPECT_TRUE(w.Has("SavePic/a_1.jpg")) << "no head found: copied unchanged";
  EXPECT_TRUE(w.Has("SavePic/b.jpg"));
  EXPECT_TRUE(fs::exists(rejected + "/a.jpg")) << "copied, not moved";

  // Nothing to import.
  result = 99;
  // The same object can be started again once Join has returned.
  ASSERT_TRUE(run.Start(w.dir.Path(), w.P("empty"), ReimportSettings{}));
  ASSERT_TRUE(loop.RunUntil([&] { return result != 99; }, std::chrono::seconds(10)));
  run.Join();
  EXPECT_EQ(result, -1);
  // loop is a local, so the global pointer to it is cleared before it goes.
  platform::SetUiDispatcher(nullptr);
}
