// CardPrintSession.cpp - start-up, sources, data links, saved settings and the print set.
//
//   Start-up          Start, ReadCardConfig
//   Work database     RefreshWorkDatabase
//   Sources           OpenSourceFile, TableChanged, CodeFieldLeft
//   Data links        PrepareDataLink, LinkFileReady, TakeUpDataLink
//   Saved settings    SaveSettings, ReopenSettings, ReadLineFile, WriteLineFile
//   Print set         AddOne, DeleteRow, ImportAll, ClearAll, Find, CheckPageClicked, OrderItems
#include "cardprint/CardPrintSession.h"

#include <algorithm>
#include <cstdlib>

#include <filesystem>

#include "cardprint/SourceKinds.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/records.h"
#include "sources/DataLink.h"
#include "sources/InitString.h"
#include "sources/ConnectionFields.h"
#include "sources/XlsConverter.h"

namespace cardprint {
namespace {

namespace fs = std::filesystem;

// Keeps one card-printing session: which data source is open, which of its fields feed which print
// set columns, and the print set in temp.mdb. Opening a file or link sets source_, reads a table
// into query_ and offers its field names in the pickers. The add and import methods then copy rows
// through those pickers into workDb_ and lock them, so one print set keeps one field mapping. A
// new source or table starts from a fresh copy of the pristine database. Settings save the
// connection and picker texts as lines, and reopening replays them.
constexpr char kWorkDatabase[] = "temp.mdb";
constexpr char kPristineWorkDatabase[] = "dispPic\\temp.mdb";
constexpr char kXlsWorkDatabase[] = "tempxls.mdb";
constexpr char kPristineXlsWorkDatabase[] = "dispPic\\tempxls.mdb";
constexpr char kConvertedWorkbook[] = "tempxls.dbf";
constexpr char kConvertedTable[] = "[tempxls]";
constexpr char kSavedSettings[] = "dispPic\\qmdata.ini";
constexpr char kSavedLink[] = "disppic\\save.udl";
constexpr char kEditedLink[] = "qmdata.udl";
constexpr char kLinkTemplate[] = "disppic\\qmdata.udl";
constexpr char kLinkInUse[] = "connect.udl";
constexpr char kConfigIni[] = "config.ini";
// The line count SaveSettings writes: 3 for the source, 9 picker texts and 1 page flag.
// ReopenSettings pads a shorter file to this length, so its fixed indexes up to line[12] stay in
// range.
constexpr int kSavedLines = 13;
constexpr uint32_t kFlagBuffer = 260;

// Runs parallel to kColumnPickers: caption i names the picker at index i, so the two arrays must
// be reordered together.
const char* const kOrderCaptions[] = {"编码字段", "姓名字段", "性别字段",
                                      "辅助字段1", "辅助字段2", "辅助字段3"};
// The field pickers in print-set column order: Fld0 .. Fld5.
constexpr Picker kColumnPickers[] = {kCode, kName, kSex, kAux1, kAux2, kAux3};

void Warn(const std::string& text) {
  platform::ShowPrompt(kBoxCaption, text, platform::PromptButtons::kOk,
                       platform::PromptIcon::kWarning);
}

// Any answer other than OK, such as Cancel, counts as a refusal.
bool Ask(const std::string& text) {
  return platform::ShowPrompt(kBoxCaption, text, platform::PromptButtons::kOkCancel,
                              platform::PromptIcon::kWarning) == platform::PromptAnswer::kOk;
}

// Whole-file copy; the target is replaced.
bool CopyWhole(const std::string& from, const std::string& to) {
  // The source is read completely before the target is touched, so an unreadable source leaves the
  // target as it was.
  const auto bytes = platform::ReadWholeFile(from);
  return bytes && platform::WriteFileAtomic(to, *bytes);
}

// Picker texts and source field names are GBK, while prompts and the literals in this file are
// UTF-8. A field name therefore passes through Utf8 before it goes into a message, and a literal
// through Gbk before it is compared with or stored beside picker text.
std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }
std::string Gbk(const std::string& utf8) { return platform::Utf8ToGbkLossy(utf8); }

// dBASE and Excel 2007 files are read by the program itself: a failure there is the file's
// own fault, and the reader's message names the file and what is wrong with it.
constexpr char kUnreadableSource[] = "数据文件无法读取: ";
constexpr char kUnopenableLink[] = "数据链接无法打开: ";
// Decides which message a failed open shows: for these kinds the reader's own error text, for the
// others the driver hint of KindFailureMessage.
bool ReadsItself(const std::string& kind) { return kind == "dbf" || kind == "xlsx"; }

std::string KindFailureMessage(const std::string& kind) {
  if (kind == "dbf" || kind == "xls") return "数据连接出错,请安装VFP驱动!!";
  if (kind == "mdb") return "数据连接出错,请安装JET驱动!!";
  if (kind == "gdb") return "数据连接出错,请安装INTERBASE驱动!!";
  return "数据连接出错,请安装ACE驱动!!";  // xlsx, accdb
}

}  // namespace

CardPrintSession::CardPrintSession() = default;
CardPrintSession::~CardPrintSession() = default;

std::string CardPrintSession::Work(const std::string& relative) const {
  return platform::JoinPath(programFolder_, relative);
}

