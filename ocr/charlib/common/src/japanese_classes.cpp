// Lookups over the generated Japanese class table.
#include "charlib/japanese_classes.h"

#include <array>

namespace charlib {

std::uint16_t JapaneseClassCode(int cls) {
  if (cls < 0 || cls >= kJapaneseTableSize) return 0;
  const std::uint8_t lead = kJapaneseClassLead[cls];
  if (lead < 0x80) return lead;
  return static_cast<std::uint16_t>(lead + 256 * kJapaneseClassTrail[cls]);
}

std::uint8_t JapaneseClassLead(int cls) {
  if (cls < 0 || cls >= kJapaneseTableSize) return 0;
  return kJapaneseClassLead[cls];
}

int JapaneseClassOfCode(std::uint16_t code) {
  // Built once: for each code its lowest class.
  static const auto index = [] {
    auto* table = new std::array<std::int16_t, 65536>;
    table->fill(-1);
    for (int cls = kJapaneseClassCount - 1; cls >= 0; --cls)
      (*table)[JapaneseClassCode(cls)] = static_cast<std::int16_t>(cls);
    (*table)[0] = -1;
    return table;
  }();
  return (*index)[code];
}

}  // namespace charlib
