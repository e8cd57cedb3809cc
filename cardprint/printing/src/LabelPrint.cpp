// LabelPrint.cpp - print.ini, the label number, DM.bmp, the label report and the number search.
//
// Index
//   ReadPrintIni, WritePrintIni, SaveLabelSettings      the settings file
//   FindCode, SearchRows                                the source lookups
//   LabelRun::Prepare, LabelRun::Advance                one press of "直接打印" or "打印预览"
#include "printing/LabelPrint.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dmforge/DmForge.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/records.h"

namespace cardprint {

namespace {

constexpr const char* kPictureFile = "DM.bmp";
// The title height also comes off the detail band's height in Prepare, so changing it moves both
// bands.
constexpr double kTitleHeightMm = 3.175, kTextLeftMm = 2.117, kPictureLeftMm = 2.646;

// Only the blank character is cut, so tabs and line ends stay. A text of blanks alone gives an
// empty string, and inner blanks remain: " A 1 " gives "A 1".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Changes only the bytes A to Z, whatever the locale. Both sides of a comparison have to pass
// through it, as in FindCode and SearchRows.
std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Takes a number from 0 to 10000 and refuses everything else. Zero passes here, and Prepare
// refuses it for the page size only.
std::optional<double> Millimetres(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The end check refuses trailing text such as "12.5mm". Writing the range test as !(v >= 0) also
  // catches NaN, which v < 0 would let through.
  if (end != t.c_str() + t.size() || !(v >= 0) || v > 10000) return std::nullopt;
  return v;
}

// Both limits are inclusive. An empty or blank text is no number, not zero.
std::optional<long> WholeNumber(const std::string& text, long low, long high) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  // strtol reports overflow through errno and never clears it, so an older error would otherwise
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (errno != 0 || end != t.c_str() + t.size() || v < low || v > high) return std::nullopt;
  return v;
}

}  // namespace

// The settings are found by line position, so blank lines count. A file that cannot be opened
// gives the same number of lines, all empty, which Prepare then refuses as bad settings.
std::vector<std::string> ReadPrintIni(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' || bytes[i] == '\n') {
        lines.push_back(line);
        line.clear();
        // CR LF is one line end. Without this skip each such line would be followed by an empty
        // one, and every later setting would move down.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      } else {
        line.push_back(bytes[i]);
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  // Pads a short file and cuts a long one, so callers can index the fixed line positions without
  // checking the size.
  lines.resize(kPrintIniLines);
  return lines;
}

// Writes exactly kPrintIniLines lines: missing ones become empty and surplus ones are dropped,
// which keeps each setting at its position.
bool WritePrintIni(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (int i = 0; i < kPrintIniLines; ++i) bytes += (i < static_cast<int>(lines.size()) ? lines[i] : "") + "\r\n";
  return platform::WriteFileAtomic(path, bytes.data(), bytes.size());
}

// Only blank entries are refused here. Whether an entry is a usable number is decided later, when
// LabelRun::Prepare reads the file.
bool SaveLabelSettings(const std::string& path, const std::vector<std::string>& edits, std::string* message) {
  for (const std::string& e : edits)
    if (Trim(e).empty()) {
      if (message) *message = "自定义设置不能为空！";
      return false;
    }
  std::vector<std::string> lines = ReadPrintIni(path);
  for (size_t i = 0; i < 5 && i < edits.size(); ++i) lines[4 + i] = edits[i];
  if (!WritePrintIni(path, lines)) {
    if (message) *message = "无法写入打印设置文件 " + path;
    return false;
  }
  return true;
}

// Gives the index of the first matching row. The field name is trimmed here but the searched text
// is not, so the caller trims it; upper and lower case count as equal.
std::optional<size_t> FindCode(const sources::SourceTable& table, const std::string& codeField,
                               const std::string& text) {
  const int column = table.FieldIndex(Trim(codeField));
  if (column < 0) return std::nullopt;
  for (size_t r = 0; r < table.rows.size(); ++r)
    if (static_cast<size_t>(column) < table.rows[r].size() && Folded(table.rows[r][column]) == Folded(text))
      return r;
  return std::nullopt;
}