void CardPrintSession::Error(const std::string& text) {
  // With a handler installed the text goes only there; the modal prompt is the fallback when no
  // handler is set.
  if (onError)
    onError(text);
  else
    platform::ShowPrompt("cardprint", text, platform::PromptButtons::kOk,
                         platform::PromptIcon::kError);
}

void CardPrintSession::SetProgress(int value) {
  progress = value;
  if (onProgress) onProgress(value);
}

// ------------------------------------------------------------------------------------------------
// Start-up

StartResult CardPrintSession::Start() {
  StartResult result;
  std::error_code ec;
  // The error_code form does not throw; if the current folder cannot be determined, startFolder is
  // empty and start-up goes on.
  startFolder = fs::current_path(ec).string();
  sourceKind.clear();
  excelSheet.clear();
  excelPath.clear();
  programFolder_ = platform::ProgramFolder();
  exeFolder = programFolder_ + "/";
  // Failures are returned with exit code 2 rather than shown here, so the caller decides how to
  // present them and ends the program.
  auto fail = [&](const std::string& message) {
    result.ok = false;
    result.exitCode = 2;
    result.message = message;
    return result;
  };

  // The work database and its pristine copy, made once.
  std::string error;
  // Runs only while the pristine copy is missing. A temp.mdb that is already there becomes the
  // pristine copy; otherwise a new one is created first. When the pristine copy exists, workDb_ is
  // not opened here but by the next RefreshWorkDatabase.
  if (!platform::FileExists(Work(kPristineWorkDatabase))) {
    platform::MakeDirectories(Work("dispPic"));
    if (!platform::FileExists(Work(kWorkDatabase)) &&
        !CreateWorkDatabase(Work(kWorkDatabase), &error))
      return fail(error);
    // Copied before the database is opened below, so the file is duplicated while this session
    // holds no connection to it.
    if (!CopyWhole(Work(kWorkDatabase), Work(kPristineWorkDatabase)))
      return fail("cannot copy " + Work(kWorkDatabase) + " to " + Work(kPristineWorkDatabase));
    workDb_ = WorkDatabase::Open(Work(kWorkDatabase), &error);
    if (!workDb_) return fail(error);
  }
  // tempxls.mdb is replaced from its pristine copy at every start.
  if (!platform::FileExists(Work(kPristineXlsWorkDatabase)) &&
      !CreateWorkDatabase(Work(kPristineXlsWorkDatabase), &error))
    return fail(error);
  platform::RemoveFile(Work(kXlsWorkDatabase));
  if (!CopyWhole(Work(kPristineXlsWorkDatabase), Work(kXlsWorkDatabase)))
    return fail("cannot copy " + Work(kPristineXlsWorkDatabase) + " to " + Work(kXlsWorkDatabase));

  // The branding record is mandatory: without it start-up fails even though the databases are
  // ready.
  auto record = records::LoadBranding(programFolder_, records::kPrintBrandingFile);
  if (!record)
    return fail(std::string("无法打开文件 ") + records::kPrintBrandingFile + "（" +
                Work(records::kPrintBrandingFile) + "），程序不能启动。");
  branding = *record;
  return result;
}

CardConfig CardPrintSession::ReadCardConfig() const {
  CardConfig config;
  const std::string ini = Work(kConfigIni);
  config.cardType = platform::GetPrivateProfileInt("configuration", "cardtype", 0, ini);
  const char* keys[] = {"flaginfo", "flaginfo1", "flaginfo2", "flaginfo3"};
  for (int i = 0; i < 4; ++i) {
    // The buffer starts zeroed and the default is an empty string, so a key absent from the file
    // yields an empty flagInfo entry, just as an absent cardtype yields 0.
    char buffer[kFlagBuffer] = {};
    platform::GetPrivateProfileString("configuration", keys[i], "", buffer, kFlagBuffer, ini);
    config.flagInfo[i] = buffer;
  }
  return config;
}

bool CardPrintSession::WriteCardConfig(const CardConfig& config) const {
  const std::string ini = Work(kConfigIni);
  bool ok = platform::WritePrivateProfileString("configuration", "cardtype",
                                                std::to_string(config.cardType).c_str(), ini);
  const char* keys[] = {"flaginfo", "flaginfo1", "flaginfo2", "flaginfo3"};
  // The write stands before "&& ok" so that it is still carried out after an earlier failure. With
  // the operands swapped, one failed key would stop the rest from being written.
  for (int i = 0; i < 4; ++i)
    ok = platform::WritePrivateProfileString("configuration", keys[i], config.flagInfo[i].c_str(), ini) && ok;
  return ok;
}

// ------------------------------------------------------------------------------------------------
// Work database

bool CardPrintSession::RefreshWorkDatabase(std::string* error) {
  // The connection goes first because the file under it is about to be deleted and replaced;
  // Windows would normally refuse to delete a file held open. printSetOpen_ stays false until the
  // new copy has been opened, so a failure at any step leaves the print set closed instead of half
  // usable. All rows of the previous print set are gone after this call.
  workDb_.reset();
  printSetOpen_ = false;
  platform::RemoveFile(Work(kWorkDatabase));
  if (!CopyWhole(Work(kPristineWorkDatabase), Work(kWorkDatabase))) {
    if (error) *error = "cannot copy " + Work(kPristineWorkDatabase) + " to " + Work(kWorkDatabase);
    return false;
  }
  workDb_ = WorkDatabase::Open(Work(kWorkDatabase), error);
  if (!workDb_) return false;
  printSetOpen_ = true;
  lblCount = 0;
  return true;
}

