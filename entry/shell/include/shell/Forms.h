// Forms.h - the forms the program creates after the main window: the system tools dialog TForm3,
// the photo correction dialog TfrmModifyPic, the folder picker TForm4, the TIFF options
// TfrmTifOption and the re-import of rejected photos TfrmTrans. Each is a modal dialog and the
// view of its tools (tools/...): its handlers forward to them and show what they report.
//
//   TForm3        系统工具: 结果导出, 配置信息, 命名规则, 识别参数, 像片优化, 关于
//     Prepare / FormShow       the copies of the records and the sample photo; the tabs filled
//     the handlers keep the names the system gives them (suitempButton3Click, chbCardClick, ...)
//
// Notes
//  1. Setting a check box or a radio button from code runs its click handler when its state
//     changes, as the operator's click would; FormShow relies on it to set the tabs up.
//  2. TForm3 works on its own copies of the settings and branding records; the opener takes the
//     settings copy back when the dialog closes, saved or not.
//  3. The resolution box applies a resolution when its text is complete (leaving the box, Enter,
//     or picking an item), so typing a number digit by digit never truncates the photo size.
//  4. Closing the dialog while a batch optimisation runs stops the run and waits for it first.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "records/BrandingRecord.h"
#include "records/SettingRecord.h"
#include "tools/correction.h"
#include "tools/head_box.h"
#include "tools/photo_size.h"
#include "tools/reimport.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class QTreeView;
class QFileSystemModel;

