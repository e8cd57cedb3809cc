// SerialName.h - automatic serial names of photos: a fixed text and a zero-padded serial whose
// endings may be excluded, each name derived from the one before; and the next number of the
// "UNKNOWPIC" and "BLANKPIC" names of a folder.
//
//   SerialRule            prefix, connect, SerialCount, SerialStart and PostFix of namingmethod.ini
//   ReadSerialRule        the rule as the file holds it now
//   SerialAllowed         1 when no entry of the exclusion list ends the serial
//   SerialListExcludesAll whether a list leaves no serial at all (the naming rules refuse it)
//   MakeSerialName        the next name after a previous one ("" starts at SerialStart)
//   NextNumber            one above the greatest number after a prefix among file names
//
// Notes
//  1. The exclusion list is cut at "," and the full-width "，" (GBK A3 AC); empty entries drop out.
//  2. The previous name's serial is the run of digits between prefix + connect and ".jpg" when the
//     name has that form, so a serial that outgrew its width ("P-100.jpg" at width 2) goes on to
//     "P-101.jpg". Other names give the number of the width characters before their last four.
//  3. The search for an allowed serial gives up after kMaxSerialSkips numbers and returns the
//     empty name; a list that leaves no serial is refused by the naming rules before it is saved.
//  4. NextNumber reads every digit after the prefix ("UNKNOWPIC1000.jpg" is 1000), not three.
#pragma once

#include <string>
#include <vector>

namespace road {

struct SerialRule {
  std::string prefix, connect, postFix;  // GBK
  int width = 0;
  long long start = 0;
};

inline constexpr long long kMaxSerialSkips = 1000000;

SerialRule ReadSerialRule(const std::string& namingIni);
int SerialAllowed(const std::string& digits, const std::string& list);
bool SerialListExcludesAll(const std::string& list);
std::string MakeSerialName(const std::string& previous, const SerialRule& rule);
int NextNumber(const std::vector<std::string>& names, const std::string& prefix);

}  // namespace road