// Gives the caller a second, separate connection to the same file. It does not touch workDb_, and
// it sees what this session has committed. A later RefreshWorkDatabase replaces the file, so such
// a connection should not be kept across one.
std::unique_ptr<WorkDatabase> CardPrintSession::ConnectWorkDatabase(std::string* error) const {
  return WorkDatabase::Open(Work(kWorkDatabase), error);
}

std::vector<PrintSetRow> CardPrintSession::PrintSetRows() const {
  // Without a database the result is an empty list, so callers need no check of their own.
  return workDb_ ? workDb_->Rows() : std::vector<PrintSetRow>{};
}

bool CardPrintSession::SetPrintSetCell(int64_t id, int column, const std::string& gbk) {
  if (!PrintSetOpen()) return false;
  if (!workDb_->SetCell(id, column, gbk)) {
    Error(workDb_->LastError());
    return false;
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Sources

void CardPrintSession::ResetPickers(bool orderItemsToo) {
  // Covers the pickers from kSex to the end of the enumeration. Those up to kName always lose
  // their items, the ones after it only when orderItemsToo is set, but the chosen text is cleared
  // in all of them. The table picker is handled by the callers.
  for (int p = kSex; p < kPickerCount; ++p) {
    if (p <= kName || orderItemsToo) pickers[p].items.clear();
    pickers[p].text.clear();
  }
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
}

void CardPrintSession::AddFieldItems(const std::vector<std::string>& fields, bool orderPickersToo) {
  for (const std::string& f : fields)
    for (int p = kSex; p < kPickerCount; ++p)
      if (p <= kName || orderPickersToo) pickers[p].items.push_back(f);
}

int CardPrintSession::CountBadHeaders(const std::vector<std::string>& fields) const {
  // Only converted Excel sheets are checked; for other kinds the result is 0 whatever their field
  // names contain.
  if (sourceKind != "xls") return 0;
  int count = 0;
  for (const std::string& f : fields) count += HasBadHeaderChar(f) ? 1 : 0;
  return count;
}

void CardPrintSession::RefuseExcelHeader() {
  Warn("该EXCEL文档表头中存在空格或+ - * . ( )等非法字符,请先去除这些字符并保证表头文字居左顶格后再重新打开!");
  // Closes the print set as well as emptying the pickers, so nothing can be added from the refused
  // sheet. The callers return without setting query_, which they had reset earlier. source_ stays
  // connected.
  workDb_.reset();
  printSetOpen_ = false;
  pickers[kTableName].text.clear();
  pickers[kTableName].items.clear();
  for (int p = kSex; p < kPickerCount; ++p) {
    pickers[p].items.clear();
    pickers[p].text.clear();
  }
}

std::string CardPrintSession::TableText() const {
  // For Excel the picker shows the workbook's name, but the rows live in the converted table, so
  // reads have to use excelSheet instead of the visible text.
  return sourceKind == "xls" ? excelSheet : Trim(pickers[kTableName].text);
}

// Builds the new connection completely before replacing anything: if parsing, field mapping or
// opening fails, source_, query_ and connectionString keep their old values. On success query_ is
// dropped because its rows belong to the former source. The string is kept as given so that
// SaveSettings can write it out.
bool CardPrintSession::ConnectFile(const std::string& initStringUtf8, std::string* error) {
  const auto init = sources::ParseInitString(initStringUtf8);
  if (!init) {
    if (error) *error = "the connection string cannot be read";
    return false;
  }
  const auto cf = sources::FieldsFromInitString(*init, error);
  if (!cf) return false;
  auto connection = sources::OpenSource(*cf, error);
  if (!connection) return false;
  query_.reset();
  source_ = std::move(connection);
  sourceIsLink = false;
  connectionString = initStringUtf8;
  return true;
}

bool CardPrintSession::ConnectLink(const std::string& udlPath, std::string* error) {
  const auto text = sources::ReadDataLinkText(udlPath);
  if (!text) {
    if (error) *error = "it holds no connection string";
    return false;
  }
  auto init = sources::ParseInitString(*text);
  if (!init) {
    if (error) *error = "its connection string cannot be read";
    return false;
  }
  // The separately held password only fills a gap: a link that carries its own Password keeps it.
  // It is added to the parsed string in memory, not to the link file.
  if (!linkPassword.empty() && !init->Get("Password")) init->Set("Password", linkPassword);
  const auto cf = sources::FieldsFromInitString(*init, error);
  if (!cf) return false;
  auto connection = sources::OpenSource(*cf, error);
  if (!connection) return false;
  query_.reset();
  source_ = std::move(connection);
  sourceIsLink = true;
  return true;
}

void CardPrintSession::OpenSourceFile(const std::string& path) {
  // Dropped before anything is checked, so an unknown kind or a failed conversion leaves no source
  // open rather than the previous one.
  source_.reset();
  query_.reset();
  pickers[kTableName].text.clear();
  const std::string kind = SourceKindOf(path);
  sourceKind = kind;
  excelSheet.clear();
  if (!IsKnownKind(kind)) {
    Warn("不能识别的数据文件类型,请选择Access、Excel、FoxPro或Interbase数据文件!");
    return;
  }
  const std::string name = platform::Utf8PathToGbk(platform::FileNameOf(path));
  if (kind == "xls") {
    if (!platform::FileExists(path)) return;
    std::string error;
    // The workbook is not read directly: it is converted to tempxls.dbf in the program folder, and
    // the connection made below goes to that table. The conversion must come before ConnectFile.
    if (!sources::ExcelToDbf(path, Work(kConvertedWorkbook), &error)) {
      Warn("EXCEL文件转换失败,请检查文件是否正确!\n" + error);
      return;
    }
    excelPath = path;
    // Takes off the four characters of the extension, so "list.xls" (8 characters) gives "list".
    // This is only the name shown.
    pickers[kTableName].text = name.size() >= 4 ? name.substr(0, name.size() - 4) : "";
  } else if (kind == "dbf") {
    const size_t dot = name.rfind('.');
    // With no dot in the name, rfind gives npos and substr keeps the whole name.
    pickers[kTableName].text = name.substr(0, dot);
  }
  const std::string init = FileConnectionString(kind, path, programFolder_);

  // Connect, and start the print set afresh.
  std::string error;
  if (!ConnectFile(init, &error)) {
    source_.reset();
    Warn(ReadsItself(kind) ? kUnreadableSource + error : KindFailureMessage(kind));
    return;
  }
  // Comes after the connection succeeded, so a source that cannot be opened does not cost the user
  // the current print set. If the refresh itself fails, the new source is closed again.
  if (!RefreshWorkDatabase(&error)) {
    source_.reset();
    Warn(KindFailureMessage(kind));
    return;
  }

  pickers[kTableName].items.clear();
  const std::vector<std::string> names = source_->TableNames();
  if (kind == "xls") {
    // The converted sheet, by its own name.
    bool found = false;
    for (const auto& n : names) found = found || sources::EqualsNoCase(n, "tempxls");
    // excelSheet is set only if the converted table is really listed; the comparison ignores case
    // because the name may come back in capitals.
    if (found) excelSheet = kConvertedTable;
  } else {
    for (const auto& n : names)
      pickers[kTableName].items.push_back(kind == "xlsx" ? "[" + n + "]" : n);
    // The first table is preselected, except for dBASE, where the file's own name was already put
    // into the picker. Sheets of an xlsx file are bracketed both here and in the items, so
    // "Sheet1" appears as "[Sheet1]".
    if (!names.empty() && kind != "dbf")
      pickers[kTableName].text = kind == "xlsx" ? "[" + names.front() + "]" : names.front();
  }
  columnsReset = kind != "xls";
  ResetPickers(true);
  lblState = "数据文件打开成功,请选择相应数据表名!";

  // A source without tables stays open with an empty picker; the fields are then loaded by
  // TableChanged once a table has been chosen.
  if (Trim(pickers[kTableName].text).empty()) return;
  const std::string tableName = kind == "xls" ? excelSheet : pickers[kTableName].text;
  auto table = source_->ReadTable(tableName, &error);
  if (!table) {
    Warn(ReadsItself(kind) ? kUnreadableSource + error
                           : "没有安装相应数据驱动，或该数据文件正被另一个程序占用!");
    return;
  }
  AddFieldItems(table->fields, true);
  // Tested before query_ is set, so a sheet with unusable headers never becomes the current table.
  if (CountBadHeaders(table->fields) >= 1) {
    RefuseExcelHeader();
    return;
  }
  query_ = std::move(table);
  currentRow = 0;
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
}

void CardPrintSession::TableChanged() {
  std::string error;
  // Runs even if the table picker turns out to be empty: changing the table always discards the
  // print set, since its rows were collected from the former table.
  if (!RefreshWorkDatabase(&error)) {
    Error(error);
    return;
  }
  for (int p = kSex; p <= kName; ++p) pickers[p].items.clear();
  for (int p = kSex; p < kPickerCount; ++p) pickers[p].text.clear();
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
  const std::string text = Trim(pickers[kTableName].text);
  if (text.empty()) return;
  query_.reset();
  if (!source_) {
    Error("no source is open");
    return;
  }
  auto table = source_->ReadTable(pickers[kTableName].text, &error);
  if (!table) {
    Error(error);
    return;
  }
  AddFieldItems(table->fields, false);
  if (CountBadHeaders(table->fields) >= 1) {
    RefuseExcelHeader();
    return;
  }
  query_ = std::move(table);
  currentRow = 0;
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
}

bool CardPrintSession::CodeFieldLeft() {
  // The comparison is exact and case-sensitive, so "NO" passes. A false result tells the caller
  // that the code field was not accepted.
  if (Trim(pickers[kCode].text) != "no") return true;
  Warn("no为关键字,容易引起程序出错,请修改字段名称!");
  return false;
}

// ------------------------------------------------------------------------------------------------
// Data links

std::optional<std::string> CardPrintSession::PrepareDataLink() {
  const std::string link = Work(kEditedLink);
  // Deleted first so that each edit starts from the template and no settings of an earlier link
  // carry over. The returned path is the file to be edited; TakeUpDataLink later reads it from the
  // same place.
  platform::RemoveFile(link);
  if (!sources::CopyDataLink(Work(kLinkTemplate), link)) {
    Error("cannot copy the data-link template " + Work(kLinkTemplate));
    return std::nullopt;
  }
  return link;
}

bool CardPrintSession::LinkFileReady() const {
  std::error_code ec;
  const auto size = fs::file_size(Work(kEditedLink), ec);
  // Only a file that exists and is empty counts as not ready. If its size cannot be read, for
  // example because the file is missing, the answer is true, and TakeUpDataLink goes on to its
  // copy step, which then reports the problem.
  return ec || size != 0;
}

void CardPrintSession::TakeUpDataLink() {
  if (!LinkFileReady()) return;
  std::string error;
  platform::RemoveFile(Work(kLinkInUse));
  // The session connects to its own copy, connect.udl, so the edited file can be rewritten for the
  // next link without touching the one in use.
  if (!sources::CopyDataLink(Work(kEditedLink), Work(kLinkInUse))) {
    Warn(kUnopenableLink + Work(kEditedLink) + "\ncannot copy it to " + Work(kLinkInUse));
    return;
  }
  if (!ConnectLink(Work(kLinkInUse), &error)) {
    Warn(kUnopenableLink + Work(kEditedLink) + "\n" + error);
    return;
  }
  // As in OpenSourceFile, the print set is replaced only after the link has connected; a bad link
  // leaves both the old source and the print set in place.
  if (!RefreshWorkDatabase(&error)) {
    Error(error);
    return;
  }
  // The link is a source of its own: whatever file kind came before no longer applies.
  sourceKind.clear();
  excelSheet.clear();
  for (int p = kSex; p <= kName; ++p) pickers[p].items.clear();
  for (int p = kSex; p < kPickerCount; ++p) pickers[p].text.clear();
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
  pickers[kTableName].items.clear();
  pickers[kTableName].text.clear();
  const std::vector<std::string> names = source_->TableNames();
  for (const auto& n : names) pickers[kTableName].items.push_back(n);
  if (!names.empty()) pickers[kTableName].text = names.front();
  lblState = "数据源链接成功,请选择相应数据表名!";
  columnsReset = true;
  if (Trim(pickers[kTableName].text).empty()) return;
  auto table = source_->ReadTable(pickers[kTableName].text, &error);
  if (!table) {
    Warn(kUnopenableLink + Work(kEditedLink) + "\n" + error);
    return;
  }
  AddFieldItems(table->fields, true);
  query_ = std::move(table);
  currentRow = 0;
}

// ------------------------------------------------------------------------------------------------
// Saved settings

std::optional<std::vector<std::string>> ReadLineFile(const std::string& path) {
  const auto bytes = platform::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  const std::string text(bytes->begin(), bytes->end());
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // Accepts CR LF, lone CR and lone LF as line ends. Blank lines are kept as empty strings,
    // which matters because settings are found by position. The end of the last line adds no extra
    // entry: "a\r\n\r\nb\r\n" gives "a", "", "b".
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;
  }
  return lines;
}

bool WriteLineFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return platform::WriteFileAtomic(path, text.data(), text.size());
}

