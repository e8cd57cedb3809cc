// Lookups over the generated Korean class table.
#include "charlib/korean_classes.h"

#include <array>

namespace charlib {

// Converts classes to EUC-KR codes and back through the generated lead and trail tables; the way
// back reads an index filled from KoreanClassCode on first use.
std::uint16_t KoreanClassCode(int cls) {
  if (cls < 0 || cls >= kKoreanTableSize) return 0;
  const std::uint8_t lead = kKoreanClassLead[cls];
  if (lead < 0x80) return lead;
  return static_cast<std::uint16_t>(lead + 256 * kKoreanClassTrail[cls]);
}

int KoreanClassOfCode(std::uint16_t code) {
  // Built once: for each code its lowest class.
  static const auto index = [] {
    auto* table = new std::array<std::int16_t, 65536>;
    table->fill(-1);
    // Going downwards, the lowest class is written last and so wins a shared code.
    for (int cls = kKoreanClassCount - 1; cls >= 0; --cls)
      (*table)[KoreanClassCode(cls)] = static_cast<std::int16_t>(cls);
    return table;
  }();
  return (*index)[code];
}

int HangulSyllableNumber(std::uint16_t code) {
  const int lead = code & 0xFF;
  const int trail = code >> 8;
  if (lead < 0xB0 || lead > 0xC8 || trail < 0xA1 || trail > 0xFE) return -1;
  // B0 A1 gives 0 and C8 FE gives 24 x 94 + 93 = 2349.
  return (lead - 0xB0) * 94 + (trail - 0xA1);
}

}  // namespace charlib
