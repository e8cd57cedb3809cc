// CardPrintSession.h - cardprint's logic without its window: start-up and work files, the open
// source with its table and field pickers, the data link, the saved source settings and the
// print set. The main window is a view of this object: it copies the operator's picker texts
// in, calls one command per handler and shows the state that comes back.
//
//   Start                 the start-up steps: work databases, branding record (note 3)
//   ReadCardConfig        config.ini's card type and remark texts for the system-tools form
//   OpenSourceFile        "打开数据文件" once a file is chosen
//   TableChanged          the operator changed the table picker's text
//   PrepareDataLink / TakeUpDataLink   "打开数据链接": the link file to edit, then its use
//   CodeFieldLeft         the code picker lost the focus: false when its name is refused
//   SaveSettings / ReopenSettings      "保存设置" and "打开默认设置"
//   AddOne / DeleteRow / ImportAll / ClearAll / Find / CheckPageClicked / OrderItems
//                         the print-set commands
//
// Notes
//  1. Work files are in the program folder, whatever the current folder: the work databases
//     temp.mdb and tempxls.mdb (SQLite files made by code when missing, WorkDatabase.h), their
//     pristine copies dispPic\temp.mdb and dispPic\tempxls.mdb, and tempxls.dbf.
//  2. The link and settings files there: connect.udl (the link in use), qmdata.udl (the link
//     being edited), dispPic\qmdata.udl (its empty template), dispPic\save.udl, dispPic\qmdata.ini.
//  3. printsys.conf is opened for reading only. Without it Start fails with a message naming
//     the file and exit code 2, before any window exists.
//  4. Texts: picker texts, field names and values are GBK; paths, status texts and messages
//     are UTF-8. Messages go through platform/prompt with the caption "提示框".
//  5. A table is read only by a name from the source's own table list, and a field only by a
//     name from the table's own field list; values never become statement text.
//  6. Opening a data link clears the kind of an earlier source file, so the link's table is
//     the one read. An xls workbook that cannot be converted stops the open with a message.
//  7. Import all replaces the print set in one transaction: a failure keeps the old set.
//  8. A saved settings file that cannot be written is reported, never "设置保存成功".
//  9. The query is evaluated on the rows read from the source, so no typed text reaches a
//     driver. The field must be one of the table's fields and the operator one of the six, as
//     written; else kInputError ("查询条件输入有误!").
// 10. An incomplete first query condition selects every row; an incomplete second one, or no
//     join, leaves it out.
// 11. "=" matches without regard to ASCII case, "LIKE" where the field holds the value anywhere
//     (ASCII case ignored); the order operators compare numbers as numbers when both sides are
//     numbers, else the texts without regard to ASCII case in GBK byte order.
// 12. The query's rows whose code or name is blank are skipped; the rest are appended in one
//     transaction, without a duplicate check, and the pickers but auxiliary 3 are locked; a
//     failed append keeps the rows appended before it.
// 13. A dBASE or Excel 2007 file that cannot be read shows "数据文件无法读取: " and the reader's
//     message, which names the file and its fault; a data link that cannot be opened or read
//     shows "数据链接无法打开: ", the link file and the reason.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardprint/WorkDatabase.h"
#include "records/BrandingRecord.h"
#include "sources/SourceTable.h"

namespace cardprint {

// The pickers of the settings panel, by their controls.
enum Picker {
  kTableName,  // cbTableName
  kSex,        // ComboBox1
  kAux1,       // ComboBox2
  kAux2,       // ComboBox3
  kAux3,       // ComboBox4
  kCode,       // ComboBox5
  kName,       // ComboBox6
  kOrder1,     // cbOrder1
  kOrder2,     // cbOrder2
  kPickerCount
};

struct PickerState {
  std::string text;
  std::vector<std::string> items;
  bool enabled = true;
};

struct CardConfig {
  int cardType = 0;  // 0 one-inch, 1 two-inch, 2 .. 4 the collection forms; others none
  std::array<std::string, 4> flagInfo;  // flaginfo .. flaginfo3, at most 259 bytes each
};

struct StartResult {
  bool ok = true;
  int exitCode = 0;
  std::string message;
};

inline constexpr char kBoxCaption[] = "提示框";

// One condition of "组合条件查询窗口" (GBK texts as the pickers hold them).
struct QueryCondition {
  std::string field;
  std::string op;  // "=", "LIKE", ">", "<", ">=" or "<="
  std::string value;
  bool Complete() const;  // field, operator and value each non-empty after trimming
};
enum class QueryJoin { kNone, kAnd, kOr };
enum class QueryOutcome { kImported, kInputError, kNoMatch, kFailed };

class CardPrintSession {
 public:
  CardPrintSession();
  ~CardPrintSession();