void CardPrintSession::SaveSettings() {
  // Requires a table that has been read, not just an open source, so settings without a usable
  // table are not saved.
  if (!query_) {
    Warn("请连接需要的数据表!");
    return;
  }
  std::vector<std::string> lines;
  if (!sourceIsLink) {
    lines.push_back("file");
    lines.push_back(Gbk(connectionString));
    // An Excel source needs the workbook's path as well, because its connection string points at
    // the converted table; it is stored behind the prefix "xls:". Other kinds store the bare kind.
    lines.push_back(sourceKind == "xls" ? "xls:" + platform::Utf8PathToGbk(excelPath) : sourceKind);
  } else {
    lines.push_back("udllink");
    // Two placeholders stand where a file source has its connection string and kind, so the picker
    // texts begin at index 3 in both forms.
    lines.push_back(" ");
    lines.push_back(" ");
    platform::RemoveFile(Work(kSavedLink));
    if (!sources::CopyDataLink(Work(kEditedLink), Work(kSavedLink))) {
      Warn("设置保存失败,无法写入文件 " + Work(kSavedLink) + "!");
      lblState.clear();
      return;
    }
  }
  for (Picker p : {kTableName, kCode, kName, kSex, kAux1, kAux2, kAux3, kOrder1, kOrder2})
    lines.push_back(pickers[p].text);
  lines.push_back(checkPage ? "换页" : " ");
  lines.back() = Gbk(lines.back());
  platform::MakeDirectories(Work("dispPic"));
  if (!WriteLineFile(Work(kSavedSettings), lines)) {
    Warn("设置保存失败,无法写入文件 " + Work(kSavedSettings) + "!");
    lblState.clear();
    return;
  }
  lblState = "设置保存成功";
}

