// commands.cpp - the extraction commands of the main window: open (with its file dialog),
// extract, head extraction and undo, each handed to the road of the mode (paste card, collection
// table, digital photos).
#include <QFileDialog>
#include <QWidget>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "road/SheetRoad.h"
#include "shell/Form1.h"

void TForm1::suitempButton4Click() {
  if (PageBusy()) return;
  dragShown = 0;
  road.MarkCardOk(false);
  if (settings.digitalMode != 0) {
    const QString start = QString::fromStdString(Work("SOURCEPIC"));
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString::fromUtf8("打开图片"), start, "JPEG (*.jpg *.JPG);;BMP (*.bmp *.BMP)");
    if (chosen.isEmpty()) return;
    OpenChosenFile(chosen.toStdString());
    return;
  }
  if (settings.batch) {
    if (platform::ShowPrompt("提示信息", "确定打开图片进行批量处理?",
                             platform::PromptButtons::kOkCancel,
                             platform::PromptIcon::kQuestion) != platform::PromptAnswer::kOk)
      return;
  }
  const QString start = QString::fromStdString(Work("SOURCEPIC"));
  const QString chosen = QFileDialog::getOpenFileName(this, QString::fromUtf8("打开图片"), start,
                                                      "JPEG (*.jpg *.JPG);;BMP (*.bmp *.BMP)");
  if (chosen.isEmpty()) return;
  OpenChosenFile(chosen.toStdString());
}

void TForm1::OpenChosenFile(const std::string& chosen) {
  if (PageBusy()) return;
  dragShown = 0;
  // A batch starts as photoentry --batch does: on settings it can use, alone on its folder, and
  // what a killed run left behind goes first.
  if (settings.batch) {
    if (!BatchMayStart(chosen)) return;
    road::RemoveLeftWorkFiles(Folder());
  } else {
    batchFolderLock_.reset();
  }
  if (settings.digitalMode != 0) {
    digitalRoad.SetSettings(settings);
    if (!digitalRoad.OpenPhoto(chosen)) OpenFailed(chosen);
    return;
  }
  if (TableMode()) {
    tableRoad.SetSettings(settings);
    tableRoad.SetPane(suiImagePanel2->width(), suiImagePanel2->height());
    if (!tableRoad.OpenChosenFile(chosen)) OpenFailed(chosen);
    return;
  }
  road.SetSettings(settings);
  road.OpenChosenFile(chosen);
}

bool TForm1::BatchMayStart(const std::string& chosen) {
  const std::string problem = records::SettingsProblem(settings);
  if (!problem.empty()) {
    platform::Notice(platform::JoinPath(Folder(), records::kSettingFile) + "：" + problem +
                     "，不能开始批量处理!");
    return false;
  }
  // The lock of this window's last batch goes first: the same folder is locked again.
  batchFolderLock_.reset();
  const std::string sheetFolder = platform::FolderOf(chosen);
  std::error_code ec;
  if (sheetFolder.empty() || std::filesystem::equivalent(sheetFolder, Folder(), ec)) return true;
  auto lock = std::make_unique<platform::FolderLock>(sheetFolder);
  if (!lock->Held() && lock->Reason() == EWOULDBLOCK) {
    platform::Notice("已有程序在此图片文件夹中批量处理：" + sheetFolder);
    return false;
  }
  batchFolderLock_ = std::move(lock);
  return true;
}

void TForm1::suitempButton1Click() {
  if (settings.digitalMode != 0) {
    if (PageBusy()) return;
    digitalRoad.SetSettings(settings);
    digitalRoad.Extract();
    road.FollowState(digitalRoad);
    return;
  }
  if (TableMode()) {
    if (PageBusy()) return;
    tableRoad.SetSettings(settings);
    tableRoad.Extract();
    road.FollowState(tableRoad);
    return;
  }
  road.SetSettings(settings);
  road.Extract();
}

void TForm1::suitempButton2Click() {
  HeadsStarting();
  road.SetSettings(settings);
  road.ExtractHeads();
}

void TForm1::suitempButton8Click() {
  if (settings.digitalMode != 0) {
    digitalRoad.Undo();
    road.FollowState(digitalRoad);
    return;
  }
  if (TableMode()) {
    tableRoad.Undo();
    road.FollowState(tableRoad);
    return;
  }
  road.SetSettings(settings);
  road.Undo();
}
