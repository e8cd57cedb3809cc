// Form1.h - photoentry's main window TForm1: its controls, start-up and shut-down, the private
// messages, the hot keys and the keyboard filter, the help command and the busy animation. The
// window is the view of the paste-card road (road/PasteCardRoad.h): its handlers forward to the
// road, and what the road reports is shown here.
//
//   WM_* numbers, hot-key ids     the private messages and the hot keys
//   TForm1::TForm1 / FormCreate / FormShow / FormClose   start-up and shut-down, in their order
//   TForm1::SendExtractResult / SendCardUnknown / SendCutProgress
//                      a worker's SendMessage: runs the handler on the UI thread and waits
//   TForm1::WMExtractResult / WMCardUnknown / WMCutProgress / WMHotKey   the handlers
//
// Notes
//  1. The program folder is platform::ProgramFolder(); exeDir is it with a trailing '/'.
//  2. A missing cutsys.conf ends the start: StartupFailed() is true, StartupMessage() names the
//     file, and the program entry shows it and returns StartupExitCode() (non-zero).
//  3. FormShow asks for the program's end (TerminateRequested) when ScanLink.dll is missing; the
//     program entry then ends once the event loop runs.
//  4. The hot keys are application shortcuts, the keyboard hook an application event filter:
//     nothing is taken system-wide, and the filter never swallows a key.
//  5. The selected thumbnail is the window's state (SelectedThumbnail); its frame colour only
//     shows it.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/picopenkit_binding.h"
#include "imaging/file_enum.h"
#include "imaging/four_pt.h"
#include "imaging/head_region.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "readers/CheckIdCard.h"
#include "readers/OcrTxt.h"
#include "records/BrandingRecord.h"
#include "records/SettingRecord.h"
#include "road/CollectionTableRoad.h"
#include "road/DigitalRoad.h"
#include "road/PasteCardRoad.h"
#include "road/RegionEditor.h"
#include "scanlink/ScanLink.h"
#include "shell/neighbours.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
class QShortcut;

namespace bindings {
class JpegBmpKitLibrary;
class BarcodeOneReader;
}  // namespace bindings

inline constexpr int WM_USER_BASE = 0x400;
inline constexpr int WM_EXTRACT_RESULT = WM_USER_BASE + 0x100;    // 1280
inline constexpr int WM_OPTIMIZE_PROGRESS = WM_USER_BASE + 0x101; // 1281
inline constexpr int WM_CUT_PROGRESS = WM_USER_BASE + 0x102;      // 1282
inline constexpr int WM_CARD_UNKNOWN = WM_USER_BASE + 0x105;      // 1285

// Hot-key ids.
inline constexpr int kHotKeyCopyToFinished = 4096;  // Ctrl+F1
inline constexpr int kHotKeyHelp = 4097;            // F1
inline constexpr int kHotKeyPageUp = 4099;
inline constexpr int kHotKeyPageDown = 4100;
inline constexpr int kHotKeyEnd = 4101;
inline constexpr int kHotKeyHome = 4102;

class TForm3;
class TfrmModifyPic;
class TForm4;
class TfrmTrans;