void CardPrintSession::ReopenSettings() {
  auto read = ReadLineFile(Work(kSavedSettings));
  if (!read) {
    platform::ShowPrompt("File Error", "读取INI文件失败!", platform::PromptButtons::kOkCancel,
                         platform::PromptIcon::kWarning);
    return;
  }
  std::vector<std::string> line = *read;
  // Only ever lengthens: missing trailing lines become empty strings and extra lines are left
  // alone.
  line.resize(std::max<size_t>(line.size(), kSavedLines));
  std::string error;

  std::vector<std::string> names;
  // If the first line is neither "file" nor "udllink", both branches are skipped and the source
  // that is already open stays.
  if (line[0] == "file") {
    source_.reset();
    query_.reset();
    if (!ConnectFile(Utf8(line[1]), &error)) return;
  } else if (line[0] == "udllink") {
    source_.reset();
    query_.reset();
    platform::RemoveFile(Work(kLinkInUse));
    if (!sources::CopyDataLink(Work(kSavedLink), Work(kLinkInUse))) {
      Warn(kUnopenableLink + Work(kSavedLink) + "\ncannot copy it to " + Work(kLinkInUse));
      return;
    }
    if (!ConnectLink(Work(kLinkInUse), &error)) {
      Warn(kUnopenableLink + Work(kSavedLink) + "\n" + error);
      return;
    }
  }
  if (!RefreshWorkDatabase(&error)) return;
  pickers[kTableName].items.clear();
  if (source_ && (line[0] == "file" || line[0] == "udllink")) names = source_->TableNames();

  // Cuts at the colon, so "xls:D:\list.xls" gives "xls". A kind without a colon is taken whole,
  // because find then returns npos.
  const std::string kind = line[2].substr(0, line[2].find(':'));
  if (kind == "xls") {
    const std::string workbook = platform::GbkPathToUtf8(line[2].size() > 4 ? line[2].substr(4) : "");
    if (!platform::FileExists(workbook)) return;
    if (!sources::ExcelToDbf(workbook, Work(kConvertedWorkbook), &error)) {
      Warn("EXCEL文件转换失败,请检查文件是否正确!\n" + error);
      return;
    }
    excelPath = workbook;
    const std::string gbk = line[2].substr(4);
    const size_t slash = gbk.find_last_of("\\/");
    const size_t dot = gbk.rfind('.');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    pickers[kTableName].items.push_back(
        gbk.substr(from, dot == std::string::npos || dot < from ? std::string::npos : dot - from));
    excelSheet = kConvertedTable;
    sourceKind = "xls";
  } else {
    for (const auto& n : names) pickers[kTableName].items.push_back(n);
    if (line[0] == "file") {
      sourceKind = kind;
      excelSheet.clear();
    } else if (line[0] == "udllink") {
      sourceKind.clear();
      excelSheet.clear();
    }
  }
  for (int p = kSex; p < kPickerCount; ++p) {
    pickers[p].items.clear();
    pickers[p].text.clear();
  }
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
  // The saved choices go in only after the loop above has cleared the pickers. They are restored
  // before the table is read, so they remain visible even if that read fails.
  pickers[kTableName].text = line[3];
  pickers[kAux3].text = Trim(line[9]);
  pickers[kCode].text = Trim(line[4]);
  pickers[kName].text = Trim(line[5]);
  pickers[kSex].text = Trim(line[6]);
  pickers[kAux1].text = Trim(line[7]);
  pickers[kAux2].text = Trim(line[8]);
  pickers[kOrder1].text = Trim(line[10]);
  pickers[kOrder2].text = Trim(line[11]);
  // Must follow the restoring of kOrder1: CheckPageClicked looks at that picker and would
  // otherwise warn and switch the page option off again.
  if (Trim(line[12]) == Gbk("换页")) {
    checkPage = true;
    CheckPageClicked();
  }
  if (!source_) return;
  const std::string tableName = sourceKind == "xls" ? kConvertedTable : pickers[kTableName].text;
  auto table = source_->ReadTable(tableName, &error);
  if (!table) return;
  AddFieldItems(table->fields, true);
  query_ = std::move(table);
  currentRow = 0;
  for (int p = kSex; p <= kName; ++p) pickers[p].enabled = true;
}

