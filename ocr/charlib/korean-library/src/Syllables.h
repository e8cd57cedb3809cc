// Syllables.h - Hangul syllables of EUC-KR codes taken apart into their initial, vowel and
// final, and put together again.
//
// Index
//   SyllableOfCode   the Unicode syllable of a code (0 for any other code)
//   CodeOfSyllable   the code of a Unicode syllable (0 when the code page lacks it)
//   Final, WithFinal the final consonant of a syllable (0 none .. 27) and the syllable with another
//
// Notes
//  1. Codes carry the lead byte in their low half, as the result records do.
#pragma once

#include <cstdint>
#include <string_view>

#include "charlib/records.h"
#include "platform/codepage.h"

namespace kglyphset {

constexpr char32_t kFirstSyllable = 0xAC00, kLastSyllable = 0xD7A3;
constexpr int kFinalB = 17;  // ㅂ
constexpr int kFinalM = 16;  // ㅁ

inline char32_t SyllableOfCode(std::uint16_t code) {
  if (!charlib::IsHangulCode(code)) return 0;
  const char bytes[2] = {char(code & 0xFF), char(code >> 8)};
  const auto u = platform::Convert(std::string_view(bytes, 2), platform::kCpEucKr, platform::kCpUtf16Le);
  if (!u || u->size() != 2) return 0;
  const char32_t c = char32_t(std::uint8_t((*u)[0]) | (std::uint8_t((*u)[1]) << 8));
  return c >= kFirstSyllable && c <= kLastSyllable ? c : 0;
}

inline std::uint16_t CodeOfSyllable(char32_t c) {
  if (c < kFirstSyllable || c > kLastSyllable) return 0;
  const char bytes[2] = {char(c & 0xFF), char(c >> 8)};
  const auto e = platform::Convert(std::string_view(bytes, 2), platform::kCpUtf16Le, platform::kCpEucKr);
  if (!e || e->size() != 2) return 0;
  return std::uint16_t(std::uint8_t((*e)[0]) | (std::uint8_t((*e)[1]) << 8));
}

// -1 for a code that is no syllable.
inline int Final(std::uint16_t code) {
  const char32_t s = SyllableOfCode(code);
  return s ? int(s - kFirstSyllable) % 28 : -1;
}

// The code of the syllable with its final replaced (0 when it is no syllable or not in the code page).
inline std::uint16_t WithFinal(std::uint16_t code, int final) {
  const char32_t s = SyllableOfCode(code);
  if (!s) return 0;
  return CodeOfSyllable(s - char32_t(int(s - kFirstSyllable) % 28) + char32_t(final));
}

}  // namespace kglyphset
