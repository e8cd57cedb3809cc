// setting.dat and the branding files, on real files in a fresh folder per test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cipher/DesCrypt.h"
#include "records/BrandingRecord.h"
#include "records/SettingRecord.h"

namespace {

using records::BrandingRecord;
using records::BrandingSlot;
using records::SettingRecord;

// The test framework builds a new fixture object for each test, so no test sees files left by
// another.
class Folder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so it needs this writable string
    // and not a literal. The changed string is then the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "records-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw, so cleaning up cannot turn a passed
    // test into a failed one.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // An existing file is cut to nothing first. The stream is a temporary that closes at the end of
  // the statement, so the bytes are in the file before the next line of a test reads it.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, which is why the tests check the size
  // before they look at single bytes.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// Copies the value as it lies in memory, so the bytes are little-endian only on a little-endian
// host.
template <class T>
std::string LeBytes(T v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

TEST(SettingRecordLayout, DefaultBytes) {
  const auto bytes = SettingRecord::Defaults().ToBytes();
  // Returns as many bytes as the expected text has, so numbers and text can be compared in the
  // same way.
  auto at = [&](size_t offset, size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, n);
  };
  struct Case {
    size_t offset;
    std::string expected;
  };
  // The raw byte strings are given with their length, because a string built from a plain literal
  // would end at its first zero byte. Offsets left out, such as 28 and 120, are not checked by
  // this table.
  const Case cases[] = {
      {0, LeBytes(3.66f)},           {4, LeBytes(2.30f)},         {8, LeBytes(2.80f)},
      {12, LeBytes(1.36f)},          {16, LeBytes(1.90f)},        {20, LeBytes(0.0f)},
      {24, LeBytes<int32_t>(0)},     {32, LeBytes<int32_t>(1)},   {60, LeBytes<int32_t>(8)},
      {64, LeBytes<int32_t>(50)},    {68, LeBytes<int32_t>(1)},   {72, LeBytes<int32_t>(4)},
      {76, std::string("\x80\x80\xFF\x00", 4)},                   {80, LeBytes<int32_t>(1)},
      {84, LeBytes<int32_t>(1)},     {88, LeBytes<int32_t>(-10)}, {92, LeBytes<int32_t>(20)},
      {96, LeBytes<int32_t>(237)},   {100, LeBytes<int32_t>(330)}, {104, LeBytes<int32_t>(300)},
      {108, std::string("\x03\x00\x00\x00", 4)},                  {112, LeBytes<int32_t>(0)},
      {116, LeBytes<int32_t>(1283)}, {128, std::string("FinPic\0\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(at(c.offset, c.expected.size()), c.expected);
  }
  // Everything from the end of the folder text to the end of the record is zero.
  for (size_t i = 128 + 6; i < records::kSettingRecordSize; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(Folder, MissingSettingFileGivesDefaultsAndCreatesNothing) {
  const SettingRecord r = records::LoadSettings(dir_);
  EXPECT_EQ(r.ToBytes(), SettingRecord::Defaults().ToBytes());
  EXPECT_EQ(r.ExportFolderText(), "FinPic");
  // This is 1283, the number the layout test expects at offset 116.
  EXPECT_EQ(r.exportFormat, 80 * 16 + 3);
  EXPECT_EQ(r.clearAfterExport, 1);
  EXPECT_EQ(r.renumberOnExport, 0);
  EXPECT_FALSE(std::filesystem::exists(Path(records::kSettingFile)));
}

TEST_F(Folder, SettingsRoundTripKeepsEveryByteButTheRotation) {
  // A record of arbitrary bytes, with 0x0A and 0x0D among them and in the reserved fields.
  std::array<uint8_t, records::kSettingRecordSize> raw{};
  // The factor 37 is odd, so 256 steps in a row run through all 256 byte values. The first byte is
  // already 0x0A.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37 + 10);
  // Line ends and 0x1A are the bytes that a file opened in text mode can change or take for the
  // end, so they are also set at fixed places.
  raw[3] = 0x0A;
  raw[109] = 0x0A;
  raw[110] = 0x0D;
  raw[427] = 0x1A;
  SettingRecord r = SettingRecord::FromBytes(raw);
  r.rotation = SettingRecord::kRotateHalf;
  ASSERT_TRUE(records::SaveSettings(dir_, r));

  const std::string file = Read(records::kSettingFile);
  ASSERT_EQ(file.size(), records::kSettingRecordSize);
  // The rotation does reach the file. It is loading that sets it back, as the comparison below
  // shows.
  EXPECT_EQ(static_cast<uint8_t>(file[108]), SettingRecord::kRotateHalf);

  const SettingRecord back = records::LoadSettings(dir_);
  // Byte 108 is the only one allowed to differ, so a reserved byte that was cleared or normalised
  // on the way would fail here.
  auto expected = raw;
  expected[108] = SettingRecord::kRotationNone;
  EXPECT_EQ(back.ToBytes(), expected);

  // Saving again replaces the file whole.
  ASSERT_TRUE(records::SaveSettings(dir_, SettingRecord::Defaults()));
  EXPECT_EQ(records::LoadSettings(dir_).ToBytes(), SettingRecord::Defaults().ToBytes());
}

TEST_F(Folder, ShortOrLongSettingFile) {
  struct Case {
    const char* what;
    std::string content;
  };
  const std::string first12 = LeBytes(1.5f) + LeBytes(2.5f) + LeBytes(3.5f);
  // An empty file is not treated like a missing one: it gives a record of zeros, while a missing
  // file gives the defaults.
  const Case cases[] = {
      {"empty", ""},
      {"three floats", first12},
      {"longer than a record", std::string(records::kSettingRecordSize, '\x01') + "tail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(records::kSettingFile, c.content);
    const auto bytes = records::LoadSettings(dir_).ToBytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Offset 108 is decided first because loading sets it whatever the file holds. With three
      // floats in the file, offset 11 is still the last byte of 3.5f, while offset 12 is 0 and not
      // part of the default 1.36. Bytes past the record are ignored.
      const uint8_t want = i == 108 ? SettingRecord::kRotationNone
                           : i < c.content.size() ? static_cast<uint8_t>(c.content[i])
                                                  : 0;
      ASSERT_EQ(bytes[i], want) << "offset " << i;
    }
  }
}

TEST(SettingRecordCheck, ValuesNoRoadCanUseAreNamedWithTheirValue) {
  struct Case {
    const char* what;
    void (*change)(SettingRecord&);
    const char* problem;  // the start of the message, or "" for a usable record
  };
  // Each case starts from the defaults and changes only what it names. The expected text ends in a
  // space so that the whole number has to match: "batch = 2 " does not accept "batch = 20".
  const Case cases[] = {
      {"defaults", [](SettingRecord&) {}, ""},
      {"box-ratio cut, offset below", [](SettingRecord& r) {
         r.headMode = 2;
         // A negative value is allowed for this offset, although a negative eyeRatio is refused
         // further down.
         r.boxTopRatio = -0.5f;
       }, ""},
      {"digital mode, size of one inch", [](SettingRecord& r) {
         r.digitalMode = 1;
         r.photoWidth = 295;
         r.photoHeight = 413;
         r.dpi = 600;
       }, ""},
      {"zero ratio", [](SettingRecord& r) { r.boxWidthRatio = 0; }, "boxWidthRatio = 0 "},
      {"NaN ratio", [](SettingRecord& r) { r.eyeRatio[1] = std::nanf(""); }, "eyeRatio[1] = nan "},
      {"huge ratio", [](SettingRecord& r) { r.boxHeightRatio = 1e30f; }, "boxHeightRatio = 1e+30 "},
      {"negative ratio", [](SettingRecord& r) { r.eyeRatio[0] = -3.66f; }, "eyeRatio[0] = -3.66 "},
      {"infinite offset", [](SettingRecord& r) { r.boxTopRatio = INFINITY; }, "boxTopRatio = inf "},
      {"zero width", [](SettingRecord& r) { r.photoWidth = 0; }, "photoWidth = 0 "},
      {"negative height", [](SettingRecord& r) { r.photoHeight = -330; }, "photoHeight = -330 "},
      {"check box of 2", [](SettingRecord& r) { r.batch = 2; }, "batch = 2 "},
      {"head mode", [](SettingRecord& r) { r.headMode = 7; }, "headMode = 7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingRecord r = SettingRecord::Defaults();
    c.change(r);
    const std::string problem = records::SettingsProblem(r);
    // A usable record must give exactly the empty text. For the others only the start is compared,
    // so the rest of the message can be reworded without touching this test.
    if (*c.problem == 0)
      EXPECT_EQ(problem, "");
    else
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
  }
  // Bytes that are no record are refused, whatever they hold.
  uint32_t state = 12345;
  for (int k = 0; k < 20; ++k) {
    std::array<uint8_t, records::kSettingRecordSize> raw{};
    for (uint8_t& b : raw) {
      state = state * 1103515245u + 12345u;
      // The top byte is taken because the low bits of such a generator repeat after a few steps.
      b = uint8_t(state >> 24);
    }
    EXPECT_NE(records::SettingsProblem(SettingRecord::FromBytes(raw)), "") << k;
  }
}

TEST(SettingRecordText, ExportFolderStaysInsideItsField) {
  SettingRecord r = SettingRecord::Defaults();
  std::memset(r.exportFolder, 'A', sizeof r.exportFolder);  // no NUL at all
  r.exportData = 0x42424242;
  EXPECT_EQ(r.ExportFolderText(), std::string(260, 'A'));
  // A folder text that is too long is cut to 259 characters and a NUL. The branding slots behave
  // differently and refuse such a text.
  r.SetExportFolder(std::string(300, 'B'));
  EXPECT_EQ(r.ExportFolderText(), std::string(259, 'B'));
  EXPECT_EQ(r.exportFolder[259], '\0');
  EXPECT_EQ(r.exportData, 0x42424242);
}

BrandingRecord Sample() {
  BrandingRecord r = BrandingRecord::Zeroed();
  // The bytes above 0x7F check that text passes through unchanged, without any conversion. The
  // space after \xD8 also ends the escape; a "c" directly behind it would be read as another hex
  // digit.
  EXPECT_TRUE(r.SetText(BrandingSlot::kCaption, "\xE1\xB0\xCD\xD8 caption"));
  EXPECT_TRUE(r.SetText(BrandingSlot::kProductTitle, "title"));
  EXPECT_TRUE(r.SetText(BrandingSlot::kMakerLine, "maker"));
  EXPECT_TRUE(r.SetText(BrandingSlot::kLinkCaption, "link"));
  EXPECT_TRUE(r.SetText(BrandingSlot::kLinkTarget, "http://example.invalid/"));
  return r;
}

TEST_F(Folder, BrandingFileRoundTrip) {
  const BrandingRecord r = Sample();
  for (const char* name : {records::kEntryBrandingFile, records::kPrintBrandingFile}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(records::WriteBrandingFile(Path(name), r));
    const std::string file = Read(name);
    ASSERT_EQ(file.size(), records::kBrandingRecordSize);
    EXPECT_EQ(file.find("title"), std::string::npos);  // enciphered, not plain

    // The file is the record enciphered by DesCrypt under the 12-byte key, nothing else.
    const auto plain = r.ToBytes();
    // Enciphering the record here by hand fixes the file's form. A round trip alone would still
    // pass if writing and reading both changed in the same way.
    std::array<uint8_t, records::kBrandingRecordSize> expected{};
    const std::string_view key = records::BrandingKey();
    // Checked before use because the next call passes a fixed key length of 12.
    ASSERT_EQ(key, "qorvemintzab");
    ASSERT_TRUE(cipher::DesCrypt(expected.data(), plain.data(), 400,
                                 reinterpret_cast<const uint8_t*>(key.data()), 12, false));
    EXPECT_EQ(file, std::string(expected.begin(), expected.end()));

    const auto back = records::LoadBranding(dir_, name);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ToBytes(), plain);
    EXPECT_EQ(back->Text(BrandingSlot::kCaption), "\xE1\xB0\xCD\xD8 caption");
    EXPECT_EQ(back->Text(BrandingSlot::kLinkTarget), "http://example.invalid/");
  }
}

TEST_F(Folder, BrandingFileMissingShortOrReadOnly) {
  EXPECT_FALSE(records::LoadBranding(dir_, records::kEntryBrandingFile).has_value());

  // A file of 100 bytes reads as those bytes followed by zeros, then deciphered.
  ASSERT_TRUE(records::WriteBrandingFile(Path("full.conf"), Sample()));
  const std::string full = Read("full.conf");
  // 100 bytes are twelve whole cipher blocks and half of the thirteenth, so the cut falls inside a
  // block.
  Write(records::kPrintBrandingFile, full.substr(0, 100));
  const auto shortRecord = records::LoadBranding(dir_, records::kPrintBrandingFile);
  ASSERT_TRUE(shortRecord.has_value());
  std::array<uint8_t, 400> padded{};
  std::memcpy(padded.data(), full.data(), 100);
  // The zeros are added before deciphering, so the missing part comes out as deciphered zeros and
  // not as empty text.
  EXPECT_EQ(shortRecord->ToBytes(), records::DecipherBranding(padded).ToBytes());
  // The caption is short enough to lie wholly within the blocks that were kept.
  EXPECT_EQ(shortRecord->Text(BrandingSlot::kCaption), "\xE1\xB0\xCD\xD8 caption");

  // Reading needs no write access.
  std::filesystem::permissions(Path(records::kPrintBrandingFile),
                               std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  EXPECT_TRUE(records::LoadBranding(dir_, records::kPrintBrandingFile).has_value());
}

TEST(BrandingRecordSlots, TextEndsAtNulOrSlotEnd) {
  BrandingRecord r = BrandingRecord::Zeroed();
  std::memset(&r, 'x', sizeof r);  // no NUL anywhere
  EXPECT_EQ(r.Text(BrandingSlot::kCaption), std::string(100, 'x'));
  EXPECT_EQ(r.Text(BrandingSlot::kLinkCaption), std::string(50, 'x'));
  EXPECT_EQ(r.Text(BrandingSlot::kLinkTarget), std::string(50, 'x'));

  // A text must leave room for its NUL; a refused text changes nothing.
  EXPECT_FALSE(r.SetText(BrandingSlot::kLinkCaption, std::string(50, 'y')));
  EXPECT_EQ(r.Text(BrandingSlot::kLinkCaption), std::string(50, 'x'));
  EXPECT_TRUE(r.SetText(BrandingSlot::kLinkCaption, std::string(49, 'y')));
  EXPECT_EQ(r.Text(BrandingSlot::kLinkCaption), std::string(49, 'y'));
  // The other slots still hold their fill, so neither the text nor its NUL went past the slot's
  // end.
  EXPECT_EQ(r.Text(BrandingSlot::kMakerLine), std::string(100, 'x'));
  EXPECT_EQ(r.Text(BrandingSlot::kLinkTarget), std::string(50, 'x'));
}

}  // namespace