// ------------------------------------------------------------------------------------------------
// Print set

void CardPrintSession::LockPickers(bool locked, bool includeAux3) {
  for (Picker p : kColumnPickers)
    if (p != kAux3 || includeAux3 || !locked) pickers[p].enabled = !locked;
}

void CardPrintSession::AddOne() {
  if (!PrintSetOpen()) return;
  if (Trim(pickers[kCode].text).empty() || Trim(pickers[kName].text).empty()) {
    Warn("请选择编码字段和姓名字段!");
    return;
  }
  if (!query_) return;
  if (!query_->rows.empty()) {
    // Clamps the row to the last one, so a currentRow of 7 in a table of 5 rows takes row 4. The
    // surrounding test for an empty table keeps size() - 1 from wrapping around.
    const auto& row = query_->rows[std::min<size_t>(currentRow, query_->rows.size() - 1)];
    std::array<std::string, kPrintSetColumns> values;
    for (int c = 0; c < 6; ++c) {
      const std::string field = Trim(pickers[kColumnPickers[c]].text);
      // A picker left empty leaves its column blank. Fld6 is outside this loop and stays blank
      // too.
      if (field.empty()) continue;
      const int index = query_->FieldIndex(field);
      if (index < 0) {
        Error("数据表中没有字段 " + Utf8(field));
        return;
      }
      values[c] = row[index];
    }
    // Repeated codes are allowed, but only after the user confirms; refusing returns before
    // anything is written or locked.
    if (workDb_->ContainsCode(values[0]) &&
        !Ask("已有相同记录存在于集合中,是否继\n续添加?"))
      return;
    if (!workDb_->Append(values)) {
      Error(workDb_->LastError());
      return;
    }
    lblCount = workDb_->Count();
  }
  LockPickers(true);
}

void CardPrintSession::DeleteRow(int64_t id) {
  if (PrintSetOpen() && workDb_->Count() > 0) {
    workDb_->DeleteRow(id);
    lblCount = workDb_->Count();
  }
  // The pickers are freed only when the last row is gone, since any remaining row still depends on
  // the current field mapping.
  if (PrintSetOpen() && workDb_->Count() == 0) LockPickers(false);
}