namespace entrytools {
class OptimiseRun;
}

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // The copies and the sample photo of one opening (eyes as found in it).
  void Prepare(const std::string& programFolder, const records::SettingRecord& settingsCopy,
               const records::BrandingRecord& brandingCopy, const QImage& sample,
               const entrytools::EyePoints& eyes);
  void FormShow();

  // --- Members ---------------------------------------------------------------------------------
  entrytools::PhotoSizeEditor work;  // workWidth, workHeight, workDpi and the size edits' texts
  bool ratioGuard = false;
  entrytools::SizePresets presetSizes;
  int cleared = 0;
  records::BrandingRecord branding{};
  int stopRequested = 0;
  entrytools::EyePoints sampleEyes;
  records::SettingRecord settings{};
  std::string exeDir;  // the program folder with a trailing '/'
  int tiffOption = 1;
  std::string exportName;
  std::string sheetBaseName;  // the main window's last opened sheet, for 原图扩展命名
  // The main window's 浏览全部 (run after an optimisation or a restore).
  std::function<void()> browseAll;
  // The main window's locate-mark commands follow 自动定位标记定位 at once.
  std::function<void(bool)> autoLocateChanged;

  // --- Controls ----------------------------------------------------------------------------------
  QTabWidget* tabs = nullptr;
  QWidget *TabSheet1 = nullptr, *suiTabSheet2 = nullptr, *tsNaming = nullptr, *TabSheet2 = nullptr,
          *suiTabSheet1 = nullptr, *TabSheet3 = nullptr;
  // 结果导出
  QLineEdit* Edit6 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* cbReNaming = nullptr;
  QGroupBox* rgContent = nullptr;
  QRadioButton *rbPic = nullptr, *rbUnit = nullptr;
  QGroupBox* suiRadioGroup1 = nullptr;
  QRadioButton *RadioButton2 = nullptr, *RadioButton1 = nullptr;
  QSpinBox* seQuality = nullptr;
  QLabel *lbQuality = nullptr, *Label27 = nullptr;
  QComboBox* cbImgetype = nullptr;
  QPushButton* btnOption = nullptr;
  QCheckBox* cbTransparent = nullptr;
  QPushButton* Button1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton *btnResultSave = nullptr, *btnResultDefault = nullptr, *btnResultExit = nullptr;
  // 配置信息
  QRadioButton *chbCard = nullptr, *chbDigitalImg = nullptr;
  QCheckBox *cbAutoDelBlankPic = nullptr, *cbMultiPic = nullptr, *cbCardBat = nullptr,
            *cbSelfdefine = nullptr, *cbAutolocate = nullptr, *cbAutoDelNotface = nullptr,
            *cbDelSmallPic = nullptr, *cbDelBlackAndWhitePic = nullptr, *cbDelNoWhitebgPic = nullptr,
            *cbNoGetSameSize = nullptr;
  QComboBox* cbSize = nullptr;
  QLineEdit *edtPicWidth = nullptr, *edtPicHeight = nullptr;
  QToolButton *btnInc = nullptr, *btnCM = nullptr, *btnPix = nullptr;
  QComboBox* cmbDPI = nullptr;
  QToolButton *btnLeftRol90 = nullptr, *btnLeftRol180 = nullptr, *btnRightRol90 = nullptr,
              *btnNotRol = nullptr;
  QPushButton *btnApplySize = nullptr, *btnDefaultSize = nullptr, *btnClose = nullptr;
  // 命名规则
  QRadioButton *rbAutoNaming = nullptr, *rbBarcode = nullptr, *rbOriExt = nullptr;
  QGroupBox* rgAutoNaming = nullptr;
  QLineEdit *edtPrefix = nullptr, *edtSerialCount = nullptr, *edtSerialStart = nullptr,
            *edtConnect = nullptr, *edtPostFix = nullptr;
  QComboBox* cbBarcodeType = nullptr;
  QLabel *Lblocr1 = nullptr, *Lblocr2 = nullptr, *Lblocr3 = nullptr;
  QLineEdit *sEdtAttr = nullptr, *sEdtPlace = nullptr;
  QCheckBox *chkBarRename = nullptr, *chkOpenIDRec = nullptr;
  QPushButton *btnSaveNaming = nullptr, *btnDefaultNaming = nullptr, *btnExit = nullptr;
  // 识别参数
  QRadioButton *chbEye = nullptr, *chbFace = nullptr;
  QGroupBox *gbCard = nullptr, *gbDigitalImg = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *edtDWidth = nullptr,
            *edtDHeight = nullptr, *edtDOffset = nullptr;
  QLabel* Image1 = nullptr;
  QImage Image2;  // the untouched sample
  QPushButton *Button3 = nullptr, *Button4 = nullptr, *btnClose2 = nullptr;
  // 像片优化
  QCheckBox* chbBK = nullptr;
  QGroupBox *rgBK = nullptr, *suiRadioGroup3 = nullptr, *rgAutoContrast = nullptr;
  QRadioButton *rabShade = nullptr, *rabAverage = nullptr;
  QSpinBox *seShade = nullptr, *seAverage = nullptr, *seBlur = nullptr, *seGrey = nullptr;
  QLineEdit* edtBKColor = nullptr;
  QPushButton* btSelectColor = nullptr;
  QCheckBox *chbBlur = nullptr, *cbSetContrast = nullptr, *chbAutoContrast = nullptr,
            *chbWhiteNotOptimize = nullptr;
  QSlider *tbLightness = nullptr, *tbBrightness = nullptr;
  QPushButton *btnApply = nullptr, *btnCancel = nullptr, *suiButton1 = nullptr,
              *btnDefaultSet = nullptr, *btnClose3 = nullptr;
  QProgressBar* proOptimize = nullptr;
  QLabel* lbOp = nullptr;
  int bkColour = 0xFF8080;  // edtBKColor's colour (red in the low byte)
  // 关于
  QLabel *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *suiURLLabel1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Image3 = nullptr;

  // --- Handlers ----------------------------------------------------------------------------------
  // 识别参数
  void chbEyeClick();
  void chbFaceClick();
  void Edit2Change();
  void edtDHeightChange();
  bool suitempButton3Click();  // 保存设置; false when a ratio is no number (nothing changed)
  void suitempButton4Click();  // 默认参数
  void ResetPreview();
  // 配置信息
  void chbCardClick();
  void chbDigitalImgClick();
  void cbSelfdefineClick();
  void cbCardBatClick();
  void cbSizeChange();
  void btnIncClick();
  void btnCMClick();
  void btnPixClick();
  void edtPicWidthExit();
  void edtPicHeightExit();
  bool cmbDPIExit();  // applies a complete resolution; false (and the message) for a bad one
  void btnApplySizeClick();
  void btnDefaultSizeClick();
  // 命名规则
  void rbAutoNamingClick();
  void rbBarcodeClick();
  void rbOriExtClick();
  void cbBarcodeTypeChange();
  void btnDefaultNamingClick();
  bool btnSaveNamingClick();
  // 结果导出
  void RadioButton2Click();
  void RadioButton1Click();
  void cbImgetypeChange();
  void btnOptionClick();
  void SpeedButton1Click();
  void btnResultSaveClick();
  void btnResultDefaultClick();
  void suitempButton1Click();  // 开始导出
  // 像片优化
  void btnApplyClick();
  void btnCancelClick();
  void suiButton1Click();
  void btnDefaultSetClick();
  void chbBKClick();
  void btSelectColorClick();
  bool OptimiseRunning() const;
  void StopOptimisation();

  // The about tab's link opens only http and https addresses.
  static bool LinkAllowed(const QString& url);

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void BuildExportTab();
  void BuildConfigTab();
  void BuildNamingTab();
  void BuildRecognitionTab();
  void BuildOptimiseTab();
  void BuildAboutTab();
  void ShowWorkSize();
  void DeriveWidths();
  void SetTabShown(QWidget* page, bool shown);
  void ApplyModeVisibility();
  void SetBkColour(int colour);
  void OptimiseControlsFromRecord();
  void OptimiseControlsToRecord();
  void DrawPreview(const std::function<void(class QPainter&)>& draw);
  std::string Folder() const;
  void Message(const std::string& text, bool stopIcon = false);

  bool shown_ = false;
  std::unique_ptr<entrytools::OptimiseRun> optimise_;
};

