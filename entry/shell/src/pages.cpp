// pages.cpp - the photo page of the main window: eighteen thumbnails of the current sheet, of
// all finished photos (browse) or of one photo found by name.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "imaging/file_enum.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "qt_text.h"
#include "shell/Form1.h"

namespace {
using shelltext::FromGbk;
const char kSavePic[] = "SavePic\\";
// sizeof counts the closing NUL, hence the minus 1: 9 bytes in the array, 8 in the prefix.
constexpr size_t kSavePicLength = sizeof(kSavePic) - 1;
}  // namespace

// With whiten false the name boxes keep their background, so a red mark for an unnamed slot
// outlives the clearing.
void TForm1::ClearPage(bool whiten) {
  for (int i = 0; i < kThumbCount; ++i) {
    thumbImages[i]->clear();
    thumbImages[i]->setEnabled(false);
    thumbEdits[i]->clear();
    if (whiten) thumbEdits[i]->setStyleSheet("background: white;");
  }
  SelectThumbnail(-1);
}

// Every failure returns before the thumbnail is touched, so a missing or unreadable file leaves it
// as it was. Callers that change the page therefore clear it first.
void TForm1::LoadThumbnail(int k, const std::string& finishedRelative) {
  if (k < 0 || k >= kThumbCount || finishedRelative.empty()) return;
  const std::string path = Work(finishedRelative);
  if (!platform::FileExists(path)) return;
  QImage image;
  if (!image.load(QString::fromStdString(path), "JPEG")) return;
  thumbImages[k]->setPixmap(QPixmap::fromImage(image));
  thumbImages[k]->setEnabled(true);
  thumbEdits[k]->setEnabled(true);
  // The box shows the bare file name: "SavePic\a.jpg" becomes "a.jpg". ReloadThumbnail puts the
  // folder back in front when it reads the name from the box.
  const std::string name = finishedRelative.compare(0, kSavePicLength, kSavePic) == 0
                               ? finishedRelative.substr(kSavePicLength)
                               : finishedRelative;
  thumbEdits[k]->setText(FromGbk(name));
}

namespace {
// With 40 photos lastPage is 2 and lastPageCount 4, so page 2 starts at photo 36 and loads 36 to
// 39. The size check also ends the loop if the list is shorter than the page figures say.
void LoadBrowsePage(TForm1& f) {
  const int first = f.pageIndex * kThumbCount;
  const int count = f.pageIndex == f.lastPage ? f.lastPageCount : kThumbCount;
  for (int k = 0; k < count && first + k < static_cast<int>(f.browseFinished.size()); ++k)
    f.LoadThumbnail(k, f.browseFinished[first + k]);
}

void LoadSheetSlots(TForm1& f, int firstSlot, int thumbs) {
  const road::SheetFiles files = f.road.Files();
  for (int k = 0; k < thumbs; ++k) {
    const int slot = firstSlot + k;
    if (slot >= static_cast<int>(files.finishedNames.size())) break;
    f.LoadThumbnail(k, files.finishedNames[slot]);
    // The page was cleared beforehand, so a name in the box means LoadThumbnail succeeded. Slots
    // without a photo keep the white background.
    if (!f.thumbEdits[k]->text().isEmpty())
      f.thumbEdits[k]->setStyleSheet(files.slotUnnamed[slot] == 1 ? "background: red;"
                                                             : "background: white;");
  }
}
}  // namespace

void TForm1::SpeedButton2Click() {
  // Outside browsing there is a second page only for a sheet template of more than 18 units or
  // when customTable is 0.
  if (!(road.Status().browsing || tableRoad.SheetTemplate().GetUnitCount() > 18 || settings.customTable == 0)) return;
  ClearPage(true);
  findMode = 0;
  if (road.Status().browsing) {
    pageIndex = std::min(pageIndex + 1, lastPage);
    LoadBrowsePage(*this);
  } else {
    pageIndex = 1;
    // The second page of a sheet holds slots 18 to 29, so it fills only twelve of the eighteen
    // thumbnails.
    LoadSheetSlots(*this, 18, 12);
  }
  SelectThumbnail(0);
}

// Outside browsing this shows the sheet's first eighteen slots, whatever page was up before.
// DigitalFinished uses it that way to show a finished group photo.
void TForm1::SpeedButton3Click() {
  ClearPage(true);
  findMode = 0;
  if (road.Status().browsing) {
    pageIndex = std::max(pageIndex - 1, 0);
    LoadBrowsePage(*this);
  } else {
    pageIndex = 0;
    LoadSheetSlots(*this, 0, 18);
  }
  SelectThumbnail(0);
}

void TForm1::SpeedButton4Click() {
  ClearPage(false);
  findMode = 0;
  if (!road.Status().browsing) return;
  pageIndex = lastPage;
  LoadBrowsePage(*this);
  SelectThumbnail(0);
}