void CardPrintSession::ImportAll() {
  if (Trim(pickers[kTableName].text).empty()) return;
  if (Trim(pickers[kCode].text).empty() || Trim(pickers[kName].text).empty()) {
    Warn("请选择编码字段和姓名字段!");
    return;
  }
  if (!source_ || !PrintSetOpen()) return;
  std::string error;
  // Reads the table again instead of using query_, so the import takes the source's present rows.
  auto result = source_->ReadTable(TableText(), &error);
  if (!result) {
    Error(error);
    return;
  }
  // num, a, b, c, d, e: the source's own fields (-1: the constant blank); f is always blank.
  int columns[6];
  // The fields are resolved once, before the database is touched, so a misspelt field ends the
  // import with the old print set intact.
  for (int c = 0; c < 6; ++c) {
    const std::string field = Trim(pickers[kColumnPickers[c]].text);
    columns[c] = field.empty() ? -1 : result->FieldIndex(field);
    if (!field.empty() && columns[c] < 0) {
      Error("数据表中没有字段 " + Utf8(field));
      return;
    }
  }
  lblState = "正在导入打印数据,请等待...";
  const size_t n = result->rows.size();
  if (n > 0) {
    WorkDatabase::Transaction transaction(*workDb_);
    // Emptying the old set and adding the new rows share one transaction: if an append or the
    // commit fails, the rollback brings the former rows back.
    bool ok = transaction.Ok() && workDb_->DeleteAll();
    size_t k = 1;
    for (size_t i = 0; ok && i < n; ++i) {
      // Reports progress in steps of ten. With n = 20 and k = 1, 20 * 1 / 10 = 2, so row 2 reports
      // 10; k becomes 2 and row 4 reports 20, up to row 18 with 90. The 100 follows after the
      // commit.
      if (n * k / 10 == i) {
        SetProgress(static_cast<int>(k * 10));
        ++k;
      }
      const auto& row = result->rows[i];
      std::array<std::string, kPrintSetColumns> values;
      for (int c = 0; c < 6; ++c) values[c] = columns[c] < 0 ? "" : Trim(row[columns[c]]);
      // Values are already trimmed here, so a row whose code or name holds only spaces is skipped
      // without a message.
      if (values[0].empty() || values[1].empty()) continue;
      ok = workDb_->Append(values);
    }
    ok = ok && transaction.Commit();
    if (!ok) {
      const std::string message = workDb_->LastError();
      SetProgress(0);
      lblState.clear();
      lblCount = workDb_->Count();
      Error(message.empty() ? "the print set cannot be written" : message);
      return;
    }
    SetProgress(100);
    lblState.clear();
    lblCount = workDb_->Count();
  }
  SetProgress(0);
  LockPickers(true);
  // Called after the transaction has closed, so the check sees the committed rows.
  if (onDuplicateCheck) onDuplicateCheck();
}

bool QueryCondition::Complete() const {
  return !Trim(field).empty() && !Trim(op).empty() && !Trim(value).empty();
}

