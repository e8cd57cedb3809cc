/*
 * Checks the helpers for fixed-size binary records and the files that hold them: text slots,
 * little-endian numbers at byte offsets, bounded reads and whole-file replacement. The slot and
 * number tests work on plain byte arrays, while the file test works in a temporary folder of its
 * own.
 */
#include "platform/records.h"

#include <gtest/gtest.h>

#include <string>

#include "test_folder.h"

namespace {

using platform::Bytes;
using platform_test::TempFolder;

TEST(TextSlot, ReadsBoundedAndWritesPadded) {
  uint8_t slot[6];
  std::memset(slot, 'x', sizeof slot);
  EXPECT_EQ(platform::GetText(slot, sizeof slot), "xxxxxx");  // no NUL: stops at the slot's end

  // A slot of six holds at most five text bytes and a NUL, so "abcdefgh" is cut to "abcde". After
  // "abcd" one byte is left, too few for a two-byte character, which is dropped whole. The
  // explicit length 6 keeps the NULs in the expected strings.
  const struct {
    std::string text;
    std::string stored;  // the six bytes afterwards
  } cases[] = {
      {"ab", std::string("ab\0\0\0\0", 6)},
      {"abcdefgh", std::string("abcde\0", 6)},
      {"abcd\xD5\xD5", std::string("abcd\0\0", 6)},   // 照 would not fit whole
      {"\xD5\xD5\xC6\xAC", std::string("\xD5\xD5\xC6\xAC\0\0", 6)},
      {"", std::string(6, '\0')},
  };
  for (const auto& c : cases) {
    // Refilled with 'x' for each case, so a padding byte that PutText failed to clear would show.
    std::memset(slot, 'x', sizeof slot);
    platform::PutText(slot, sizeof slot, c.text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(slot), sizeof slot), c.stored) << c.text;
    EXPECT_EQ(platform::GetText(slot, sizeof slot), c.stored.substr(0, c.stored.find('\0')));
  }
}

TEST(LittleEndian, ValuesAtOffsets) {
  uint8_t record[16] = {};
  // Offsets 1 and 5 are odd on purpose: the values need no alignment. As 32 bits, -2 is
  // 0xFFFFFFFE, so byte 1 holds 0xFE and byte 4 holds 0xFF.
  platform::PutLE<int32_t>(record + 1, -2);
  platform::PutLE<uint16_t>(record + 5, 0x1234);
  platform::PutLE<float>(record + 8, 1.5f);
  EXPECT_EQ(record[1], 0xFE);
  EXPECT_EQ(record[4], 0xFF);
  EXPECT_EQ(record[5], 0x34);
  EXPECT_EQ(platform::GetLE<int32_t>(record + 1), -2);
  EXPECT_EQ(platform::GetLE<uint16_t>(record + 5), 0x1234);
  EXPECT_EQ(platform::GetLE<float>(record + 8), 1.5f);
}

TEST(Files, ReadBlockAndAtomicWrite) {
  TempFolder folder;
  folder.Write("short.dat", "abc");
  // A file shorter than the requested size is padded with zeros and a longer one is cut. Asking
  // for 0 bytes of an existing file gives an empty block, which is distinct from the nullopt of a
  // file that cannot be read.
  const struct {
    std::string name;
    size_t size;
    std::optional<Bytes> expected;
  } cases[] = {
      {"short.dat", 5, Bytes{'a', 'b', 'c', 0, 0}},
      {"short.dat", 2, Bytes{'a', 'b'}},
      {"short.dat", 0, Bytes{}},
      {"missing.dat", 4, std::nullopt},
      {"", 4, std::nullopt},  // the folder itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ReadBlock(folder / c.name, c.size), c.expected) << c.name << c.size;
  }
  EXPECT_EQ(platform::ReadWholeFile(folder / "short.dat"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(platform::ReadWholeFile(folder / "missing.dat"), std::nullopt);
  // A bound on the size: the file up to it, nothing past it.
  EXPECT_EQ(platform::ReadWholeFile(folder / "short.dat", 3), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(platform::ReadWholeFile(folder / "short.dat", 2), std::nullopt);

  const std::string target = folder / "out.dat";
  ASSERT_TRUE(platform::WriteFileAtomic(target, Bytes(5000, 7)));
  ASSERT_TRUE(platform::WriteFileAtomic(target, "xy", 2));  // shorter: the rest is gone
  EXPECT_EQ(folder.Read("out.dat"), "xy");
  ASSERT_TRUE(platform::WriteFileAtomic(target, Bytes{}));
  EXPECT_EQ(platform::ReadWholeFile(target), Bytes{});
  // The two entries are short.dat and out.dat.
  EXPECT_EQ(folder.EntryCount(), 2u) << "a temporary file was left behind";
  // The parent folder does not exist, and the write does not create it.
  EXPECT_FALSE(platform::WriteFileAtomic(folder / "no/such/out.dat", "x", 1));
  EXPECT_FALSE(platform::WriteFileAtomic(folder.path(), "x", 1));  // a folder is in the way
}

}  // namespace
