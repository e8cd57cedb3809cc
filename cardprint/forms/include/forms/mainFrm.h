// mainFrm.h - cardprint's main window TmainFrm, a view of CardPrintSession.
//
//   TmainFrm      the tool bar, the source and print-set grids, the print-set buttons, the
//                 settings panel with the pickers and the status strip; object names are the
//                 controls' names (ToolButton1, cbTableName, ComboBox1, DBGrid2 ...)
//   SetForms      the dialogs made at start
//   FormShow      runs once, when the window is first shown: config.ini into aboutFrm
//
// Notes
//  1. Each handler copies the picker texts and the page box into the session, runs one session
//     command and shows the session's state again (SyncFromSession).
//  2. F1 is an application shortcut for "系统帮助"; the help file is dispPic's neighbour
//     help\qmprinthelp.chm in the program folder, opened by the desktop.
//  3. The table picker opens a table when its text changes: the operator picks another item or
//     ends typing another name (Enter or leaving the field).
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>

#include "cardprint/CardPrintSession.h"

class QAbstractTableModel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class TaboutFrm;
class TcheckForm;
class TsearchResultFrm;
class TprintFrm;
class TprintsetFrm;
class TsearchFrm;
class SourceGridModel;
class PrintSetModel;

class TmainFrm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TmainFrm(cardprint::CardPrintSession& session, QWidget* parent = nullptr);
  ~TmainFrm() override;

  void SetForms(TaboutFrm* about, TcheckForm* check, TsearchResultFrm* searchResult,
                TprintFrm* print, TprintsetFrm* printset, TsearchFrm* search);
  void FormShow();

  // Handlers (named after the component and the event).
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton6Click();
  void ToolButton4Click();
  void ToolButton7Click();
  void ToolButton5Click();
  void ToolButton3Click();
  void btnCheckClick();  // the duplicate-code check after "导入全部"  // "打印粘贴卡": the print run, then its preview
  void cbTableNameChange();
  void suiButton1Click();
  void suiButton6Click();
  void suiButton7Click();
  void suiButton8Click();
  void suiButton9Click();
  void suiButton10Click();
  void edtSelectKeyDown();
  void checkPageClick();
  void OpenChosenFile(const std::string& path);  // ToolButton1Click after the file dialog

  void SyncToSession();
  void SyncFromSession();

  cardprint::CardPrintSession& session;
  TaboutFrm* aboutFrm = nullptr;
  TcheckForm* checkForm = nullptr;
  TsearchResultFrm* searchResultFrm = nullptr;
  TprintFrm* printFrm = nullptr;
  TprintsetFrm* printsetFrm = nullptr;
  TsearchFrm* searchFrm = nullptr;

  QToolBar* suiToolBar1;
  std::array<QToolButton*, 9> toolButtons{};  // ToolButton1 .. ToolButton8 at [1] .. [8]
  QLineEdit* edtSelect;
  QTableView* DBGrid1;
  QPlainTextEdit* memo;
  QPushButton* suiButton6;
  QPushButton* suiButton7;
  QPushButton* suiButton8;
  QPushButton* suiButton9;
  QPushButton* suiButton10;
  QPushButton* btnCheck;
  QTableView* DBGrid2;
  QLabel* lblState;
  QProgressBar* ProgressBar1;
  QLabel* lblCount;
  QGroupBox* suiPanel1;
  std::array<QComboBox*, cardprint::kPickerCount> pickers{};  // by cardprint::Picker
  QCheckBox* checkPage;
  QPushButton* suiButton1;
  QLabel* LblName;
  QLabel* LblSex;
  QLabel* LblID;
  QLabel* LblNation;
  QLabel* LblBir;
  QPlainTextEdit* inimemo;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow();
  std::unique_ptr<SourceGridModel> sourceModel_;
  std::unique_ptr<PrintSetModel> printSetModel_;
  bool shown_ = false;
  std::string lastTableText_;
};

QString FromGbk(const std::string& gbk);
std::string ToGbk(const QString& text);
