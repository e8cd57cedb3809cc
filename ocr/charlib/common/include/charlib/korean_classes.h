// korean_classes.h - the class numbering of the Korean classifier and the codes of its classes.
//
// Index
//   kKoreanClassLead / kKoreanClassTrail   EUC-KR lead and trail byte of every class (8192 each)
//   KoreanClassCode                        class -> character code (lead in the low byte)
//   KoreanClassOfCode                      character code -> first class carrying it
//   HangulSyllableNumber                   Hangul syllable -> 0..2349
//
// Notes
//  1. Classes 0..2349 are the KS X 1001 Hangul syllables in code order, 2350..7237 the Hanja,
//     7238..7299 the ASCII digits and letters (one-byte characters), 7300..7427 the symbol
//     classes, 7428..7478 the compatibility jamo; entries 7479..8191 are zero.
//  2. The tables are generated at build time from the character set and the symbol list.
//  3. A character code is a uint16 whose first byte in memory is the lead byte: lead + 256 x
//     trail, or the lead byte alone for a one-byte character. Class -1 (no candidate) has code 0.
#pragma once

#include <cstdint>

namespace charlib {

constexpr int kKoreanTableSize = 8192;
constexpr int kKoreanClassCount = 7479;
constexpr int kKoreanFirstHanja = 2350;
constexpr int kKoreanFirstAscii = 7238;
constexpr int kKoreanFirstSymbol = 7300;
constexpr int kKoreanFirstJamo = 7428;
constexpr int kKoreanHangulCount = 2350;

// Classes the classifier's own rules name.
constexpr int kClassFullVerticalLine = 7333;  // ｜
constexpr int kClassFullHyphen = 7407;        // －
constexpr int kClassJamoEu = 7476;            // ㅡ
constexpr int kClassJamoI = 7478;             // ㅣ

extern const std::uint8_t kKoreanClassLead[kKoreanTableSize];
extern const std::uint8_t kKoreanClassTrail[kKoreanTableSize];

// Code of a class; 0 for -1 and for any index outside 0..8191.
std::uint16_t KoreanClassCode(int cls);

// The lowest class whose code is `code`, or -1.
int KoreanClassOfCode(std::uint16_t code);

// (lead - 0xB0) x 94 + (trail - 0xA1) for a KS X 1001 Hangul syllable (lead B0..C8, trail
// A1..FE), else -1.
int HangulSyllableNumber(std::uint16_t code);

}  // namespace charlib
