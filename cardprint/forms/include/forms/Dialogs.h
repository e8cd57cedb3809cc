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
//     hands it over through Password() for this run only.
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
// whole print set (onClearAll) and closes. Edits and deletions reach the print set at once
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

class TsearchResultFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TsearchResultFrm(QWidget* parent = nullptr);
};

class TprintFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TprintFrm(QWidget* parent = nullptr);
};

class TprintsetFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TprintsetFrm(QWidget* parent = nullptr);
};

class TsearchFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TsearchFrm(QWidget* parent = nullptr);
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