  StartResult Start();
  CardConfig ReadCardConfig() const;
  // "确定" of the system-tools form: the card type as "0" .. "4" and the four remarks as they
  // stand into config.ini; false when the file could not be written.
  bool WriteCardConfig(const CardConfig& config) const;

  // Where the work files are (notes 1 and 2); names as the system spells them.
  std::string Work(const std::string& relative) const;
  const std::string& ProgramFolder() const { return programFolder_; }

  // Sources.
  void OpenSourceFile(const std::string& path);
  void TableChanged();
  std::optional<std::string> PrepareDataLink();
  void TakeUpDataLink();
  bool LinkFileReady() const;
  bool CodeFieldLeft();

  // Saved settings.
  void SaveSettings();
  void ReopenSettings();

  // The print set.
  void AddOne();
  void DeleteRow(int64_t id);
  void ImportAll();
  void ClearAll();
  void Find(const std::string& codeText);
  void CheckPageClicked();
  std::vector<std::string> OrderItems() const;
  bool SetPrintSetCell(int64_t id, int column, const std::string& gbk);
  // "产生集合" with its query window: appends the source rows that meet condition 1, joined with
  // condition 2 by AND or OR (notes 9 to 12).
  QueryOutcome QueryImport(const QueryCondition& first, const QueryCondition& second, QueryJoin join);

  std::string TableText() const;
  bool SourceOpen() const { return query_.has_value(); }
  const sources::SourceTable* Query() const { return query_ ? &*query_ : nullptr; }
  bool PrintSetOpen() const { return printSetOpen_ && workDb_ != nullptr; }
  WorkDatabase* WorkDb() { return workDb_.get(); }
  // A connection of its own to the work database for the blank cards, which print with no
  // source open; null, with error set, when temp.mdb cannot be opened.
  std::unique_ptr<WorkDatabase> ConnectWorkDatabase(std::string* error) const;
  std::vector<PrintSetRow> PrintSetRows() const;
  void LockPickers(bool locked, bool includeAux3 = true);

  // State the window shows; the window writes the picker texts and checkPage back before
  // each command.
  std::string startFolder;
  std::string exeFolder;  // with a trailing '/'
  std::string sourceKind;
  std::string excelSheet;
  std::string excelPath;
  std::string connectionString;  // the source file's initialisation string (UTF-8)
  bool sourceIsLink = false;
  records::BrandingRecord branding = records::BrandingRecord::Zeroed();
  std::array<PickerState, kPickerCount> pickers;
  bool checkPage = false;
  std::string lblState;
  int progress = 0;
  int lblCount = 0;
  int currentRow = 0;          // the source grid's current row
  bool columnsReset = false;   // the source grid drops its column settings
  std::string linkPassword;    // a link password that is not kept in the file (UTF-8)

  // Hooks of the window: progress changes, the duplicate-code check after "导入全部", the
  // framework's error box.
  std::function<void(int)> onProgress;
  std::function<void()> onDuplicateCheck;
  std::function<void(const std::string&)> onError;

 private:
  bool RefreshWorkDatabase(std::string* error);
  void ResetPickers(bool orderItemsToo);
  void AddFieldItems(const std::vector<std::string>& fields, bool orderPickersToo);
  bool ConnectFile(const std::string& initStringUtf8, std::string* error);
  bool ConnectLink(const std::string& udlPath, std::string* error);
  void SetProgress(int value);
  void Error(const std::string& text);
  int CountBadHeaders(const std::vector<std::string>& fields) const;
  void RefuseExcelHeader();

  std::string programFolder_;
  std::unique_ptr<sources::SourceConnection> source_;
  std::optional<sources::SourceTable> query_;
  std::unique_ptr<WorkDatabase> workDb_;
  bool printSetOpen_ = false;
};

// qmdata.ini's line file: read whole and split at CR LF, LF or CR; written with CR LF.
std::optional<std::vector<std::string>> ReadLineFile(const std::string& path);
bool WriteLineFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace cardprint
