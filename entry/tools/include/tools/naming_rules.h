// naming_rules.h - the naming rules of collection-table photos, kept in namingmethod.ini of the
// program folder, the state of the naming tab that edits them, and the serial names they make.
//
// Index
//   NamingRules         the [method] section as read (empty text for a missing key)
//   ReadNamingRules     the file as the tab and the serial naming read it
//   NamingTab           what the tab's controls hold
//   FillNamingTab       the controls from the rules, as the tab is filled when the dialog opens
//   NamingProblem, CheckNamingTab, NamingProblemText
//   SaveNamingTab       the checked tab written into the file
//   SerialAllowed, MakeSerialName   the automatic serial names
//
// Notes
//  1. Values are GBK bytes. A missing file or key reads as empty text (BarType as 0).
//  2. Saving writes the keys of the chosen kind and the two switches; the keys of the other kinds
//     keep the values they had in the file. The file is created by the first save.
//  3. Before anything is written the tab is checked: the serial count and start are whole numbers
//     of at least 1.
//  4. For automatic names the prefix and the connector make a file name together with a serial
//     (no separators or other characters a file name cannot hold).
//  5. For automatic names the endings to skip are whole numbers that leave at least one serial
//     usable; for names read by OCR the required length is a whole number of at least 0 (empty:
//     any length).
//  6. MakeSerialName reads the rules at every call. The previous name's serial is the run of
//     digits between prefix + connect and ".jpg" when the name has that form.
//  7. So a serial that outgrew its width goes on ("P-10.jpg" at width 1 is followed by "P-11.jpg");
//     other names give the width characters before ".jpg".
//  8. A previous name whose serial digits cannot be read (too short, not digits) starts again at
//     the first serial.
//  9. The serial has at most 19 digits, and the search for an allowed serial ends after 10^5
//     steps (no name then).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace entrytools {

inline constexpr char kNamingFile[] = "namingmethod.ini";
inline constexpr char kNamingSection[] = "method";
inline constexpr size_t kPrefixMaxChars = 16;

struct NamingRules {
  std::string autoNaming;  // "0" by code, "1" automatic serial, "2" source file name
  int barType = 0;         // 0 DataMatrix, 1 PDF417, 2 1-D barcode, 3 OCR, 4 identity number
  std::string ocrAttribute;
  std::string ocrPlace;
  std::string extFileName;
  std::string prefix;
  std::string connect;
  std::string serialCount;
  std::string serialStart;
  std::string postFix;
  std::string barRenameOriginal;
  std::string openIdRecognition;
};

NamingRules ReadNamingRules(const std::string& iniPath);

enum class NamingKind { kByCode = 0, kSerial = 1, kSourceName = 2 };

struct NamingTab {
  NamingKind kind = NamingKind::kSerial;  // rbAutoNaming is checked in the form
  int barItem = 0;                        // cbBarcodeType's item, -1 for none
  bool ocrShown = false;                  // the OCR labels and edits
  std::string attribute;                  // sEdtAttr
  std::string place;                      // sEdtPlace
  std::string prefix, connect, serialCount, serialStart, postFix;
  bool barRename = false;    // chkBarRename
  bool openIdRec = false;    // chkOpenIDRec

  // The handlers of the radio buttons and the type box, as a click runs them.
  void ChooseKind(NamingKind chosen);
  void ChooseBarItem(int item);
  // 默认参数: the serial edits get the default values.
  void Defaults();
};

NamingTab FillNamingTab(const NamingRules& rules);

enum class NamingProblem { kNone, kSerialCount, kSerialStart, kPrefix, kConnect, kPostFix, kOcrPlace };
NamingProblem CheckNamingTab(const NamingTab& tab);
// The message shown for a problem (UTF-8).
std::string NamingProblemText(NamingProblem problem);

// Writes the tab (note 2); false when it was refused by the check or the file was not written.
bool SaveNamingTab(const NamingTab& tab, const std::string& sheetBaseName,
                   const std::string& iniPath);

// 1 when the serial's digits do not end in one of the endings of the list.
int SerialAllowed(std::string_view digits, std::string_view list);
// The name after previous (empty for the first photo of a run): prefix + connect + serial + ".jpg".
std::optional<std::string> MakeSerialName(std::string_view previous, const std::string& iniPath);

// A trimmed text that holds a whole number (optional sign, digits), or nullopt.
std::optional<long long> WholeNumber(std::string_view text);
std::string Trim(std::string_view text);

}  // namespace entrytools