namespace {

std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::optional<double> Number(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be a number: "12a" stops strtod at the "a" and is treated as text.
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

// A condition with a checked field index and operator.
struct CheckedCondition {
  int field = -1;
  std::string op;
  std::string value;  // trimmed
  bool Holds(const std::vector<std::string>& row) const {
    const std::string& cell = row[static_cast<size_t>(field)];
    // Equality compares text, not numbers: a cell "01" does not equal "1", although ">=" holds for
    // the pair because both read as 1.
    if (op == "=") return Folded(cell) == Folded(value);
    if (op == "LIKE") return Folded(cell).find(Folded(value)) != std::string::npos;
    int order = 0;
    const auto a = Number(cell), b = Number(value);
    // Ordering is numeric only if both sides are numbers: 9 < 10 holds, whereas as text "9" would
    // sort after "10". If either side is not a number, both are compared as case-folded text.
    if (a && b)
      order = *a < *b ? -1 : *a > *b ? 1 : 0;
    else
      order = Folded(cell).compare(Folded(value));
    if (op == ">") return order > 0;
    if (op == "<") return order < 0;
    if (op == ">=") return order >= 0;
    return order <= 0;  // "<="
  }
};

std::optional<CheckedCondition> Check(const QueryCondition& c, const sources::SourceTable& table) {
  static const char* kOperators[] = {"=", "LIKE", ">", "<", ">=", "<="};
  CheckedCondition checked;
  for (int i = 0; i < static_cast<int>(table.fields.size()); ++i)
    if (table.fields[static_cast<size_t>(i)] == c.field) checked.field = i;
  // An unknown field or operator gives nullopt, which QueryImport turns into kInputError. Holds
  // relies on this check: it indexes the row without testing and treats whatever operator remains
  // as "<=".
  if (checked.field < 0) return std::nullopt;
  if (std::find(std::begin(kOperators), std::end(kOperators), c.op) == std::end(kOperators)) return std::nullopt;
  checked.op = c.op;
  checked.value = Trim(c.value);
  return checked;
}

}  // namespace

QueryOutcome CardPrintSession::QueryImport(const QueryCondition& first, const QueryCondition& second,
                                           QueryJoin join) {
  if (!source_ || !PrintSetOpen()) return QueryOutcome::kFailed;
  std::string error;
  auto table = source_->ReadTable(TableText(), &error);
  if (!table) {
    Error(error);
    return QueryOutcome::kFailed;
  }
  std::vector<CheckedCondition> conditions;
  if (first.Complete()) {
    auto one = Check(first, *table);
    if (!one) return QueryOutcome::kInputError;
    conditions.push_back(*one);
    // The second condition counts only together with a complete first one and a join. With no
    // complete first condition the list stays empty and all full-length rows match.
    if (join != QueryJoin::kNone && second.Complete()) {
      auto two = Check(second, *table);
      if (!two) return QueryOutcome::kInputError;
      conditions.push_back(*two);
    }
  }
  std::vector<const std::vector<std::string>*> matches;
  // matches stores pointers into table->rows, so the table must stay alive and unchanged until the
  // import loop is done.
  for (const auto& row : table->rows) {
    // Rows shorter than the field list are passed over, which keeps the later accesses by column
    // index in range.
    if (row.size() < table->fields.size()) continue;
    bool holds = conditions.empty() || conditions[0].Holds(row);
    if (conditions.size() == 2)
      holds = join == QueryJoin::kAnd ? holds && conditions[1].Holds(row) : holds || conditions[1].Holds(row);
    if (holds) matches.push_back(&row);
  }
  if (matches.empty()) return QueryOutcome::kNoMatch;

  // Code, name, sex, aux 1 and 2 by the main window's pickers; aux 3 is not used here.
  const Picker mapped[] = {kCode, kName, kSex, kAux1, kAux2};
  int columns[5];
  for (int c = 0; c < 5; ++c) {
    const std::string field = Trim(pickers[mapped[c]].text);
    columns[c] = field.empty() ? -1 : table->FieldIndex(field);
  }
  // Code and name are required. A missing optional field keeps -1 and is imported as blank, unlike
  // in ImportAll, where an unknown field name stops the import.
  if (columns[0] < 0 || columns[1] < 0) return QueryOutcome::kInputError;
  lblState = "正在导入打印数据,请等待...";
  const size_t n = matches.size();
  size_t k = 1;
  // One transaction for the whole import; a failure commits the rows appended before it.
  WorkDatabase::Transaction transaction(*workDb_);
  for (size_t i = 0; i < n; ++i) {
    if (n * k / 10 == i) {
      SetProgress(static_cast<int>(k * 10));
      ++k;
    }
    const auto& row = *matches[i];
    // Rows without a code or a name are skipped, yet the outcome is still kImported. Unlike
    // ImportAll, this import adds to the existing print set and does not empty it first.
    if (Trim(row[static_cast<size_t>(columns[0])]).empty() || Trim(row[static_cast<size_t>(columns[1])]).empty())
      continue;
    std::array<std::string, kPrintSetColumns> values;
    for (int c = 0; c < 5; ++c) values[c] = columns[c] < 0 ? "" : row[static_cast<size_t>(columns[c])];
    if (!workDb_->Append(values)) {
      // LastError returns a reference, so the text is copied before the following database calls
      // can change it.
      const std::string message = workDb_->LastError();
      transaction.Commit();
      lblState.clear();
      SetProgress(0);
      lblCount = workDb_->Count();
      Error(message);
      return QueryOutcome::kFailed;
    }
  }
  // If the transaction never began there is nothing to commit, and the appended rows stand on
  // their own.
  if (transaction.Ok() && !transaction.Commit()) {
    lblState.clear();
    SetProgress(0);
    lblCount = workDb_->Count();
    Error(workDb_->LastError());
    return QueryOutcome::kFailed;
  }
  SetProgress(100);
  lblState.clear();
  SetProgress(0);
  lblCount = workDb_->Count();
  // Leaves kAux3 unlocked by this import, matching the mapping above, which does not use it.
  LockPickers(true, /*includeAux3=*/false);
  return QueryOutcome::kImported;
}

void CardPrintSession::ClearAll() {
  if (workDb_) workDb_->DeleteAll();
  LockPickers(false);
  lblCount = 0;
}

void CardPrintSession::Find(const std::string& codeText) {
  const std::string field = Trim(pickers[kCode].text);
  if (field.empty()) {
    Warn("请选择编码字段!!");
    return;
  }
  if (!query_) return;
  const int index = query_->FieldIndex(field);
  if (index < 0) return;
  // The wanted code is trimmed and compared without regard to case. The first match becomes
  // currentRow, the row AddOne takes next; without a match currentRow stays where it was.
  const std::string wanted = Trim(codeText);
  for (size_t r = 0; r < query_->rows.size(); ++r)
    if (sources::EqualsNoCase(query_->rows[r][index], wanted)) {
      currentRow = static_cast<int>(r);
      return;
    }
}

void CardPrintSession::CheckPageClicked() {
  if (checkPage && Trim(pickers[kOrder1].text).empty()) {
    // Page breaks depend on a sort field, so the option is taken back when the first order picker
    // is empty.
    Warn("请选择排序字段!!");
    checkPage = false;
  }
}

std::vector<std::string> CardPrintSession::OrderItems() const {
  std::vector<std::string> items;
  // Unchosen columns are left out, so a position in the result is not a column number: with code,
  // name and the first aux field chosen, the aux caption is item 2 although its column is Fld3.
  for (int c = 0; c < 6; ++c)
    if (!Trim(pickers[kColumnPickers[c]].text).empty()) items.push_back(Gbk(kOrderCaptions[c]));
  return items;
}

}  // namespace cardprint
