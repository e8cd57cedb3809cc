// japanese_classes.h - the class numbering of the Japanese classifier and the codes of its classes.
//
// Index
//   kJapaneseClassLead / kJapaneseClassTrail   Shift-JIS lead and trail byte of every class (10000)
//   JapaneseClassCode                          class -> character code (lead in the low byte)
//   JapaneseClassOfCode                        character code -> first class carrying it
//   JapaneseClassLead                          lead byte of a class (0 outside the table)
//
// Notes
//  1. Classes 0..6354 are the kanji of both JIS levels in JIS order, 6355..6437 hiragana,
//     6438..6523 katakana, 6524..6585 the ASCII digits and letters (one-byte characters).
//  2. Classes 6586..6692 are the symbols 、 to 〓, 6693..6713 the vertical-text forms (they carry
//     the codes of the characters they turn), 6714..6775 the letters and digits again; entries
//     6776..9999 are zero.
//  3. The tables are generated at build time from the character set.
//  4. A character code is a uint16 whose first byte in memory is the lead byte: lead + 256 x
//     trail, or the lead byte alone for a one-byte character. A class without a code has 0.
#pragma once

#include <cstdint>

namespace charlib {

constexpr int kJapaneseTableSize = 10000;
constexpr int kJapaneseClassCount = 6776;
constexpr int kJapaneseKanjiCount = 6355;      // 0..6354
constexpr int kJapaneseSecondLevel = 2965;     // first second-level kanji
constexpr int kJapaneseFirstHiragana = 6355;
constexpr int kJapaneseFirstKatakana = 6438;
constexpr int kJapaneseFirstDigit = 6524;      // "0"
constexpr int kJapaneseFirstUpper = 6534;      // "A"
constexpr int kJapaneseFirstLower = 6560;      // "a"
constexpr int kJapaneseFirstSymbol = 6586;     // 、
constexpr int kJapaneseFirstVertical = 6693;   // vertical ー
constexpr int kJapaneseSecondUpper = 6714;     // second Latin set "A"
constexpr int kJapaneseSecondLower = 6740;
constexpr int kJapaneseSecondDigit = 6766;

extern const std::uint8_t kJapaneseClassLead[kJapaneseTableSize];
extern const std::uint8_t kJapaneseClassTrail[kJapaneseTableSize];

// Code of a class; 0 for any index outside 0..9999.
std::uint16_t JapaneseClassCode(int cls);

// Lead byte of a class; 0 outside the table.
std::uint8_t JapaneseClassLead(int cls);

// The lowest class whose code is `code`, or -1.
int JapaneseClassOfCode(std::uint16_t code);

}  // namespace charlib
