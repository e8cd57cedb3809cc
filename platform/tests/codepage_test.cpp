/*
 * Checks text conversion between UTF-8, GBK, Big5, Shift-JIS, EUC-KR and 16-bit Unicode bytes, in
 * a strict form that gives no value on bad input and a lossy form that puts '?' in its place.
 * Tables of literal bytes drive the conversions, and eight threads then repeat a mix of good and
 * bad ones to show that they do not disturb each other. Further tests cut GBK text at a byte limit
 * and derive a language identifier from locale variables, which are changed for the whole process.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;

TEST(Convert, RoundTripsRealText) {
  const struct {
    const char* utf8;
    int codePage;
    // The 16-bit rows pass an explicit length because a plain literal ends at its first NUL: 中a
    // would lose the last of its four bytes.
    std::string bytes;
  } cases[] = {
      {"岚拓", kCpGbk, "\xE1\xB0\xCD\xD8"},
      {"照片 A1", kCpGbk, "\xD5\xD5\xC6\xAC A1"},
      {"€", kCpGbk, "\x80"},  // the euro sign of code page 936
      {"中文", kCpBig5, "\xA4\xA4\xA4\xE5"},
      {"日本語", kCpShiftJis, "\x93\xFA\x96\x7B\x8C\xEA"},
      {"한국어", kCpEucKr, "\xC7\xD1\xB1\xB9\xBE\xEE"},
      {"中a", kCpUtf16Le, std::string("\x2D\x4E\x61\x00", 4)},
      {"😀", kCpUtf16Le, std::string("\x3D\xD8\x00\xDE", 4)},
      {"中a", kCpUcs2, std::string("\x2D\x4E\x61\x00", 4)},
      {"", kCpGbk, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    // An empty optional never equals a string, so a refusal fails here just as a wrong result
    // does. For the empty row this means that empty text must still convert to a value.
    EXPECT_EQ(Convert(c.utf8, kCpUtf8, c.codePage), c.bytes);
    EXPECT_EQ(Convert(c.bytes, c.codePage, kCpUtf8), std::string(c.utf8));
  }
  EXPECT_EQ(GbkToUtf8("\xE1\xB0\xCD\xD8"), "岚拓");
  EXPECT_EQ(Utf8ToGbk("岚拓"), "\xE1\xB0\xCD\xD8");
  EXPECT_EQ(GbkToUtf16("\xD5\xD5\xC6\xAC"), u"照片");
  EXPECT_EQ(Utf16ToGbk(u"照片"), "\xD5\xD5\xC6\xAC");
  EXPECT_EQ(Utf8ToUtf16("한국어😀"), u"한국어😀");
  EXPECT_EQ(Utf16ToUtf8(u"日本語"), "日本語");
}

TEST(Convert, RefusesOrReplacesBadText) {
  const struct {
    const char* what;
    // "a\xFF" "b" is split because b is a hexadecimal digit and would be read as part of the
    // escape.
    std::string bytes;
    int from;
    int to;
    // Each byte that cannot be decoded gives one '?', so ED A0 80 gives three, while a character
    // the target lacks gives one, however many bytes it had. A bad trail byte is not swallowed: in
    // D5 20 78 only D5 is replaced. In 16-bit input the unit is two bytes, so a lone D800 gives
    // one.
    std::string lossy;
  } cases[] = {
      {"GBK lead byte at the end", "\xD5\xD5\xC6", kCpGbk, kCpUtf8, "照?"},
      {"byte 0xFF in GBK", "a\xFF" "b", kCpGbk, kCpUtf8, "a?b"},
      {"GBK lead with a bad trail", "\xD5\x20x", kCpGbk, kCpUtf8, "? x"},
      {"UTF-8 bad continuation", "\xC3\x28", kCpUtf8, kCpGbk, "?("},
      {"UTF-8 overlong slash", "\xC0\xAF", kCpUtf8, kCpGbk, "??"},
      {"UTF-8 encoded surrogate", "\xED\xA0\x80", kCpUtf8, kCpUtf16Le, std::string("?\0?\0?\0", 6)},
      {"not in GBK", "中😀", kCpUtf8, kCpGbk, "\xD6\xD0?"},
      {"Korean not in Big5", "한", kCpUtf8, kCpBig5, "?"},
      {"outside the basic plane for UCS-2", "a😀", kCpUtf8, kCpUcs2, std::string("a\0?\0", 4)},
      {"lone surrogate in UTF-16", std::string("\x00\xD8\x41\x00", 4), kCpUtf16Le, kCpUtf8, "?A"},
      {"surrogate in UCS-2", std::string("\x3D\xD8\x00\xDE", 4), kCpUcs2, kCpUtf8, "??"},
      {"unknown code page", "abc", 12345, kCpUtf8, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert(c.bytes, c.from, c.to), std::nullopt);
    // With code page 12345 there is nothing to decode with, so the lossy form gives an empty
    // string and not one '?' for each byte.
    EXPECT_EQ(ConvertLossy(c.bytes, c.from, c.to), c.lossy);
  }
  EXPECT_EQ(GbkToUtf8Lossy("\xD5\xD5\xFF"), "照?");
  EXPECT_EQ(Utf8ToGbkLossy("照😀"), "\xD5\xD5?");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), std::nullopt);
}

TEST(Convert, ThreadsSideBySideKeepTheirResults) {
  // Converters are shared between conversions: each is used by one conversion at a time and
  // starts from its initial state, also after a conversion that stopped on bad input.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&wrong, t] {
      // The refused conversion stops after the lead byte C6, between good ones for the same pair
      // of code pages; if that byte stayed pending, the next result would be garbled. Odd and even
      // threads convert different text to UTF-16, so results that crossed over would show.
      for (int i = 0; i < 300; ++i) {
        wrong += GbkToUtf8("\xD5\xD5\xC6\xAC") != std::optional<std::string>("照片");
        wrong += Convert("\xD5\xD5\xC6", kCpGbk, kCpUtf8) != std::nullopt;
        wrong += GbkToUtf8Lossy("a\xFF" "b") != "a?b";
        wrong += Utf8ToUtf16(t % 2 ? "한국어😀" : "中a") != std::optional<std::u16string>(t % 2 ? u"한국어😀" : u"中a");
        wrong += Convert("\xE1\xB0\xCD\xD8", kCpGbk, kCpUtf8) != std::optional<std::string>("岚拓");
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Utf16LeBytes, AreLittleEndian) {
  EXPECT_EQ(Utf16ToLeBytes(u"中a"), std::string("\x2D\x4E\x61\x00", 4));
  EXPECT_EQ(LeBytesToUtf16(std::string("\x2D\x4E\x61\x00\x7F", 5)), u"中a");  // odd byte dropped
}

// The result is the longest run of whole characters within max bytes. D5D5 C6AC with a limit of 3
// gives 2, because the third byte is a lead whose trail would be cut off; a limit of 9 gives the
// full length, 4.
TEST(GbkPrefix, NeverSplitsACharacter) {
  const struct {
    std::string gbk;
    size_t max;
    size_t expected;
  } cases[] = {
      {"\xD5\xD5\xC6\xAC", 3, 2},  // 照片
      {"\xD5\xD5\xC6\xAC", 4, 4},
      {"\xD5\xD5\xC6\xAC", 9, 4},
      {"a\xD5\xD5", 2, 1},
      {"\x81\x41" "b", 1, 0},  // a trail byte in the ASCII range still belongs to its lead
      {"\x81\x41" "b", 3, 3},
      {"ab\xD5", 3, 3},  // a lone lead byte at the end stands alone
      {"abc", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkPrefixLength(c.gbk, c.max), c.expected) << c.max;
    EXPECT_EQ(GbkTruncate(c.gbk, c.max), c.gbk.substr(0, c.expected));
  }
}

}  // namespace

namespace {

// The user's locale as a Windows language identifier: the first set variable decides.
TEST(SystemDefaultLangId, FollowsTheLocaleVariables) {
  // LC_ALL is asked first, then LC_MESSAGES, then LANG, and an empty value counts as not set. The
  // part after '.' or '@' plays no role: zh_TW@stroke gives 1028 like zh_TW.UTF-8. With no
  // variable the answer is 1033, the same as for C.
  const struct {
    const char *all, *messages, *lang;
    int id;
  } cases[] = {
      {nullptr, nullptr, "zh_TW.UTF-8", 1028},  {nullptr, nullptr, "zh_CN.GB18030", 2052},
      {nullptr, nullptr, "zh_HK", 3076},         {nullptr, nullptr, "zh", 2052},
      {nullptr, nullptr, "ja_JP.UTF-8", 1041},   {nullptr, nullptr, "ko_KR.eucKR", 1042},
      {nullptr, nullptr, "en_GB.UTF-8", 2057},   {nullptr, nullptr, "C.UTF-8", 1033},
      {nullptr, nullptr, nullptr, 1033},         {"zh_TW.UTF-8", "ja_JP", "en_US", 1028},
      {"", "zh_TW@stroke", "en_US.UTF-8", 1028}, {nullptr, "", "zh_TW.UTF-8", 1028},
  };
  for (const auto& c : cases) {
    // Null removes a variable and "" sets it to empty, which are different cases here. Each row
    // sets or removes all three, so nothing carries over from the row before.
    auto set = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    };
    set("LC_ALL", c.all), set("LC_MESSAGES", c.messages), set("LANG", c.lang);
    EXPECT_EQ(platform::SystemDefaultLangId(), c.id) << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL"), unsetenv("LC_MESSAGES"), unsetenv("LANG");
}

}  // namespace
