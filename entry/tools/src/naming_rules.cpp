// naming_rules.cpp - namingmethod.ini, the naming tab's state and the automatic serial names.
#include "tools/naming_rules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <set>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"

namespace entrytools {
namespace {

constexpr uint32_t kValueSize = 100;  // each value as text of at most 99 bytes
// The largest long long, 9223372036854775807, has 19 digits.
constexpr size_t kMaxSerialDigits = 19;
// Bounds the search in MakeSerialName, so a list that excludes every number ends in nullopt
// instead of an endless loop.
constexpr long long kSerialSearchSteps = 100000;

std::string Value(const std::string& file, const char* key, uint32_t size = 65536) {
  return platform::ProfileString(kNamingSection, key, "", file, size);
}

bool Write(const std::string& file, const char* key, const std::string& value) {
  return platform::WritePrivateProfileString(kNamingSection, key, value.c_str(), file);
}

// The endings of a list, cut at "," and at the full-width comma (GBK A3 AC), empty ones dropped.
std::vector<std::string> Endings(std::string_view list) {
  std::vector<std::string> out;
  std::string current;
  for (size_t i = 0; i < list.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(list[i]);
    if (c == ',') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else if (c == 0xA3 && i + 1 < list.size() && static_cast<unsigned char>(list[i + 1]) == 0xAC) {
      if (!current.empty()) out.push_back(current);
      current.clear();
      ++i;
    } else {
      // Without this step the second byte of one character and the first of the next could pass
      // for the full-width comma, as A3 AC does in B0 A3 AC 41.
      if (c >= 0x80 && i + 1 < list.size()) current += list[i++];  // keep GBK pairs whole
      current += list[i];
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// Pads with zeros but never cuts: 7 at width 4 is "0007" and 12345 stays "12345".
std::string Digits(long long n, int width) {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Strips blanks and tabs only. Working by bytes cannot split a GBK character, whose second byte is
// 0x40 or higher.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

// Reads an optional sign and decimal digits with blanks around them: "+12" is 12 and " -3 " is -3,
// while "", "1.5" and a number beyond long long give nullopt.
std::optional<long long> WholeNumber(std::string_view text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  size_t start = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (!AllDigits(std::string_view(t).substr(start))) return std::nullopt;
  long long value = 0;
  // from_chars takes a minus sign but no plus sign, so the plus is stepped over.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

// The values are taken over unchecked, and a missing key gives an empty text, or 0 for BarType.
// FillNamingTab and MakeSerialName deal with unusable values.
NamingRules ReadNamingRules(const std::string& iniPath) {
  NamingRules r;
  r.autoNaming = Value(iniPath, "AutoNaming");
  r.barType = platform::GetPrivateProfileInt(kNamingSection, "BarType", 0, iniPath);
  r.ocrAttribute = Value(iniPath, "OcrAttribute");
  r.ocrPlace = Value(iniPath, "OcrPlace");
  r.extFileName = Value(iniPath, "ExtFileName");
  r.prefix = Value(iniPath, "prefix");
  r.connect = Value(iniPath, "connect");
  r.serialCount = Value(iniPath, "SerialCount");
  r.serialStart = Value(iniPath, "SerialStart");
  r.postFix = Value(iniPath, "PostFix");
  r.barRenameOriginal = Value(iniPath, "BarRenameOriginal");
  r.openIdRecognition = Value(iniPath, "OpenIdRecognition");
  return r;
}

// Resets the code type too, so a stored barItem has to be set after this call, as FillNamingTab
// does.
void NamingTab::ChooseKind(NamingKind chosen) {
  kind = chosen;
  barItem = 0;
  ocrShown = false;
}

void NamingTab::ChooseBarItem(int item) {
  barItem = item;
  ocrShown = item == 3;
  // Item 4 switches identity recognition on; choosing another item later does not switch it off.
  if (item == 4) openIdRec = true;
}

// Resets only the serial-name fields; the naming kind and the code settings stay.
void NamingTab::Defaults() {
  prefix = "QMpic";
  connect.clear();
  serialCount = "4";
  serialStart = "1";
  postFix = "4,13,14";
}

// Turns the stored texts into the tab's state. An AutoNaming other than "0", "1" or "2" leaves the
// tab's initial kind, and a BarType outside 0 to 4 leaves item 0.
NamingTab FillNamingTab(const NamingRules& rules) {
  NamingTab tab;
  if (rules.autoNaming == "0") {
    tab.ChooseKind(NamingKind::kByCode);
    if (rules.barType >= 0 && rules.barType <= 4) {
      tab.barItem = rules.barType;
      tab.ocrShown = rules.barType == 3;
    }
  }
  tab.attribute = rules.ocrAttribute;
  tab.place = rules.ocrPlace;
  tab.prefix = rules.prefix;
  tab.connect = rules.connect;
  tab.serialCount = rules.serialCount;
  tab.serialStart = rules.serialStart;
  tab.postFix = rules.postFix;
  if (rules.autoNaming == "1") tab.ChooseKind(NamingKind::kSerial);
  if (rules.autoNaming == "2") tab.ChooseKind(NamingKind::kSourceName);
  tab.barRename = rules.barRenameOriginal == "1";
  // The stored value decides here even for code type 4, unlike in ChooseBarItem.
  tab.openIdRec = rules.openIdRecognition == "1";
  return tab;
}

// Returns the first problem found. The serial count and start must be valid for every kind, while
// the remaining fields are checked just for the kind that uses them.
NamingProblem CheckNamingTab(const NamingTab& tab) {
  const auto count = WholeNumber(tab.serialCount);
  if (!count || *count < 1) return NamingProblem::kSerialCount;
  const auto start = WholeNumber(tab.serialStart);
  if (!start || *start < 1) return NamingProblem::kSerialStart;
  if (tab.kind == NamingKind::kSerial) {
    // MakeSerialName limits the width to kMaxSerialDigits, so a larger count is refused here
    // rather than silently reduced there.
    if (*count > static_cast<long long>(kMaxSerialDigits) ||
        std::to_string(*start).size() > kMaxSerialDigits)
      return *count > static_cast<long long>(kMaxSerialDigits) ? NamingProblem::kSerialCount
                                                              : NamingProblem::kSerialStart;
    const std::string prefix = Trim(tab.prefix), connect = Trim(tab.connect);
    const std::string longest(kMaxSerialDigits, '0');  // the longest serial a name can get
    // Serial names read the prefix and the connector as texts of at most kValueSize - 1 bytes:
    // a longer one would be cut, perhaps inside a character.
    if (prefix.size() >= kValueSize) return NamingProblem::kPrefix;
    if (connect.size() >= kValueSize) return NamingProblem::kConnect;
    // The prefix is tried alone first, so a failure of the next test can be put down to the
    // connector. Both use the longest serial, so names still fit when the numbers grow.
    if (!platform::SafeFileName(prefix + longest + ".jpg")) return NamingProblem::kPrefix;
    if (!platform::SafeFileName(prefix + connect + longest + ".jpg")) return NamingProblem::kConnect;
    // Every entry is a number; a list that skips every last digit leaves no serial at all.
    std::set<char> lastDigits;
    for (const std::string& e : Endings(Trim(tab.postFix))) {
      const std::string entry = Trim(e);
      if (!AllDigits(entry)) return NamingProblem::kPostFix;
      // Just the one-digit entries can rule out a whole last digit, and the set counts a repeated
      // "4,4" once.
      if (entry.size() == 1) lastDigits.insert(entry[0]);
    }
    if (lastDigits.size() == 10) return NamingProblem::kPostFix;
  }
  // An empty place is allowed; otherwise it must lie in 0 to 1000. The condition matches the one
  // under which SaveNamingTab writes the field.
  if (tab.kind == NamingKind::kByCode && tab.barItem == 3 && !Trim(tab.place).empty()) {
    const auto place = WholeNumber(tab.place);
    if (!place || *place < 0 || *place > 1000) return NamingProblem::kOcrPlace;
  }
  return NamingProblem::kNone;
}

std::string NamingProblemText(NamingProblem problem) {
  switch (problem) {
    case NamingProblem::kSerialCount:
    case NamingProblem::kSerialStart:
      return "请输入一个大于0的数字!";
    case NamingProblem::kPrefix:
      return "文件前缀不能含有文件名不允许的字符!";
    case NamingProblem::kConnect:
      return "连接符不能含有文件名不允许的字符!";
    case NamingProblem::kPostFix:
      return "剔除尾数只能是以逗号分隔的数字,且不能剔除全部尾数!";
    case NamingProblem::kOcrPlace:
      return "位数只能是大于或等于0的整数!";
    case NamingProblem::kNone:
      break;
  }
  return {};
}

// Nothing is written unless the whole tab passes the check. After that only the chosen kind's keys
// and the two general switches are written, so the settings of the other kinds stay in the file
// for a later change back.
bool SaveNamingTab(const NamingTab& tab, const std::string& sheetBaseName,
                   const std::string& iniPath) {
  if (CheckNamingTab(tab) != NamingProblem::kNone) return false;
  // The &= below does not short-circuit: after a failed write the remaining keys are still tried,
  // and the result is false.
  bool ok = true;
  switch (tab.kind) {
    case NamingKind::kByCode:
      ok &= Write(iniPath, "AutoNaming", "0");
      if (tab.barItem >= 0 && tab.barItem <= 4)
        ok &= Write(iniPath, "BarType", std::to_string(tab.barItem));
      if (tab.barItem == 3) {
        ok &= Write(iniPath, "OcrAttribute", tab.attribute);
        ok &= Write(iniPath, "OcrPlace", tab.place);
      }
      break;
    case NamingKind::kSourceName:
      ok &= Write(iniPath, "AutoNaming", "2");
      ok &= Write(iniPath, "ExtFileName", sheetBaseName);
      break;
    case NamingKind::kSerial:
      ok &= Write(iniPath, "AutoNaming", "1");
      ok &= Write(iniPath, "prefix", Trim(tab.prefix));
      ok &= Write(iniPath, "connect", Trim(tab.connect));
      ok &= Write(iniPath, "SerialCount", Trim(tab.serialCount));
      ok &= Write(iniPath, "SerialStart", Trim(tab.serialStart));
      ok &= Write(iniPath, "PostFix", Trim(tab.postFix));
      break;
  }
  ok &= Write(iniPath, "BarRenameOriginal", tab.barRename ? "1" : "0");
  ok &= Write(iniPath, "OpenIdRecognition", tab.openIdRec ? "1" : "0");
  return ok;
}

namespace {

// Compares with the padded text, so leading zeros count: "04" excludes "0004" but not a serial
// written as "4". An entry longer than the serial cannot match.
bool EndsInNone(std::string_view digits, const std::vector<std::string>& endings) {
  for (const std::string& entry : endings) {
    if (entry.size() > digits.size()) continue;
    if (digits.substr(digits.size() - entry.size()) == entry) return false;
  }
  return true;
}

}  // namespace

int SerialAllowed(std::string_view digits, std::string_view list) {
  return EndsInNone(digits, Endings(list)) ? 1 : 0;
}

// Takes the number out of the previous name, adds one and steps on past the excluded endings;
// without a usable previous name it begins at SerialStart. With prefix "QMpic", no connector,
// width 4 and the list "4,13,14", "QMpic0012.jpg" leads to 13 and 14, both excluded, and then to
// "QMpic0015.jpg". Whether such a file exists is not checked here.
std::optional<std::string> MakeSerialName(std::string_view previous, const std::string& iniPath) {
  const std::string prefix = Value(iniPath, "prefix", kValueSize);
  const std::string connect = Value(iniPath, "connect", kValueSize);
  const std::string list = Value(iniPath, "PostFix", kValueSize);
  auto width = WholeNumber(Value(iniPath, "SerialCount", kValueSize)).value_or(0);
  auto start = WholeNumber(Value(iniPath, "SerialStart", kValueSize)).value_or(1);
  // The file may hold any number, and the width is used below for padding and as a substring
  // length. Width 0 means no padding.
  width = std::clamp<long long>(width, 0, kMaxSerialDigits);
  if (start < 0) start = 0;
  long long n = start;
  // Sets n to the number after the given digits. On anything unreadable it returns false and
  // leaves n as it was, so the start value stays in force.
  auto read = [&](std::string_view digits) {
    long long value = 0;
    if (!AllDigits(digits) || digits.size() > kMaxSerialDigits ||
        std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc())
      return false;
    n = value + 1;
    return true;
  };
  // A name of the rule's own form gives its whole serial, so one that outgrew the width
  // ("P-10.jpg" at width 1) goes on to the next number instead of starting again at a name
  // already given.
  const std::string head = prefix + connect;
  // The length test demands at least one character between head and ".jpg", and it comes first so
  // that the substr calls stay within the name.
  const bool ownForm = previous.size() > head.size() + 4 && previous.substr(0, head.size()) == head &&
                       previous.substr(previous.size() - 4) == ".jpg";
  // The read inside the condition already sets n for a name of the own form. Other names fall back
  // to the last width characters before a four-character extension: at width 4 "IMG_0123.jpg"
  // continues with 124. The length test keeps the substr position from wrapping below zero.
  if (!previous.empty() &&
      !(ownForm && read(previous.substr(head.size(), previous.size() - head.size() - 4))) &&
      previous.size() >= static_cast<size_t>(width) + 4 && width > 0)
    read(previous.substr(previous.size() - 4 - width, width));
  // The list is split once: the search may step through many numbers.
  const std::vector<std::string> endings = Endings(list);
  for (long long step = 0; step < kSerialSearchSteps; ++step, ++n) {
    const std::string digits = Digits(n, static_cast<int>(width));
    // Stops at the largest long long, before ++n would overflow.
    if (digits.size() > kMaxSerialDigits || n == LLONG_MAX) return std::nullopt;
    if (EndsInNone(digits, endings)) return prefix + connect + digits + ".jpg";
  }
  return std::nullopt;
}

}  // namespace entrytools