// 修改框: corrects one finished photo (crop, turn, contrast, background) and saves it under the
// same or a new name, or as a JPEG anywhere.
class TfrmModifyPic : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmModifyPic(QWidget* parent = nullptr);
  ~TfrmModifyPic() override;

  // Set by the caller before showing: the program folder, the photo's name, the settings copy.
  std::string exeDir;
  std::string photoName;  // GBK file name; the saved name after 存盘
  records::SettingRecord settings{};
  bool saved = false;

  bool FormShow();  // false when the photo's files cannot be read
  void suitempButton1Click();  // 裁剪
  void Turn(int angle);        // the four turn buttons
  void suiButton2Click();      // 旋转
  void btnOptimizeClick();
  void btnCancelClick();
  void PreviewContrast();
  void chbAutoContrastClick();
  void chbBKClick();
  void btSelectColorClick();
  void suiButton1Click();      // 保存设置
  void suitempButton2Click();  // 存盘
  void suiButton3Click();      // 另存为
  // Drag on the left picture (control pixels).
  void imgOriginalMouseDown(int x, int y);
  void imgOriginalMouseMove(int x, int y);
  void imgOriginalMouseUp(int x, int y);
  void imgOriginalDblClick();

  QLabel *imgOriginal = nullptr, *imgModify = nullptr;
  QCheckBox* cbRatio = nullptr;
  QPushButton* btnCut = nullptr;
  QToolButton *btnLeftRol90 = nullptr, *btnRightRol90 = nullptr, *btnLeftRol180 = nullptr,
              *btnNotRol = nullptr;
  QLineEdit* edtDegree = nullptr;
  QPushButton* suiButton2 = nullptr;
  QCheckBox *cbSetContrast = nullptr, *chbAutoContrast = nullptr, *chbBK = nullptr,
            *chbBlur = nullptr;
  QGroupBox *rgContrast = nullptr, *rgBK = nullptr;
  QSlider *tbLightness = nullptr, *tbBrightness = nullptr;
  QRadioButton *rabAverage = nullptr, *rabShade = nullptr;
  QSpinBox *seAverage = nullptr, *seShade = nullptr, *seBlur = nullptr;
  QPushButton* btSelectColor = nullptr;
  QLineEdit* edtBKColor = nullptr;
  QPushButton *btnOptimize = nullptr, *btnCancel = nullptr, *suiButton1 = nullptr,
              *Button2 = nullptr, *suiButton3 = nullptr;
  QLineEdit* edtFileName = nullptr;
  int bkColour = 0xFF8080;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  entrytools::CorrectionOptions Options() const;
  void ShowLeft(const QImage& picture);
  void ShowRight();
  void SetBkColour(int colour);
  std::string Folder() const;

  std::unique_ptr<entrytools::PhotoCorrection> photo_;
  entrytools::CropDrag drag_;
  QImage display_;
  bool ready_ = false;
};

// 选择目录: a drive box and a folder list; chosenFolder is empty after 取消.
class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* parent = nullptr);
  void suitempDriveComboBox1Change();
  void suitempButton1Click();
  void suitempButton2Click();
  std::string chosenFolder;  // UTF-8 file-system path
  QComboBox* DriveComboBox1 = nullptr;
  QTreeView* DirectoryListBox1 = nullptr;

 private:
  QFileSystemModel* model_ = nullptr;
};

// Tiff选项: the TIFF compression of an export.
class TfrmTifOption : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTifOption(QWidget* parent = nullptr);
  void btnJpegClick();
  void btnOkClick();
  void btnCancelClick();
  int optionCode = 0;
  QRadioButton *btnNone = nullptr, *btnFax = nullptr, *btnJpeg = nullptr, *btnPack = nullptr;
  QSpinBox* seQuality = nullptr;
  QLabel* lbQuality = nullptr;
};

// 导入像片: the re-import of rejected photos, run on a worker while the dialog is up.
class TfrmTrans : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTrans(QWidget* parent = nullptr);
  ~TfrmTrans() override;
  // Runs the import from sourceFolder's rejected photos and shows the dialog until it ends.
  void Run(const std::string& programFolder, const std::string& sourceFolder,
           const entrytools::ReimportSettings& reimport);
  void btnStopClick();
  QLabel* lbInfo = nullptr;
  QProgressBar* pbProcess = nullptr;
  QPushButton* btnStop = nullptr;
  int imported = 0;

 protected:
  void done(int result) override;

 private:
  std::unique_ptr<entrytools::ReimportRun> run_;
};