// An unknown field or operator gives nullopt, while a valid search without hits gives an empty
// list, so callers can tell the two apart. The field name must match exactly.
std::optional<std::vector<size_t>> SearchRows(const sources::SourceTable& table, const std::string& field,
                                              const std::string& op, const std::string& value) {
  int column = -1;
  for (size_t i = 0; i < table.fields.size(); ++i)
    if (table.fields[i] == field) column = static_cast<int>(i);
  if (column < 0 || (op != "=" && op != "LIKE")) return std::nullopt;
  const std::string wanted = Folded(Trim(value));
  std::vector<size_t> rows;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    if (static_cast<size_t>(column) >= table.rows[r].size()) continue;
    const std::string cell = Folded(table.rows[r][column]);
    // LIKE is a plain substring test without wildcards: "b1" finds "AB12", and "%" stands for
    // itself. An empty value finds every row that has the column under LIKE, but only empty cells
    // under "=".
    if (op == "=" ? cell == wanted : cell.find(wanted) != std::string::npos) rows.push_back(r);
  }
  return rows;
}

// The source is kept as a pointer and may be null; a named-field label is then refused as a
// missing record.
LabelRun::LabelRun(const sources::SourceTable* source, std::string programFolder, std::string printIniPath)
    : source_(source), programFolder_(std::move(programFolder)), printIni_(std::move(printIniPath)) {}

