// tools_commands.cpp - the main window's commands that open the dialogs: 系统工具, 修改像片 (and
// the double click on a thumbnail), 删除像片 with the thumbnail menu menuDel, and the re-import.
#include <QAction>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "face/head_crop.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "qt_text.h"
#include "tools/photo_files.h"
#include "tools/reimport.h"
#include "platform/prompt.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

// The dialog works on its own settings: Prepare hands them in with the sample picture and the eye
// points, and they are read back from the dialog once it closes. Without a loadable sample picture
// the dialog never opens.
void TForm1::suitempButton7Click() {
  if (PageBusy()) return;
  const std::string sample = Work("dispPic\\eye.bmp");
  QImage picture;
  if (!platform::FileExists(sample) || !picture.load(QString::fromStdString(sample))) {
    platform::Notice("无法打开示例像片 " + sample);
    return;
  }
  entrytools::EyePoints eyes;
  LocateEyesInFile(sample, &eyes.leftX, &eyes.leftY, &eyes.rightX, &eyes.rightY);

  TForm3 dialog(this);
  dialog.Prepare(Folder(), settings, branding, picture, eyes);
  dialog.sheetBaseName = road.Files().sheetBaseName;
  dialog.browseAll = [this] { suitempBitBtn1Click(); };
  // Called while the dialog is still open, so the main window follows the option at once. Each
  // widget is tested for null before it is switched.
  dialog.autoLocateChanged = [this](bool on) {
    // The locate and fill marks' menu items, their 清除 buttons and their group boxes.
    for (QAction* item : {miDefinelocate, miDefinefill})
      if (item != nullptr) item->setEnabled(on);
    for (int kind : {road::kKindLocate, road::kKindFill})
      if (clearButtons[size_t(kind)] != nullptr) clearButtons[size_t(kind)]->setEnabled(on);
    for (QGroupBox* group : {GroupBox7, GroupBox9})
      if (group != nullptr) group->setEnabled(on);
  };
  dialog.FormShow();
  // When systemToolsOpened is set it gets the prepared dialog in place of the modal loop; the
  // lines below read the results the same way in both cases.
  if (systemToolsOpened)
    systemToolsOpened(dialog);
  else
    dialog.exec();

  // The result of exec is not looked at, so whatever the dialog's settings hold when it closes is
  // adopted. The road gets the same settings, so that window and road agree.
  settings = dialog.settings;
  road.SetSettings(settings);
  if (dialog.cleared != 0) ClearPage(true);
  // Digital mode wins over the custom table: with digitalMode 1 and customTable 1 it is plCard1
  // that shows.
  if (settings.digitalMode == 0 && settings.customTable != 0) {
    plCard1->hide();
    plCard2->show();
  } else {
    plCard1->show();
    plCard2->hide();
  }
  setWindowTitle(MainCaption());
}

// ------------------------------------------------------------------------------------------------
// Photo correction

namespace {
using shelltext::FromGbk;
std::string EditText(const QLineEdit* edit) {
  return platform::Utf8ToGbkLossy(edit->text().toStdString());
}
// "SavePic\a.jpg" with folder "SavePic" gives "a.jpg"; a name without that exact prefix, case
// included, comes back unchanged.
std::string WithoutFolder(const std::string& relative, const char* folder) {
  const std::string prefix = std::string(folder) + "\\";
  return relative.compare(0, prefix.size(), prefix) == 0 ? relative.substr(prefix.size()) : relative;
}
const char kPicCutPrefix[] = "PicCut\\";
const char kSavePicPrefix[] = "SavePic\\";
}  // namespace

void TForm1::suitempButton6Click() {
  if (PageBusy()) return;
  if (SelectedThumbnail() < 0) {
    platform::Notice("请先选择要修改的像片!");
    return;
  }
  OpenPhotoForModify(SelectedThumbnail());
}

