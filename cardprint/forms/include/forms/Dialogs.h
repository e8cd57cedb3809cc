// Dialogs.h - the dialogs cardprint creates at start, and its data-link dialog.
//
//   TaboutFrm         "系统工具": the card type radio buttons, the four remark edits and the
//                     branding record it shows
//   TcheckForm        the duplicate-code list
//   TsearchResultFrm  the label number search results
//   TprintFrm         the 2-D code label printing
//   TprintsetFrm      the label print settings
//   TsearchFrm        the label number search
//   TdataLinkFrm      edits one data-link file: provider, data source, ODBC driver and database,
//                     login; writes the file (mode 0600) when confirmed
//
// Notes
//  1. The dialogs live for the run and are modal. Those whose commands come with the printing
//     work hold their object names and captions only.
//  2. TdataLinkFrm leaves the password out of the file unless "允许保存密码" is ticked; it then
//     hands it over through Password() for this run only. Its driver picker lists the drivers
//     registered with the system's ODBC manager, the only ones a link is opened through.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <utility>

#include "cardprint/CardPrintSession.h"
#include "cardprint/WorkDatabase.h"
#include "records/BrandingRecord.h"
#include "sources/SourceTable.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStandardItemModel;
class QTableView;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "系统工具": two pages, "配置信息" (the card type, the four remarks, "确定") and "关于系统" (the
// branding record's product title, maker line and link beside a picture). Each showing reloads
// the saved card type and remarks (loadConfig); "确定" saves them (saveConfig) and closes; the
// title bar's close saves nothing and the controls keep what the operator set, which the next
// print run uses. The card type's buttons show (collection forms) or hide (paste cards) the
// main window's field-meaning labels at once (onFieldMeaning).
class TprintsetFrm;
class TsearchFrm;
class TsearchResultFrm;

class TaboutFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TaboutFrm(QWidget* parent = nullptr);
  records::BrandingRecord branding = records::BrandingRecord::Zeroed();
  QRadioButton* suiRadioButton1;
  QRadioButton* checkPhoto;
  QRadioButton* checkSocialCard;
  QRadioButton* checkSocialCard1;
  QRadioButton* checkSocialCard2;
  std::array<QLineEdit*, 4> flagEdits;  // suiEdtFlag .. suiEdtFlag3
  QPushButton* suiButton1;              // "确定"
  QLabel* Label5;                       // product title
  QLabel* Label7;                       // maker line
  QLabel* suiURLLabel1;                 // the link
  QLabel* Image1;                       // the picture at the right of the about page

  std::function<std::pair<int, std::array<std::string, 4>>()> loadConfig;  // card type, remarks (GBK)
  std::function<void(int, const std::array<std::string, 4>&)> saveConfig;
  std::function<void(bool)> onFieldMeaning;

  // Checks the radio button of a card type (0 .. 4); any other value checks none.
  void CheckCardType(int cardType);
  int CheckedCardType() const;
  void FormShow();
  void suiButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CardTypeClicked(int cardType);
  void CentreAboutLabels();
  QString linkAddress_;
};

// "重复记录": every print-set row whose code occurs more than once, editable. "删除" deletes the
// current row, "打印" previews the list, "继续" closes and keeps the print set, "取消" empties the
// whole print set (onClearAll) and closes once the operator confirms. Edits and deletions reach the print set at once
// (onEdit, onDelete); the list is not recomputed while the window is open.
class TcheckForm : public QDialog {
  Q_OBJECT
 public:
  explicit TcheckForm(QWidget* parent = nullptr);
  void Load(const std::vector<cardprint::PrintSetRow>& rows);
  int RowCount() const;
  int64_t RowId(int row) const;

  void suiButton1Click();  // 删除
  void suiButton4Click();  // 打印
  void suiButton3Click();  // 取消

  QTableView* suiDBGrid1;
  QPushButton* suiButton1;
  QPushButton* suiButton4;
  QPushButton* suiButton2;
  QPushButton* suiButton3;
  std::function<void(int64_t id, int column, const std::string& gbk)> onEdit;
  std::function<void(int64_t id)> onDelete;
  std::function<void()> onClearAll;

 private:
  QStandardItemModel* model_;  // owned by the dialog
  std::vector<cardprint::PrintSetRow> rows_;
};