class TForm1 : public QMainWindow,
               private road::PasteCardView,
               private road::CollectionTableView,
               private road::DigitalView {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The paste-card road: the sheet, its slots, the batch and the workers.
  road::PasteCardRoad road;
  // The collection-table road (settings.customTable): template, alignment, engine, batches.
  road::CollectionTableRoad tableRoad;
  bool TableMode() const { return settings.customTable != 0 && settings.digitalMode == 0; }
  // The digital-photo road (settings.digitalMode): open, the engine's run, its progress records.
  road::DigitalRoad digitalRoad;

  // Start-up and shut-down steps.
  void FormCreate();
  void FormShow();
  void FormClose();

  bool StartupFailed() const { return startupFailed_; }
  int StartupExitCode() const { return startupExitCode_; }
  const std::string& StartupMessage() const { return startupMessage_; }
  bool TerminateRequested() const { return terminateRequested_; }

  // Worker -> window messages (synchronous, as SendMessage).
  void SendExtractResult(int code);
  void SendCardUnknown();
  void SendCutProgress(void* progress);

  // Handlers.
  void WMExtractResult(int code);
  void WMCardUnknown();
  void WMCutProgress(void* progress);
  void WMHotKey(int id);

  // Commands.
  void btnHelpClick();
  void suitempButton5Click();
  void Timer1Timer();
  void StepProgress();
  void ShowWarningBox(const std::string& caption, const std::string& text);
  int BindScanLink();

  // Photo page selection: -1 when none is selected.
  void SelectThumbnail(int index);
  int SelectedThumbnail() const { return selectedThumbnail_; }

  // The caption rule: branding slot 0 + "－－" + the mode name.
  QString MainCaption() const;

  // The other forms, made by the program entry after the main window.
  void SetForms(TForm3* form3, TfrmModifyPic* modifyPic, TForm4* form4, TfrmTrans* trans);

  // --- Members of the window ------------------------------------------------------------------
  std::string exeDir;  // the program folder with a trailing '/'
  // The window's settings, which the dialogs edit; each command hands them to its road.
  records::SettingRecord settings{};
  records::BrandingRecord branding{};
  CFileEnum fileList;
  std::array<QLabel*, kThumbCount> thumbImages{};
  std::array<QLineEdit*, kThumbCount> thumbEdits{};
  std::array<QFrame*, kThumbCount> thumbPanels{};
  int popupIndex = 0;
  int pageIndex = 0;
  int findMode = 0;
  int modifyBusy = 0;
  int deleteBusy = 0;
  COcrTxt ocr;
  cCheckIdCard idCheck;
  shell::CTitleLocateHost titleLocator;
  int scannerReady = 0;
  IDResult idResult{};
  bindings::PicHandle sheetImage = nullptr;
  bindings::PicHandle previewImage = nullptr;
  bindings::PicHandle photoImage = nullptr;
  bool keyboardHook = false;

  int dragShown = 0;
  std::array<int, 4> dragRect{};
  int dragStartX = 0, dragStartY = 0;
  int dragMoved = 0;

  // Bound libraries.
  std::unique_ptr<bindings::PicOpenKitLibrary> picOpenKit;
  std::unique_ptr<bindings::JpegBmpKitLibrary> mixKit;  // "Mix" only, never called
  std::unique_ptr<bindings::BarcodeOneReader> barcodeOne;
  shell::ScanLinkBinding scanLink;

  // --- Controls (object names as the system names them) ----------------------------------------
  QWidget* suiForm1 = nullptr;
  QToolButton* Button4 = nullptr;  // 打开图片
  QToolButton* Button1 = nullptr;  // 提取图片
  QToolButton* Button8 = nullptr;  // 撤销提取
  QToolButton* Button6 = nullptr;  // 修改像片
  QToolButton* Button9 = nullptr;  // 删除像片
  QToolButton* BitBtn1 = nullptr;  // 浏览全部
  QToolButton* Button7 = nullptr;  // 系统工具
  QToolButton* btnHelp = nullptr;  // 系统帮助
  QToolButton* Button5 = nullptr;  // 退出系统
  QPushButton* Button2 = nullptr;  // 头部提取 (hidden)
  QPushButton* Button3 = nullptr;  // find (hidden)
  QPushButton* Button10 = nullptr; // 定位 (hidden)
  QPushButton* Button11 = nullptr; // 重新定位
  QPushButton* btnfind = nullptr;  // 查找照片
  QLineEdit* Edit17 = nullptr;     // find text
  QLineEdit* Edit1 = nullptr;      // sheet path
  QFrame* plCard1 = nullptr;
  QFrame* plCard2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  std::array<QLabel*, 4> crossImages{};  // Image22..Image25
  std::array<QLabel*, 4> crossClean{};   // Image26..Image29 (hidden)
  QGroupBox* GroupBox7 = nullptr;        // 定位标记
  QGroupBox* GroupBox9 = nullptr;        // 填涂标记
  QMenu* regionMenu = nullptr;
  QAction* miDefinelocate = nullptr;
  QAction* miDefinefill = nullptr;
  QFrame* Panel1 = nullptr;   // photo page
  QFrame* Panel18 = nullptr;  // sheet view
  QWidget* suiImagePanel2 = nullptr;
  QLabel* Image16 = nullptr;  // sheet preview
  QLabel* Image17 = nullptr;  // hidden copy of the preview
  QLabel* DigitalImg = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QProgressBar* suiProgressBar1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // first page
  QToolButton* SpeedButton2 = nullptr;  // next page
  QToolButton* SpeedButton3 = nullptr;  // previous page
  QToolButton* SpeedButton4 = nullptr;  // last page
  QTimer* Timer1 = nullptr;
  QMenu* menuDel = nullptr;

  TForm3* form3 = nullptr;
  TfrmModifyPic* frmModifyPic = nullptr;
  TForm4* form4 = nullptr;
  TfrmTrans* frmTrans = nullptr;

  // --- The paste-card road's handlers -----------------------------------------------------------
  // Sheet opening.
  void OpenSheet(const std::string& path) {
    road.SetSettings(settings);
    road.OpenSheet(path);
  }
  int SheetWidth() const { return road.SheetWidth(); }
  int SheetHeight() const { return road.SheetHeight(); }

  // Locating.
  void Button10Click();
  void Image16Click();
  void Image16MouseDown(int x, int y);
  // A left drag on the paste-card preview selects the part of the sheet the cut is limited to,
  // drawn green over the preview; the release that ends a drag is no click (it returns true).
  void Image16MouseMove(int x, int y, bool leftDown);
  bool Image16MouseUp(bool left);
  void PaintPasteCardPreview();
  void CrossMouseDown(int cross, int x, int y);  // Image22MouseDown .. Image25MouseDown
  void Button11Click();
  void CheckBox1Click();
  std::array<int, 2> pressPoint{};
  int framesShown = 0;
  QImage previewStream;
  QImage previewPicture;  // the preview as shown in Image16

  // Cutting.
  bool StartCardCut() {
    road.SetSettings(settings);
    return road.StartCardCut();
  }
  int VerifyCardFrames(const std::string& fileName) {
    road.SetSettings(settings);
    return road.VerifyCardFrames(fileName);
  }

  // Extraction commands.
  void suitempButton4Click();                      // open (asks the operator for the file)
  void OpenChosenFile(const std::string& chosen);  // open, after the file was chosen
  // A batch on the chosen picture's folder may start: the settings can be used and no other
  // program runs on that folder (this window keeps the folder's lock until its next open).
  // False, and the operator told why, otherwise.
  bool BatchMayStart(const std::string& chosen);
  void suitempButton1Click();                      // extract
  void suitempButton2Click();                      // head extraction
  void suitempButton8Click();                      // undo

  // The collection-table road's handlers (collectiontable.cpp): the region panel's buttons and
  // the preview with the template drawn over it.
  void btnSaveRgnClick();
  void btnLoadClick();
  void btnSaveAsClick();
  void DrawTemplate();
  QPushButton* btnSaveRgn = nullptr;
  QPushButton* btnLoad = nullptr;
  QPushButton* btnSaveAs = nullptr;
  // The editor: the region menu (its nine kinds), the mouse on the preview, show and clear per
  // kind, clear all, the shift and the turn.
  std::array<QAction*, 9> kindActions{};      // by kind number
  std::array<QCheckBox*, 9> showBoxes{};      // by kind number
  std::array<QPushButton*, 9> clearButtons{}; // by kind number
  QPushButton* btnClearAll = nullptr;
  QLineEdit* edtUD = nullptr;
  QPushButton* btnSetUD = nullptr;    // 上
  QPushButton* suiButton2 = nullptr;  // 下
  QPushButton* suiButton3 = nullptr;  // 左
  QPushButton* suiButton4 = nullptr;  // 右
  QLineEdit* suiEdtDegree = nullptr;
  QPushButton* suiBtnRotate = nullptr;
  void ChooseRegionKind(int kind);
  void ShowKindClick(int kind);
  void ClearKindClick(int kind);
  void btnClearAllClick();
  void ShiftClick(road::ShiftDirection direction);
  void suiBtnRotateClick();
  // The mouse on the preview in collection-table mode; true when handled.
  bool TableMouse(int type, int button, bool leftDown, int x, int y, QPoint global);

  // Batches.
  void StartCardBatch() {
    road.SetSettings(settings);
    road.StartCardBatch();
  }
  void AppendBatchLog(const std::string& logPath) {
    road.SetSettings(settings);
    road.AppendBatchLog(logPath);
  }

  // Photo pages.
  void ClearPage(bool whiten = true);
  void LoadThumbnail(int k, const std::string& finishedRelative);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void suitempBitBtn1Click();
  void btnfindClick();
  void suitempButton3Click();

  // System tools (tools_commands.cpp): opens TForm3 on copies of the records, takes the settings
  // back when it closes and follows the mode they name.
  void suitempButton7Click();
  // When set, runs with the dialog in place of showing it modally (tests drive it from here).
  std::function<void(TForm3&)> systemToolsOpened;

  // Photo correction, deletion and re-import (tools_commands.cpp).
  void suitempButton6Click();          // 修改像片
  void OpenPhotoForModify(int thumb);  // the double click on a thumbnail, Enter, 修改像片
  std::function<void(TfrmModifyPic&)> modifyOpened;  // as systemToolsOpened
  void suitempButton9Click();          // 删除像片
  void menuDelPopup();
  void DelAllClick();
  void DelClick();
  void BacktoClick();
  void CurrSavetoClick();
  void TransInClick();
  void DeleteCardPhotos(const std::string& name);
  void DeletePhotoFiles(const std::string& name);
  QAction* DelAll = nullptr;
  QAction* Del = nullptr;
  QAction* TransIn = nullptr;
  QAction* Backto = nullptr;
  QAction* CurrSaveto = nullptr;
  void ReloadThumbnail(int n);
  std::vector<std::string> browseFinished;
  std::vector<std::string> browseCut;
  int lastPage = 0;
  int lastPageCount = 0;

  // A file of the program folder by its relative name (GBK, backslashes).
  std::string Work(std::string_view relativeGbk) const;
  std::string Folder() const { return exeDir.substr(0, exeDir.size() - 1); }

  // The sheet on the page is being opened or extracted (commands wait for it).
  bool PageBusy() const;

  // Shows the sheet view (and hides the photo page) or the other way round.
  void ShowSheetView(bool shown) override;
  bool SheetViewShown() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the road reports.
  void OpenFailed(const std::string& path) override;
  void Opening(bool pasteCard) override;
  void PreviewReady() override;
  void Located(bool known) override;
  void ShowPreviewAgain() override;
  void NamesReset() override;
  void CutStarting() override;
  void SlotNamed(int slot, bool named) override;
  void Stepped() override;
  void ProgressDone() override;
  void Undone() override;
  void HeadsStarting() override;
  void HeadsFinished(int extracted) override;
  void PageCleared() override;
  void BatchFinished() override;
  // What the collection-table road reports.
  void TableOpening() override;
  void TableOpened(bool ok) override;
  void TablePreviewAgain() override;
  void TableExtractStarting() override;
  void UnitNamed(int slot, const std::string& name, bool named) override;
  void UnitFinished(int slot) override;
  void TableStepped(int percent) override;
  void TableExtracted(int units) override;
  void TableUndone() override;
  void TableBatchFinished() override;
  void BuildRegionPanel(QWidget* panel);
  // What the digital-photo road reports (digital.cpp).
  void DigitalOpening() override;
  void DigitalOpened(const std::string& workCopy) override;
  void DigitalStatus(const std::string& text) override;
  void DigitalShowing(const std::string& photo) override;
  void DigitalProgress(int percent) override;
  void DigitalHidePanel() override;
  void DigitalStarting() override;
  void DigitalFinished(bool groupPhoto) override;
  void DigitalUndone() override;

  void BuildControls();
  void Construct();
  bool KeyboardHookProc(int key);
  bool IsForeground() const;

  bool startupFailed_ = false;
  int startupExitCode_ = 0;
  std::string startupMessage_;
  bool terminateRequested_ = false;
  bool formCreated_ = false;
  bool formShown_ = false;
  bool rotating_ = false;  // 整体旋转 steps towards its turn
  bool formClosed_ = false;
  std::vector<QShortcut*> hotKeys_;
  int selectedThumbnail_ = -1;
  std::unique_ptr<platform::FolderLock> batchFolderLock_;  // the folder of the window's batch
};