// t is the thumbnail's place on the page, n its index in the list behind the page. A place past
// the end of the list leaves n at -1 and the name empty, which ends in the notice below.
void TForm1::OpenPhotoForModify(int t) {
  if (t < 0 || t >= kThumbCount) return;
  std::string name;
  int n = -1;
  const bool browsing = road.Status().browsing;
  const road::SheetFiles files = road.Files();
  if (findMode) {
    // Find mode shows a single result, named by its text box. n stays -1 here, so no list entry
    // and no slot is renamed after the dialog.
    if (t != 0) return;
    name = EditText(thumbEdits[0]);
  } else if (browsing) {
    n = pageIndex * kThumbCount + t;
    if (n >= static_cast<int>(browseFinished.size())) n = -1;
    if (n >= 0) name = WithoutFolder(browseFinished[n], "SavePic");
  } else {
    // An open sheet has two pages: pageIndex 1 is the second, and any other value counts as the
    // first.
    n = pageIndex == 1 ? t + kThumbCount : t;
    if (n >= static_cast<int>(files.finishedNames.size())) n = -1;
    if (n >= 0) name = WithoutFolder(files.finishedNames[size_t(n)], "SavePic");
  }
  // The name can come from an edit box, so it must pass SafeFileName before it is joined to a
  // folder. A refused name leaves both paths empty, and the test below stops before it looks for
  // them.
  const bool safe = !name.empty() && platform::SafeFileName(name).has_value();
  const std::string finished = safe ? Work(kSavePicPrefix + name) : std::string();
  const std::string cut = safe ? Work(kPicCutPrefix + entrytools::CutPhotoName(name)) : std::string();
  if (!safe || !platform::FileExists(finished) || !platform::FileExists(cut)) {
    modifyBusy = 1;
    platform::Notice("原始像片不存在!");
    modifyBusy = 0;
    return;
  }
  // modifyBusy stays 1 as long as the dialog is open; each way out from here has to set it back to
  // 0.
  modifyBusy = 1;
  TfrmModifyPic dialog(this);
  dialog.exeDir = exeDir;
  dialog.photoName = name;
  dialog.settings = settings;
  if (!dialog.FormShow()) {
    platform::Notice("原始像片不存在!");
    modifyBusy = 0;
    return;
  }
  if (modifyOpened)
    modifyOpened(dialog);
  else
    dialog.exec();
  // Settings changed in the dialog are kept even if the photo was not saved; only the renaming
  // below depends on saved.
  settings = dialog.settings;
  road.SetSettings(settings);
  modifyBusy = 0;
  if (!dialog.saved) return;
  const std::string newName = dialog.photoName;
  const bool browsingNow = road.Status().browsing;
  if (browsingNow && !findMode && n >= 0) {
    // The two browse lists are paired by index, so both entries take the new name together.
    browseFinished[n] = kSavePicPrefix + newName;
    browseCut[n] = kPicCutPrefix + newName;
  } else if (!findMode && n >= 0) {
    road.RenameSlot(n, newName);
  }
  thumbEdits[t]->setText(FromGbk(newName));
  // A name that still contains UNKNOWPIC counts as unnamed: "UNKNOWPIC012.jpg" leaves the box
  // style and the slot alone, while "W3.jpg" turns the box white and marks the slot as named.
  if (!browsingNow && !findMode && n >= 0 && newName.find("UNKNOWPIC") == std::string::npos) {
    thumbEdits[t]->setStyleSheet("background: white;");
    road.MarkSlotNamed(n);
  }
  // This takes the list index, not the place on the page. Outside find mode n cannot be -1 here,
  // because an empty name has already returned.
  ReloadThumbnail(findMode ? 0 : n);
}

// ------------------------------------------------------------------------------------------------
// Deletion and restore

void TForm1::suitempButton9Click() {
  if (PageBusy()) return;
  deleteBusy = 1;
  // Clears deleteBusy on every return below, so that no early exit can leave the flag set.
  struct Release {
    int& flag;
    ~Release() { flag = 0; }
  } release{deleteBusy};
  const int i = SelectedThumbnail();
  if (i < 0) {
    platform::Notice("请先选择要删除的像片!");
    return;
  }
  if (findMode) return;
  const platform::PromptBox box{"警告信息", "要删除哪些像片及对应的数据？",
                                platform::PromptButtons::kYesNoCancel, platform::PromptIcon::kWarning};
  // The captions relabel the standard answers: Yes means the current photo, No means all data, and
  // Cancel falls through both branches and changes nothing. Reordering the captions would change
  // what gets deleted.
  const platform::PromptAnswer answer = platform::ShowPrompt(box, {"当前像片", "所有数据", "取消"});
  if (answer == platform::PromptAnswer::kYes) {
    std::string cut, finished;
    const bool browsing = road.Status().browsing;
    const road::SheetFiles files = road.Files();
    if (browsing) {
      const int c = i + kThumbCount * pageIndex;
      if (c < static_cast<int>(browseCut.size())) cut = browseCut[c], finished = browseFinished[c];
    } else {
      const int c = pageIndex == 1 ? i + kThumbCount : i;
      if (c < static_cast<int>(files.cutNames.size()))
        cut = files.cutNames[size_t(c)], finished = files.finishedNames[size_t(c)];
    }
    // An index past the end of the list leaves both names empty, and then no file is touched; the
    // thumbnail is emptied all the same.
    if (!cut.empty() && !finished.empty())
      entrytools::DeleteCurrentPhoto(Folder(), cut, finished, browsing);
    thumbImages[i]->clear();
    thumbEdits[i]->clear();
    SelectThumbnail(i);
  } else if (answer == platform::PromptAnswer::kNo) {
    // The page is cleared only after the data is gone, and the programmatic click then runs the
    // button's own handler, as a press by the user would.
    entrytools::DeleteAllData(Folder());
    ClearPage(true);
    BitBtn1->click();
  }
}

void TForm1::menuDelPopup() {
  DelAll->setEnabled(settings.batch != 0);
}

