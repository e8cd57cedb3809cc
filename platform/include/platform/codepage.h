// codepage.h - text conversions between the code pages the suite's files use.
//
//   Convert          bytes in one code page to bytes in another (nullopt on a bad sequence)
//   ConvertLossy     the same, replacing what cannot be converted by '?'
//   GbkToUtf8 / Utf8ToGbk / GbkToUtf16 / Utf16ToGbk / Utf8ToUtf16 / Utf16ToUtf8
//   GbkPrefixLength  the longest prefix of at most maxBytes that ends on a character boundary
//   GbkTruncate      that prefix as a string
//   SystemDefaultLangId  the Windows language identifier of the user's locale
//
// Notes
//  1. Built on iconv. GBK is read as CP936 (GBK with the euro sign at 0x80).
//  2. UCS-2 is UTF-16 restricted to the basic plane; characters outside it fail.
//  3. UTF-16 text is std::u16string in host order; Utf16LE helpers give/take file bytes.
//  4. SystemDefaultLangId reads the first set one of LC_ALL, LC_MESSAGES and LANG at each call:
//     zh_TW 1028 (0x0404), zh_HK 3076, zh_SG 4100, other Chinese 2052, ja 1041, ko 1042,
//     en_GB 2057; anything else, and no locale, 1033.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum CodePage : int {
  kCpShiftJis = 932,
  kCpGbk = 936,
  kCpEucKr = 949,
  kCpBig5 = 950,
  kCpUtf16Le = 1200,
  kCpUcs2 = 1201,  // our own number: UCS-2 little-endian, basic plane only
  kCpUtf8 = 65001,
};

std::optional<std::string> Convert(std::string_view bytes, int from, int to);
std::string ConvertLossy(std::string_view bytes, int from, int to);

std::optional<std::string> GbkToUtf8(std::string_view gbk);
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
std::optional<std::u16string> GbkToUtf16(std::string_view gbk);
std::optional<std::string> Utf16ToGbk(std::u16string_view text);
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
std::string GbkToUtf8Lossy(std::string_view gbk);
std::string Utf8ToGbkLossy(std::string_view utf8);

// UTF-16LE file bytes <-> text (no byte-order mark handling; callers add or skip FF FE).
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string LeBytesToUtf16(std::string_view bytes);

size_t GbkPrefixLength(std::string_view gbk, size_t maxBytes);
std::string GbkTruncate(std::string_view gbk, size_t maxBytes);

constexpr int kLangTraditionalChinese = 1028;  // zh_TW
int SystemDefaultLangId();

}  // namespace platform
