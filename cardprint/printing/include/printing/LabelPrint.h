// LabelPrint.h - "打印条码": one small label per number, the number as text and as a DataMatrix.
//
//   ReadPrintIni / WritePrintIni   print.ini in the start folder: lines 0 prefix, 1 next number,
//                                  2 and 3 carried over, 4 page width, 5 page height, 6 code box
//                                  width, 7 code box height (millimetres), 8 copies
//   SaveLabelSettings              "保存设置" / "恢复默认" of the settings dialog
//   LabelMode, LabelRequest        the number's source: typed, automatic (prefix and number) or a
//                                  code of the open source
//   LabelRun                       checks the request, makes DM.bmp, builds the label report and
//                                  advances the automatic number
//   SearchRows                     the label number search: the source rows whose field equals or
//                                  contains a value
//
// Notes
//  1. print.ini is read whole and split at CR LF, CR or LF; a missing line reads as empty text.
//     It is always rewritten whole as nine lines ended by CR LF; values are kept as typed.
//  2. A picture is made into DM.bmp after the file is removed, and read back as a BMP: a label is
//     never printed with an earlier number's picture.
//  3. Automatic numbering: the number must be a signed 32-bit decimal integer (below the largest)
//     before anything is printed, so every press prints a new number.
//  4. After the labels the number edit holds n + 1 in plain decimal and print.ini holds it (a
//     file that cannot be written is reported and the edit still moves on).
//  5. Lookups compare the code without regard to ASCII case and print the operator's text.
//  6. Texts are GBK (messages UTF-8).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/BandReport.h"
#include "sources/SourceTable.h"

namespace cardprint {

inline constexpr int kPrintIniLines = 9;
std::vector<std::string> ReadPrintIni(const std::string& path);  // always kPrintIniLines lines
bool WritePrintIni(const std::string& path, const std::vector<std::string>& lines);
// The five settings edits (page width, height, code width, height, copies) as typed into lines 4
// to 8, lines 0 to 3 read afresh; an edit empty after trimming answers "自定义设置不能为空！".
bool SaveLabelSettings(const std::string& path, const std::vector<std::string>& edits, std::string* message);
inline const std::vector<std::string> kLabelDefaults = {"35.00", "13.00", "29.00", "8.00", "1"};

enum class LabelMode { kNone, kManual, kAutomatic, kNamedField };

struct LabelRequest {
  LabelMode mode = LabelMode::kManual;
  std::string manual;              // suiEdit1
  std::string prefix, number;      // suiEdit4, suiEdit2
  std::string named;               // suiEdit3
  std::string codeField, nameField;  // the main window's code and name pickers
};

struct LabelOutcome {
  bool printed = false;
  std::string message;      // for the operator when nothing printed
  std::string label;        // the number printed
  std::string nextNumber;   // automatic mode: the number edit's new text
  int copies = 0;
  bool recordMissing = false;  // named-field mode: the number is not in the source
};

class LabelRun {
 public:
  // source: the open source table (may be null); programFolder holds DmForge.dll and DM.bmp.
  LabelRun(const sources::SourceTable* source, std::string programFolder, std::string printIniPath);

  // Checks the request and makes the picture and the report; false with outcome.message.
  bool Prepare(const LabelRequest& request, LabelOutcome& outcome);
  report::BandReport& Report() { return report_; }
  // After the labels went out: the automatic number advanced and saved.
  void Advance(const LabelRequest& request, LabelOutcome& outcome);

 private:
  const sources::SourceTable* source_;
  std::string programFolder_, printIni_;
  std::vector<std::string> ini_;
  report::BandReport report_;
};

// The first row whose codeField equals text (ASCII case ignored); nullopt when none.
std::optional<size_t> FindCode(const sources::SourceTable& table, const std::string& codeField,
                               const std::string& text);
// Rows whose field equals ("=") or contains ("LIKE") the trimmed value; nullopt for a field that
// is not the table's or another operator.
std::optional<std::vector<size_t>> SearchRows(const sources::SourceTable& table, const std::string& field,
                                              const std::string& op, const std::string& value);

}  // namespace cardprint
