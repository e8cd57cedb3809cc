// commands.cpp - the extraction commands of the main window (open, extract, head extraction,
// undo) and the paste-card batch with its log.
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "bindings/jpegbmpkit_binding.h"
#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "imaging/file_enum.h"
#include "pastecard_workers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/Form1.h"

#include "digital/digital_img.h"

namespace fs = std::filesystem;

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }

void Ui(std::function<void()> call) { platform::UiDispatcher().Send(std::move(call)); }

bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// A readable sheet picture: a JPEG that decodes, or a BMP that the sheet opening can copy.
bool ReadablePicture(const std::string& path) {
  QImage image;
  if (image.load(QString::fromStdString(path), "JPEG")) return true;
  C24BitMap probe;
  int w = 0, h = 0;
  return GetBmpFileSize(path, w, h) && w > 0 && h > 0;
}

bool IsBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

std::string FolderWithSlash(const std::string& path) {
  return platform::FolderOf(path) + "/";
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Open

void TForm1::suitempButton4Click() {
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  dragShown = 0;
  batchCardOk = 0;
  if (settings.digitalMode != 0) return;  // the digital-photo road opens its own way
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
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  dragShown = 0;
  batchCardOk = 0;
  chosenFile = chosen;
  batchFolder = FolderWithSlash(chosen);
  // An unreadable picture is reported and left where the operator keeps it.
  if (!ReadablePicture(chosen)) {
    Image16->hide();
    Label1->setText(U(chosen) + QString::fromUtf8("打开失败"));
    return;
  }
  std::string base = platform::FileNameOf(chosen);
  const std::string ext = platform::ExtensionOf(base);
  sheetBaseName = base.substr(0, base.size() - ext.size());
  OpenSheet(chosen);
}

// ------------------------------------------------------------------------------------------------
// Extract

void TForm1::suitempButton1Click() {
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  undoRequested = 0;
  if (sheetState == ssIdle) {
    platform::Notice("请先打开待提取图片");
    return;
  }
  if (sheetState == ssReady && browsing && settings.digitalMode == 0 && settings.headMode == 0) {
    QPixmap preview(QString::fromStdString(Work("test.bmp")));
    Image16->setPixmap(preview);
    Image17->setPixmap(preview);
    ShowSheetView(true);
  }
  for (QLineEdit* edit : thumbEdits) edit->setStyleSheet("background: white;");
  slotUnnamed.assign(kSlotCount, 0);
  finishedNames.assign(kSlotCount, std::string());
  cutNames.assign(kSlotCount, std::string());
  if (settings.digitalMode != 0) return;  // the digital-photo road
  if (!platform::FileExists(sheetPath)) return;
  if (settings.customTable != 0) return;  // the collection-table road
  if (!platform::FileExists(Work("tt.dat"))) {
    platform::Notice("请先打开待提取图片");
    return;
  }
  if (settings.batch)
    StartCardBatch();
  else
    StartCardCut();
}

// ------------------------------------------------------------------------------------------------
// Head extraction

void TForm1::suitempButton2Click() {
  for (QLabel* image : thumbImages) image->setEnabled(false);
  finishedNames.assign(kSlotCount, std::string());
  platform::MakeDirectories(Work("SavePic"));
  bool headFailed = false;
  int extracted = 0;
  bool stopped = false;
  ns_DIGITAL_IMG_CUT::CDigitalImg engine;
  for (int i = 0; i < kSlotCount; ++i) {
    QCoreApplication::processEvents();  // lets the undo command through
    if (undoRequested == 1) {
      stopped = true;
      break;
    }
    if (cutNames[i].empty() || !platform::FileExists(Work(cutNames[i]))) continue;
    const std::string source = Work(cutNames[i]);
    const std::string name = cutNames[i].substr(7);  // after "PicCut\"
    const std::string target = Work("SavePic\\" + name);
    finishedNames[i] = "SavePic\\" + name;
    bool cut = false;
    ns_DIGITAL_IMG_CUT::DigitalImgParam block;
    block.sourcePath = G(source);
    block.inputKind = 4;
    block.outputKind = 2;
    block.rotation = 3;
    block.outputPath = G(target);
    if (settings.headMode == records::SettingRecord::kHeadByBoxRatio) {
      block.boxRatios[0] = settings.boxWidthRatio;
      block.boxRatios[1] = settings.boxHeightRatio;
      block.boxRatios[2] = settings.boxTopRatio;
      block.headMode = 2;
      block.multiPhoto = 0;
      block.quality = 100;
      block.outWidth = settings.photoWidth;
      block.outHeight = settings.photoHeight;
      block.ffOption = 1;
    } else if (settings.headMode == records::SettingRecord::kHeadByEyes) {
      block.boxRatios[0] = 2.2;
      block.boxRatios[1] = 3.08;
      block.boxRatios[2] = 0.3;
      for (int k = 0; k < 3; ++k) block.eyeRatios[k] = settings.eyeRatio[k];
      block.headMode = 0;
    }
    cut = engine.CutOne(&block, cutHourlyLimit);
    // The engine may leave a bitmap under the photo's .jpg name: finished photos are JPEG files.
    if (cut && IsBmpFile(target)) {
      const std::string part = target + ".part";
      if (bindings::CallBmpToJpg(G(target), G(part), 100) == 1)
        platform::RenameFile(part, target);
      else
        platform::RemoveFile(part);
    }
    if (!cut) {
      CopyReplacing(source, target);
      headFailed = true;
    }
    bindings::CallJpgToBmp(G(source), G(source));
    if (mixKit) mixKit->Mix2(G(source), G(source));
    bindings::CallBmpToJpg(G(source), G(source), 100);
    ++extracted;
    int next = ProgressBar1->value() + 1;
    if (next >= ProgressBar1->maximum()) next = 1;
    ProgressBar1->setValue(next);
  }
  if (!stopped) {
    for (int j = 0; j < kThumbCount; ++j) {
      if (undoRequested == 1) {
        stopped = true;
        break;
      }
      if (finishedNames[j].empty() || !platform::FileExists(Work(finishedNames[j]))) continue;
      LoadThumbnail(j, finishedNames[j]);
    }
  }
  if (stopped) {
    Label1->setText(QString::fromUtf8("已撤销提取") + U(sheetPath));
    Button4->setEnabled(true);
    suiProgressBar1->setValue(suiProgressBar1->maximum());
    ProgressBar1->setValue(ProgressBar1->maximum());
    sheetState = ssReady;
    if (settings.batch && sheetEvent) sheetEvent->Set();
    return;
  }
  const QString done = U(sheetPath) + QString::fromUtf8("已提取完毕");
  Label1->setText(done);
  Label9->setText(done);
  const QString count = U(platform::FileNameOf(chosenFile)) + QString::fromUtf8("已提取") +
                        QString::number(extracted) + QString::fromUtf8("张");
  Label3->setText(count);
  Label10->setText(count);
  suiProgressBar1->setValue(suiProgressBar1->maximum());
  sheetState = ssExtracted;
  ShowSheetView(false);
  for (int flag : slotUnnamed) {
    if (flag == 1) {
      SendExtractResult(ercNamesUndecoded);
      break;
    }
  }
  if (headFailed) SendExtractResult(ercHeadsFailed);
  Panel1->update();
  if (settings.batch && sheetEvent) sheetEvent->Set();
}

// ------------------------------------------------------------------------------------------------
// Undo

void TForm1::suitempButton8Click() {
  const int state = sheetState;
  if (state == ssIdle || browsing) return;
  if (undoCount == 0) {
    if (state == ssExtracting && undoRequested == 0) {
      undoRequested = 1;
      sheetState = ssReady;
      // A batch waiting for this sheet's step stops waiting.
      if (sheetEvent) sheetEvent->Cancel();
      return;
    }
    if (state != ssExtracted) {
      platform::Notice("尚未提取头像!");
      return;
    }
    if (platform::ShowPrompt("提示信息", "确定删除本次所提取像片？", platform::PromptButtons::kYesNo,
                             platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes)
      return;
  } else {
    platform::Notice("撤销操作已经执行!");
  }
  ++undoCount;
  ClearPage(true);
  for (int i = 0; i < kSlotCount; ++i) {
    if (!cutNames[i].empty()) platform::RemoveFile(Work(cutNames[i]));
    if (!finishedNames[i].empty()) platform::RemoveFile(Work(finishedNames[i]));
    cutNames[i].clear();
    finishedNames[i].clear();
  }
  ShowSheetView(true);
}

// ------------------------------------------------------------------------------------------------
// Batches

void TForm1::StartCardBatch() {
  if (batchRunning.exchange(true)) return;
  std::thread([this] {
    CardBatchThreadProc();
    batchRunning = false;
  }).detach();
}

void TForm1::CardBatchThreadProc() {
  batchCardOk = 1;
  batchAllNamed = 1;
  batchAllHeads = 1;
  sheetEvent = std::make_shared<platform::AutoResetEvent>(false);
  std::shared_ptr<platform::AutoResetEvent> event = sheetEvent;
  const std::string first = sheetPath;
  if (!platform::FileExists(first)) return;
  batchFolder = FolderWithSlash(first);
  batchFramesOk = 1;
  const std::string pattern = batchFolder + "*" + platform::ExtensionOf(first);
  CFileEnum files;
  if (files.Search(pattern) <= 0) return;
  files.Sort();
  std::vector<std::string> names = files.Names();
  platform::MakeDirectories(batchFolder + "ErrorLoc");
  platform::MakeDirectories(batchFolder + "SucceedProc");

  auto report = [this](const std::string& line) {
    if (batchReport) batchReport(line);
  };
  // Waits for the end of the step just started; false when the run was undone.
  auto waitStep = [&]() {
    const platform::WaitResult r = event->Wait();
    if (r == platform::WaitResult::kCancelled || undoRequested == 1) {
      Ui([this] {
        Label1->setText(QString::fromUtf8("已撤销提取") + U(sheetPath));
        Button4->setEnabled(true);
        suiProgressBar1->setValue(suiProgressBar1->maximum());
        ProgressBar1->setValue(ProgressBar1->maximum());
        sheetState = ssReady;
      });
      return false;
    }
    return true;
  };
  // Cuts the located sheet, waits for its head extraction and logs it; false when undone.
  auto cutAndLog = [&](const std::string& fileName, bool firstSheet) {
    bool started = false;
    Ui([&] { started = StartCardCut(); });
    if (!started) {
      report(fileName + "\tnot cut");
      return true;
    }
    if (!waitStep()) return false;
    AppendBatchLog(batchFolder + "SucceedProc/log.txt");
    if (firstSheet) platform::RemoveFile(Work("log.txt"));
    AppendBatchLog(Work("log.txt"));
    int named = 0, photos = 0;
    for (int i = 0; i < kSlotCount; ++i) {
      if (finishedNames[i].empty() || !platform::FileExists(Work(finishedNames[i]))) continue;
      ++photos;
      if (!slotUnnamed[i]) ++named;
    }
    report(fileName + "\t" + std::to_string(photos) + " photos, " + std::to_string(named) +
           " named");
    return true;
  };

  // The first picture is open and located already.
  const std::string firstName = platform::FileNameOf(first);
  if (VerifyCardFrames(firstName)) {
    if (!cutAndLog(firstName, true)) return;
  } else {
    report(firstName + "\tErrorLoc");
  }

  for (const std::string& path : names) {
    if (path == first) continue;
    const std::string fileName = platform::FileNameOf(path);
    Ui([this, path] {
      ProgressBar1->setValue(0);
      OpenSheet(path);
    });
    if (!waitStep()) return;
    if (VerifyCardFrames(fileName)) {
      if (!cutAndLog(fileName, false)) return;
    } else {
      report(fileName + "\tErrorLoc");
    }
  }
  SendExtractResult(ercBatchFinished);
  Ui([this] { suitempBitBtn1Click(); });
}

void TForm1::AppendBatchLog(const std::string& logPath) {
  std::ofstream log(logPath, std::ios::binary | std::ios::app);
  if (!log) return;
  const std::string sheetName = platform::FileNameOf(sheetPath);
  const std::string sheetNameGbk = platform::Utf8ToGbkLossy(sheetName);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[128];
  std::snprintf(stamp, sizeof stamp, "%d\xc4\xea%d\xd4\xc2%d\xc8\xd5%d\xca\xb1%d\xb7\xd6%d\xc3\xeb",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  log << "---" << stamp << " " << sheetNameGbk << "---\r\n";
  for (int i = 0; i < kSlotCount; ++i) {
    if (cutNames[i].size() <= 7) continue;
    const std::string name = cutNames[i].substr(7);
    if (!platform::FileExists(Work("SavePic\\" + name))) continue;
    log << name << "\t" << sheetNameGbk << "\r\n";
  }
  log << "\r\n";
  log.close();
  const std::string target = batchFolder + "SucceedProc/" + sheetName;
  if (platform::FileExists(sheetPath) && CopyReplacing(sheetPath, target))
    platform::RemoveFile(sheetPath);
}