// Works in the order library, label, picture, settings, report. Each refusal leaves before report_
// is replaced, and printed is set only at the very end.
bool LabelRun::Prepare(const LabelRequest& request, LabelOutcome& outcome) {
  outcome = LabelOutcome();
  const auto refuse = [&](const std::string& text) {
    outcome.message = text;
    return false;
  };
  platform::Module* library = platform::LoadModule(programFolder_, "DmForge.dll");
  MakeFn make = library ? platform::GetProcAs<MakeFn>(library, "Make") : nullptr;
  // make points into the loaded library, so this guard has to live past its last call. It also
  // unloads the library on each refusal below.
  std::unique_ptr<platform::Module, void (*)(platform::Module*)> release(library, [](platform::Module* m) {
    if (m) platform::FreeModule(m);
  });
  if (!make) return refuse("找不到二维码生成程序 DmForge.dll, 不能打印!");

  switch (request.mode) {
    case LabelMode::kManual:
      // Only a text of no characters is refused. One made of blanks passes, trims to an empty
      // label and prints without a picture.
      if (request.manual.empty()) return refuse("手工二维码编号不能为空！");
      outcome.label = Trim(request.manual);
      break;
    case LabelMode::kAutomatic:
      if (request.number.empty())
        return refuse(request.prefix.empty() ? "自动二维码编号标志符号不能为空！" : "自动二维码编号不能为空！");
      // The upper limit is one below INT32_MAX so that the number Advance stores, one higher,
      // still fits: 2147483646 is the last one accepted.
      if (!WholeNumber(request.number, INT32_MIN, INT32_MAX - 1))
        return refuse("自动二维码编号必须是整数!");
      // The number is joined as typed, not as parsed: prefix "A" and number "007" give "A007".
      outcome.label = request.prefix + request.number;
      break;
    case LabelMode::kNamedField: {
      if (Trim(request.codeField).empty()) return refuse("请在主窗口选择命名编码字段!");
      if (request.named.empty()) return refuse("命名字段编号不能为空！");
      const std::string text = Trim(request.named);
      // The lookup only proves that the record exists. The label keeps the typed spelling, even
      // where the cell differs in case.
      if (!source_ || !FindCode(*source_, request.codeField, text)) {
        outcome.recordMissing = true;
        return refuse("数据库不存在该记录！");
      }
      outcome.label = text;
      break;
    }
    case LabelMode::kNone:
      return refuse("请选择打印方式！");
  }

  // The picture afresh: an empty number passes as an empty text and gets no picture.
  const std::string picture = (std::filesystem::path(programFolder_) / kPictureFile).string();
  // With the old file gone, a call of Make that writes nothing leads to the refusal below and not
  // to the previous label's picture.
  platform::RemoveFile(picture);
  QImage code;
  if (!outcome.label.empty()) {
    make(outcome.label.c_str(), static_cast<int>(outcome.label.size()), 0, platform::Utf8PathToGbk(picture).c_str(), 1);
    std::ifstream in(picture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
      code = QImage::fromData(QByteArray(bytes.data(), static_cast<int>(bytes.size())), "BMP");
    if (code.isNull()) return refuse("无法生成编号 " + platform::GbkToUtf8Lossy(outcome.label) + " 的二维码图片!");
  }

  ini_ = ReadPrintIni(printIni_);
  const auto width = Millimetres(ini_[4]), height = Millimetres(ini_[5]);
  const auto boxWidth = Millimetres(ini_[6]), boxHeight = Millimetres(ini_[7]);
  const auto copies = WholeNumber(ini_[8], LONG_MIN, 10000);
  // The page needs a real size, but a box of zero is allowed: the centring below then puts the
  // picture at the box's corner.
  if (!width || !height || !boxWidth || !boxHeight || !copies || *width <= 0 || *height <= 0)
    return refuse("打印设置有误, 请在\"打印设置\"中修改!");
  outcome.copies = static_cast<int>(*copies);

  report_ = report::BandReport();
  report_.pageWidth = *width;
  report_.pageHeight = *height;
  report_.marginTop = 0;
  // The bottom margin is the same 1.0 that is taken off the detail height below, so change them
  // together. A page 30 mm high leaves 30 - 1 - 3.175 = 25.825 mm for the detail band.
  report_.marginBottom = report_.marginLeft = report_.marginRight = 1.0;
  report_.columns = 1;
  report_.cellWidth = *width;
  report_.title.height = kTitleHeightMm;
  report::Element text;
  text.kind = report::Element::Kind::kText;
  text.rect = {kTextLeftMm, 0, 0, 0};
  text.text = QString::fromStdString(platform::GbkToUtf8Lossy(outcome.label));
  text.font = report::Arial(8);
  text.wrap = true;
  report_.title.elements.push_back(text);
  // The detail band prints once, without data, with the picture centred in its box at its own size.
  report_.detail.height = std::max(0.0, *height - 1.0 - kTitleHeightMm);
  if (!code.isNull()) {
    // Converts pixels to millimetres at 96 to the inch, so 96 pixels are 25.4 mm.
    const double pictureW = code.width() * 25.4 / 96, pictureH = code.height() * 25.4 / 96;
    report::Element box;
    box.kind = report::Element::Kind::kPicture;
    box.picture = code;
    box.stretch = false;
    // Half the spare room goes before the picture: a 20 mm picture in a 40 mm box moves 10 mm
    // right. A picture larger than the box would give a negative shift, which max turns into 0.
    box.rect = {kPictureLeftMm + std::max(0.0, (*boxWidth - pictureW) / 2), std::max(0.0, (*boxHeight - pictureH) / 2),
                *boxWidth, *boxHeight};
    report_.detail.elements.push_back(box);
  }
  class OneLabel : public report::DataSet {
   public:
    int RowCount() const override { return 1; }
    QString Text(int, const QString&) const override { return QString(); }
    QImage Picture(int, const QString&) const override { return QImage(); }
  };
  // Static because the report is given only a pointer and is still used after Prepare has
  // returned.
  static const OneLabel kOneLabel;
  report_.SetDataSet(&kOneLabel);
  report_.Prepare();
  outcome.printed = true;
  return true;
}

// Only automatic numbering moves on. The next number is put into the outcome before the file is
// written, so it is there even when saving fails and only the message tells of it.
void LabelRun::Advance(const LabelRequest& request, LabelOutcome& outcome) {
  if (request.mode != LabelMode::kAutomatic) return;
  const auto n = WholeNumber(request.number, INT32_MIN, INT32_MAX - 1);
  if (!n) return;
  outcome.nextNumber = std::to_string(*n + 1);
  // Starts from the lines the last Prepare read, and from the file when there was none, so the
  // label settings are written back with the new number.
  std::vector<std::string> lines = ini_.empty() ? ReadPrintIni(printIni_) : ini_;
  lines[0] = request.prefix;
  lines[1] = outcome.nextNumber;
  if (!WritePrintIni(printIni_, lines)) outcome.message = "无法写入打印设置文件 " + printIni_ + ", 下一个编号没有保存!";
}

}  // namespace cardprint