void TForm1::SpeedButton1Click() {
  ClearPage(false);
  findMode = 0;
  if (!road.Status().browsing) return;
  pageIndex = 0;
  LoadBrowsePage(*this);
  SelectThumbnail(0);
}

// Rebuilds the browse lists from the SavePic folder on each call, so photos finished since the
// last call are included. The names are sorted, which fixes the page order regardless of the order
// the scan gives.
void TForm1::suitempBitBtn1Click() {
  if (PageBusy()) return;
  SpeedButton4->setEnabled(true);
  SpeedButton1->setEnabled(true);
  for (int i = 0; i < kThumbCount; ++i) {
    thumbImages[i]->setEnabled(true);
    thumbEdits[i]->setStyleSheet("background: white;");
  }
  findMode = 0;
  browseCut.clear();
  browseFinished.clear();
  DirFileScan scan;
  scan.pattern = Work("SavePic\\*.*");
  scan.wanted = ".jpg";
  scan.Scan();
  std::vector<std::string> names = scan.names;
  std::sort(names.begin(), names.end());
  const int count = static_cast<int>(names.size());
  if (count > 0) {
    Label9->setText(QString::fromUtf8("浏览像片..."));
    Label10->setText(QString::fromUtf8("共有") + QString::number(count) +
                     QString::fromUtf8("张像片"));
    for (const std::string& utf8 : names) {
      const std::string name = platform::Utf8ToGbkLossy(utf8);
      // Both lists grow together, so one index names the finished photo and its cut picture.
      browseFinished.push_back("SavePic\\" + name);
      browseCut.push_back("PicCut\\" + name);
    }
    // Browsing must be on before SpeedButton1Click below, which returns without loading anything
    // otherwise.
    road.SetBrowsing(true);
    pageIndex = 0;
    lastPage = count / kThumbCount;
    lastPageCount = count % kThumbCount;
    // An exact multiple would leave an empty last page: 36 photos give page 2 with 0 photos,
    // corrected here to page 1 with 18. For 40 photos page 2 with 4 stands.
    if (lastPageCount == 0) {
      lastPage = count / kThumbCount - 1;
      lastPageCount = kThumbCount;
    }
    ShowSheetView(false);
    SpeedButton1Click();
    return;
  }
  for (int k = 0; k < kThumbCount; ++k) {
    if (thumbEdits[k]->text().isEmpty()) break;
    thumbImages[k]->clear();
    thumbEdits[k]->clear();
    SelectThumbnail(k);
  }
  SelectThumbnail(-1);
  platform::Notice("无可浏览像片!");
}

void TForm1::btnfindClick() {
  if (PageBusy()) return;
  suitempButton3Click();
}

void TForm1::suitempButton3Click() {
  std::string text = platform::Utf8ToGbkLossy(Edit17->text().toStdString());
  // The ending is added only when it is missing: "a" becomes "a.jpg", while "a.jpg" stays as
  // typed.
  if (text.size() < 4 || text.compare(text.size() - 4, 4, ".jpg") != 0) text += ".jpg";
  const std::string path = "SavePic\\" + text;
  // The typed text names a photo of the finished-photo folder, never a path out of it.
  if (!platform::SafeFileName(text) || !platform::FileExists(Work(path))) {
    platform::Notice(platform::GbkToUtf8Lossy(path) + "像片不存在!");
    return;
  }
  for (int k = 0; k < kThumbCount; ++k) {
    thumbImages[k]->clear();
    thumbEdits[k]->clear();
    if (k > 0) thumbImages[k]->setEnabled(false);
  }
  SelectThumbnail(-1);
  // In find mode ReloadThumbnail takes the photo from the name in the first box and ignores its
  // index.
  findMode = 1;
  thumbImages[0]->setEnabled(true);
  LoadThumbnail(0, path);
}

// n counts through the whole browse list or sheet, not the page. Browsing page 2, photo 40 lands
// on thumbnail 40 - 36 = 4; a photo of another page gives a position outside 0 to 17, which
// LoadThumbnail ignores. For a sheet, slot 20 goes to thumbnail 2.
void TForm1::ReloadThumbnail(int n) {
  if (findMode) {
    LoadThumbnail(0, "SavePic\\" + platform::Utf8ToGbkLossy(thumbEdits[0]->text().toStdString()));
  } else if (road.Status().browsing) {
    if (n >= 0 && n < static_cast<int>(browseFinished.size()))
      LoadThumbnail(n - pageIndex * kThumbCount, browseFinished[n]);
  } else if (n >= 0 && n < kSlotCount) {
    LoadThumbnail(n < kThumbCount ? n : n - kThumbCount, road.Files().finishedNames[size_t(n)]);
  }
}
