// CodeSpace.h - the class codes of the character recogniser and their texts.
//
//   kChineseClasses ... kClassCount   the ranges of the code space
//   CodeText             the GBK text of a code (one byte for digits, letters and signs)
//   CodeGlyph            the GB2312 character a Chinese class was trained on
//   CodeOfText / CodeOfGlyph   the code of a GBK character, -1 when it has none
//   AlnumChar            the ASCII character of a letter-and-digit code, 0 for others
//   CodesOf              the codes of the two-byte characters of a GBK string
//
// Notes
//  1. Codes 0..6720 are the GB2312 Chinese characters in their order without 42 radicals;
//     eleven positions keep their place but report a look-alike character (the position of
//     "瓣" reports "办"), so CodeText and CodeGlyph differ there.
//  2. 6721..6730 are the digits, 6731..6753 the letters A..Z without I, J and O, 6754 '-',
//     6755 and 6756 carry no text, 6757..6759 ',', '(' and ')', 6760 and 6761 two further
//     Chinese characters that only the special templates produce.
//  3. The tables are built on first use from the GB2312 order; they are read-only afterwards.
#pragma once

#include <string>
#include <vector>

namespace zdv::charrec {

constexpr int kChineseClasses = 6721;
constexpr int kLevel1Classes = 3755;
constexpr int kFirstDigit = 6721;
constexpr int kFirstLetter = 6731;
constexpr int kAlnumClasses = 33;  // 10 digits + 23 letters
constexpr int kDash = 6754;
constexpr int kComma = 6757;
constexpr int kOpenBracket = 6758;
constexpr int kCloseBracket = 6759;
constexpr int kExtraChinese1 = 6760;
constexpr int kExtraChinese2 = 6761;
constexpr int kClassCount = 6762;
constexpr int kPriorCount = 6764;

inline bool IsDigitCode(int c) { return c >= kFirstDigit && c < kFirstDigit + 10; }
inline bool IsAlnumCode(int c) { return c >= kFirstDigit && c < kFirstDigit + kAlnumClasses; }
inline bool IsChineseCode(int c) { return (c >= 0 && c < kChineseClasses) || c == kExtraChinese1 || c == kExtraChinese2; }
inline int DigitCode(int d) { return kFirstDigit + d; }

const std::string& CodeText(int code);   // empty for codes outside the space
const std::string& CodeGlyph(int code);  // the trained character; equals CodeText but for look-alikes
int CodeOfText(const std::string& gbk);
int CodeOfGlyph(const std::string& gbk);
char AlnumChar(int code);
int CodeOfAlnum(char c);  // '0'..'9', 'A'..'Z' without I, J, O, '-', ',', '(', ')'; -1 otherwise
std::vector<int> CodesOf(const char* gbk);

}  // namespace zdv::charrec