// "组合条件查询窗口": two conditions (field, operator, value) joined by "而且" or "或者"; "确定"
// runs the query through onQuery and closes after an import, "取消" closes. Made for each use.
class TqueryFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TqueryFrm(QWidget* parent = nullptr);
  // The source table's field names (GBK) for both field pickers; an empty list leaves them empty.
  void SetFields(const std::vector<std::string>& fields);
  void suiButton1Click();

  std::array<QComboBox*, 2> cbSelectContent;    // cbSelectContent1, cbSelectContent2
  std::array<QComboBox*, 2> cbSelectCondition;  // cbSelectCondition1, cbSelectCondition2
  std::array<QComboBox*, 2> cbCompareContent;   // cbCompareContent1, cbCompareContent2
  QRadioButton* rbAnd;
  QRadioButton* rbOr;
  QPushButton* suiButton1;
  QPushButton* suiButton2;
  std::function<cardprint::QueryOutcome(const cardprint::QueryCondition&, const cardprint::QueryCondition&,
                                        cardprint::QueryJoin)>
      onQuery;
};

// "查询结果显示": the rows the label number search found; a double click or "返    回" takes the
// current row (onTake), the window's close takes none.
class TsearchResultFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TsearchResultFrm(QWidget* parent = nullptr);
  void Load(const sources::SourceTable& table, const std::vector<size_t>& rows);
  void TakeRow();  // DBGrid1DblClick and suiButton1Click
  QTableView* DBGrid1;
  QPushButton* suiButton1;
  std::function<void(size_t sourceRow)> onTake;

 private:
  QStandardItemModel* model_;  // owned by the dialog
  std::vector<size_t> rows_;
};

// "打印条码": one label per press, its number typed, automatic or a code of the open source;
// "打印预览" and "直接打印" make the label (printing::LabelRun), "打印设置" edits print.ini,
// "查询" searches the source for a code.
class TprintFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TprintFrm(QWidget* parent = nullptr);
  cardprint::CardPrintSession* session = nullptr;
  TprintsetFrm* printsetFrm = nullptr;
  TsearchFrm* searchFrm = nullptr;
  std::function<void()> onSourceRowChanged;  // a lookup moved the source's current row

  void Open();  // the main window's "打印条码"
  void suiRadioButton1Click();
  void suiRadioButton2Click();
  void suiRadioButton3Click();
  void suiEdit3KeyDown();      // Enter: look the number up
  void suiButton1Click();      // 查询
  void PrintLabel(bool preview);  // suiButton2Click (print) and suiButton5Click (preview)
  std::string PrintIniPath() const;

  QRadioButton* suiRadioButton1;
  QRadioButton* suiRadioButton2;
  QRadioButton* suiRadioButton3;
  QLineEdit* suiEdit1;
  QLineEdit* suiEdit4;
  QLineEdit* suiEdit2;
  QLineEdit* suiEdit3;
  QLabel* Label2;
  QPushButton* suiButton1;
  QPushButton* suiButton5;
  QPushButton* suiButton2;
  QPushButton* suiButton3;
  QPushButton* suiButton4;
  // Where the labels go: the default printer unless a test or script names a PDF file.
  std::string pdfOutput;
  int printedLabels = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Enable(bool manual, bool automatic, bool named);
  void Warn(const std::string& text);
};

// "打印设置": the label page, the code box and the copies of print.ini (lines 4 to 8).
class TprintsetFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TprintsetFrm(QWidget* parent = nullptr);
  void Open(const std::string& printIniPath);  // the label dialog's "打印设置"
  void suiButton1Click();                      // 保存设置
  void suiButton2Click();                      // 恢复默认
  std::array<QLineEdit*, 5> edits;             // suiEdit1 .. suiEdit5
  QPushButton* suiButton1;
  QPushButton* suiButton2;
  QPushButton* suiButton3;

 private:
  std::string path_;
};

// "查询字段命名编号": a field of the open source (from its second field on), "=" or "LIKE" and a
// value; the rows found go to the result window, whose chosen row fills the label dialog.
class TsearchFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TsearchFrm(QWidget* parent = nullptr);
  cardprint::CardPrintSession* session = nullptr;
  TprintFrm* printFrm = nullptr;
  TsearchResultFrm* resultFrm = nullptr;
  void FormShow();
  void suiButton1Click();  // 确   定, and Enter in the value edit
  void suiButton2Click();  // 返   回
  QComboBox* cbSelectContent1;
  QComboBox* cbSelectCondition1;
  QLineEdit* cbCompareContent1;
  QPushButton* suiButton1;
  QPushButton* suiButton2;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TdataLinkFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TdataLinkFrm(QWidget* parent = nullptr);
  // Shows the link file's fields (an empty file shows defaults).
  void Load(const std::string& path);
  // Writes the fields into the file given to Load; false when it cannot be written.
  bool Save();
  std::string Password() const;

  QComboBox* cbProvider;
  QLineEdit* edtDataSource;
  QComboBox* cbDriver;
  QLineEdit* edtDatabase;
  QLineEdit* edtUser;
  QLineEdit* edtPassword;
  QCheckBox* chkSavePassword;

 private:
  void Browse();
  std::string path_;
};