void TForm1::DelAllClick() {
  if (platform::ShowPrompt("警告信息", "确定删除同一粘贴卡所有图片？", platform::PromptButtons::kYesNo,
                           platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes)
    return;
  DeleteCardPhotos(EditText(thumbEdits[popupIndex]));
}

// Each photo goes through DeletePhotoFiles, so thumbnails showing photos of the same card are
// emptied too. The sheet is moved back only when a batch folder is known; a name for which no card
// is found changes nothing.
void TForm1::DeleteCardPhotos(const std::string& name) {
  const auto card = entrytools::CardPhotos(Folder(), name);
  if (!card) return;
  for (const std::string& photo : card->photos) DeletePhotoFiles(photo);
  const std::string batchFolder = road.Files().batchFolder;
  if (!batchFolder.empty()) entrytools::MoveSheetBack(batchFolder, card->sheet);
}

// Thumbnails are matched by the text they show, after the GBK name is converted. The first match
// is emptied and ends the search, and the selection is dropped if it was on that thumbnail.
void TForm1::DeletePhotoFiles(const std::string& name) {
  entrytools::DeletePhotoFiles(Folder(), name);
  const QString shown = FromGbk(name);
  for (int k = 0; k < kThumbCount; ++k) {
    if (thumbEdits[k]->text() != shown) continue;
    thumbImages[k]->clear();
    thumbEdits[k]->clear();
    if (SelectedThumbnail() == k) SelectThumbnail(-1);
    break;
  }
}

void TForm1::DelClick() {
  if (platform::ShowPrompt("警告信息", "确定删除该像片？", platform::PromptButtons::kYesNo,
                           platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes)
    return;
  DeletePhotoFiles(EditText(thumbEdits[popupIndex]));
}

// The thumbnail is redrawn from the restored file in SavePic. If nothing was restored or the file
// does not load, the old picture stays on show.
void TForm1::BacktoClick() {
  if (platform::ShowPrompt("提示信息", "确定还原当前照片到批量优化前？", platform::PromptButtons::kYesNo,
                           platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes)
    return;
  const std::string name = EditText(thumbEdits[popupIndex]);
  if (!entrytools::RestoreFromBackup(Folder(), name)) return;
  QImage picture;
  if (picture.load(QString::fromStdString(Work(kSavePicPrefix + name))))
    thumbImages[popupIndex]->setPixmap(QPixmap::fromImage(picture));
}

void TForm1::CurrSavetoClick() {
  const std::string name = EditText(thumbEdits[popupIndex]);
  if (name.empty() || !platform::SafeFileName(name)) return;
  const std::string source = Work(kSavePicPrefix + name);
  QFileDialog dialog(this, QString::fromUtf8("图片另存为"), QString::fromStdString(Work("SavePic")),
                     "JPG (*.jpg)");
  dialog.setObjectName("SaveDlg");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog's own overwrite question is off because the name is still normalised after the
  // dialog closes; the question in the loop is asked about the name that is really written.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.selectFile(FromGbk(name));
  // Refusing to overwrite opens the dialog again, and cancelling it ends the loop. One copy
  // attempt ends it too, whether or not it succeeds.
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const std::string chosen = entrytools::NormaliseJpegName(dialog.selectedFiles().front().toStdString());
    if (platform::FileExists(chosen) &&
        platform::ShowPrompt("另存为", platform::FileNameOf(chosen) + "文件已存在。\n要替换它吗？",
                             platform::PromptButtons::kYesNo,
                             platform::PromptIcon::kWarning) != platform::PromptAnswer::kYes)
      continue;
    std::error_code ec;
    std::filesystem::copy_file(source, chosen, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) platform::Notice("像片无法保存");
    return;
  }
}

// ------------------------------------------------------------------------------------------------
// Re-import

void TForm1::TransInClick() {
  if (platform::ShowPrompt("警告信息", "确定导入全部误删除空白或非脸照片？", platform::PromptButtons::kYesNo,
                           platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes)
    return;
  // The road keeps the chosen path in GBK, so it is converted before its folder is taken. With no
  // file chosen the source stays empty and is reported like a folder without rejected photos.
  const std::string chosen = platform::GbkPathToUtf8(road.Files().chosenFile);
  const std::string source = chosen.empty() ? std::string() : platform::FolderOf(chosen);
  if (source.empty() || entrytools::RejectedPhotoCount(source) <= 0) {
    platform::ShowPrompt("警告信息", "导入目录不存在！", platform::PromptButtons::kOk,
                         platform::PromptIcon::kQuestion);
    return;
  }
  // The ratios go in the order width, height, top. The hourly limit comes from the road's card,
  // not from the settings.
  entrytools::ReimportSettings reimport;
  reimport.boxRatios[0] = settings.boxWidthRatio;
  reimport.boxRatios[1] = settings.boxHeightRatio;
  reimport.boxRatios[2] = settings.boxTopRatio;
  reimport.photoWidth = settings.photoWidth;
  reimport.photoHeight = settings.photoHeight;
  reimport.hourlyLimit = road.Card().cutHourlyLimit;
  TfrmTrans dialog(this);
  dialog.Run(Folder(), source, reimport);
  // Runs the same handler that the system tools dialog gets as browseAll, once the import has
  // finished.
  suitempBitBtn1Click();
}
