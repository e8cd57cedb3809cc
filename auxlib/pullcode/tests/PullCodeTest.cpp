// The code pull, called as photoentry calls it: PullCode.dll loaded by name, entries bound by
// name, on UTF-16LE files written here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/module.h"

namespace {

using PullCodeFromFileFn = unsigned char (*)(const char*, const char*, char**, int*);
using PullCodeFreeFn = void (*)(char*);

// These four high bytes are the GBK form of U+7F16 U+53F7, the characters that the cases below
// spell in UTF-16. With the colon, five bytes here become three units in the search. The colon is
// not a hex digit, so it also ends the last escape.
const char kMarkerGbk[] = "\xB1\xE0\xBA\xC5:";  // the printed label before the code

// Each test gets its own fixture object, so the library is loaded and a new temporary folder made
// per test. The entries are called through plain function pointers, without linking to the
// library.
class PullCodeTest : public ::testing::Test {
 protected:
  // Each step needs the one before it, and a fatal assertion here keeps the test body from
  // running, so tests can call both entries without checking them.
  void SetUp() override {
    const char* libDir = std::getenv("SUITE_LIB_DIR");
    ASSERT_NE(libDir, nullptr);
    module_.reset(platform::LoadModule(libDir, "PullCode.dll"));
    ASSERT_NE(module_, nullptr);
    pull_ = platform::GetProcAs<PullCodeFromFileFn>(module_.get(), "PullCodeFromFile");
    free_ = platform::GetProcAs<PullCodeFreeFn>(module_.get(), "PullCodeFree");
    ASSERT_NE(pull_, nullptr);
    ASSERT_NE(free_, nullptr);
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pullcode-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A second call in the same test replaces the file of the first. The temporary stream is closed
  // at the end of its statement, so the content is complete on disk before the path is returned.
  std::string WriteBytes(const std::string& bytes) {
    const std::string path = (folder_ / "OcrResult.txt").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  // The file as the OCR engine writes it: FF FE, then the text in UTF-16LE.
  std::string WriteText(const std::u16string& text, bool byteOrderMark = true) {
    return WriteBytes((byteOrderMark ? std::string("\xFF\xFE") : std::string()) +
                      platform::Utf16ToLeBytes(text));
  }

  // pull_ and free_ point into this module and may be called only while it stays loaded.
  platform::ModulePtr module_;
  PullCodeFromFileFn pull_ = nullptr;
  PullCodeFreeFn free_ = nullptr;
  std::filesystem::path folder_;
};

// The last two fields are the expected return value and code; the expected length is taken from
// the size of code.
struct PullCase {
  const char* what;
  std::u16string text;
  bool byteOrderMark;
  const char* marker;
  unsigned char found;
  std::string code;
};

TEST_F(PullCodeTest, CodesBehindTheMarker) {
  const PullCase cases[] = {
      {"punctuation and spaces skipped up to the line end", u"\u59D3\u540D\r\n\u7F16\u53F7:A-12 34\r\nX9",
       true, kMarkerGbk, 1, "A1234"},
      {"a vertical ruling ends the code", u"\u7F16\u53F7:12\u250334\r\n", true, kMarkerGbk, 1, "12"},
      {"bytes of a non-ASCII character in the letter ranges count", u"\u7F16\u53F7:1\u4E2D2\r\n",
       true, kMarkerGbk, 1, "1N2"},
      {"the first occurrence wins", u"\u7F16\u53F7:111\r\n\u7F16\u53F7:222\r\n", true, kMarkerGbk,
       1, "111"},
      {"a last line without CR LF keeps all its characters", u"x\r\n\u7F16\u53F7:AB12", true,
       kMarkerGbk, 1, "AB12"},
      {"a marker at the very end gives an empty code", u"abc\u7F16\u53F7:", true, kMarkerGbk, 1, ""},
      {"a file without byte-order mark reads alike", u"\u7F16\u53F7:Z7\r\n", false, kMarkerGbk, 1,
       "Z7"},
      {"a lone CR does not end the line", u"\u7F16\u53F7:1\r2\n3\r\n", true, kMarkerGbk, 1, "123"},
      {"no marker", u"\u59D3\u540D:1234\r\n", true, kMarkerGbk, 0, ""},
      {"an empty marker never matches", u"1234\r\n", true, "", 0, ""},
      {"a null marker counts as empty", u"1234\r\n", true, nullptr, 0, ""},
      {"a file shorter than the marker", u"\u7F16", true, kMarkerGbk, 0, ""},
      // Units 4100 4200 3100 are the bytes 00 41 00 42 00 31: "AB" only at an odd offset.
      {"no match across character boundaries", u"\u4100\u4200\u3100\r\n", true, "AB", 0, ""},
  };
  for (const PullCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteText(c.text, c.byteOrderMark);
    // Neither start value can be a correct result, so a call that left code or length unset would
    // show up, also in the cases where no marker is found.
    char* code = reinterpret_cast<char*>(0x1);
    int length = -1;
    EXPECT_EQ(pull_(path.c_str(), c.marker, &code, &length), c.found);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(length, static_cast<int>(c.code.size()));
    // Reading up to the NUL, together with the length check above, shows that the terminator sits
    // directly behind the last code byte.
    EXPECT_EQ(std::string(code), c.code);
    free_(code);
  }
}

TEST_F(PullCodeTest, MissingOrOddFiles) {
  char* code = nullptr;
  int length = -1;
  const std::string missing = (folder_ / "none.txt").string();
  EXPECT_EQ(pull_(missing.c_str(), kMarkerGbk, &code, &length), 0);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code[0], '\0');
  EXPECT_EQ(length, 0);
  delete[] code;  // callers that release with delete[] keep working

  // An odd trailing byte is no unit; everything before it is read.
  const std::string odd = WriteBytes("\xFF\xFE" + platform::Utf16ToLeBytes(u"\u7F16\u53F7:Q5") + "7");
  // The extra byte is itself a digit, so counting it would give "Q57". The file has 13 bytes: 12
  // make six units, with the marker at unit 1 and collecting from unit 4.
  EXPECT_EQ(pull_(odd.c_str(), kMarkerGbk, &code, &length), 1);
  EXPECT_EQ(std::string(code), "Q5");
  free_(code);

  // Unlike the missing file, this one can be opened; it gives no units, so the search fails
  // instead of the read. Length still holds 2 from the call before, so the 0 must come from this
  // call.
  const std::string empty = WriteBytes("");
  EXPECT_EQ(pull_(empty.c_str(), kMarkerGbk, &code, &length), 0);
  EXPECT_EQ(length, 0);
  free_(code);
}

}  // namespace
