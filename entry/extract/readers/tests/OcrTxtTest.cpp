/*
 * Drives COcrTxt through a fake engine that takes its text from fake_ocr_text.txt, covering a
 * found code, an absent marker, engine errors and missing libraries.
 */
#include "readers/OcrTxt.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "program_folder.h"
#include "platform/paths.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class OcrTxtTest : public ::testing::Test {
 protected:
  // The libraries must be in place before a COcrTxt is constructed, so each test creates its own
  // in the body instead of the fixture holding one.
  void SetUp() override {
    platform::SetProgramFolder(folder_.Path());
    folder_.AddLibraryAs("fake_kxsdk70area.dll", "kxsdk70area.dll");
    folder_.AddLibraryAs("PullCode.dll", "PullCode.dll");
    WriteText(folder_.Path() + "/code.jpg", "picture");
    WriteText(folder_.Path() + "/code.xyz", "picture");
  }
  fixtures::ProgramFolder folder_;
};

TEST_F(OcrTxtTest, ReadsTheCodeAfterTheMarker) {
  WriteText(folder_.Path() + "/fake_ocr_text.txt", "姓名 张三\r\n编号:AB1234\r\n");
  COcrTxt ocr;
  ASSERT_TRUE(ocr.Bound());
  char* code = nullptr;
  int length = -1;
  // The marker is handed over in GBK, whereas the fake engine's text file is UTF-8.
  const std::string marker = platform::Utf8ToGbkLossy("编号:");
  EXPECT_EQ(ocr.Recognize(folder_.Path() + "/code.jpg", marker, &code, &length), 0);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code, "AB1234");
  // The code ends before the line break, and the length leaves out the terminator.
  EXPECT_EQ(length, 6);
  ocr.FreeCode(code);
}

TEST_F(OcrTxtTest, NoMarkerGivesAnEmptyCode) {
  WriteText(folder_.Path() + "/fake_ocr_text.txt", "nothing here\r\n");
  COcrTxt ocr;
  char* code = nullptr;
  int length = -1;
  // An absent marker is not an error: the result is 0 with an allocated empty string, which still
  // has to be freed.
  EXPECT_EQ(ocr.Recognize(folder_.Path() + "/code.jpg", "No.", &code, &length), 0);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code, "");
  EXPECT_EQ(length, 0);
  ocr.FreeCode(code);
}

TEST_F(OcrTxtTest, EngineFailuresPassThroughAndReadNothing) {
  // No fake_ocr_text.txt is written in this test, which is what makes code.jpg give 6; code.xyz is
  // refused with 2 before the text is looked for.
  COcrTxt ocr;
  char* code = nullptr;
  int length = -1;
  // An extension the engine does not read.
  EXPECT_EQ(ocr.Recognize(folder_.Path() + "/code.xyz", "No.", &code, &length), 2);
  // No text recognised.
  EXPECT_EQ(ocr.Recognize(folder_.Path() + "/code.jpg", "No.", &code, &length), 6);
  // The starting values survive both failures, since the code is pulled only after a recognition
  // that returned 0.
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(length, -1);
  EXPECT_FALSE(platform::FileExists(folder_.Path() + "/OcrResult.txt"));
}

TEST(OcrTxtUnbound, MissingLibrariesGiveOne) {
  fixtures::ProgramFolder empty;
  platform::SetProgramFolder(empty.Path());
  COcrTxt ocr;
  EXPECT_FALSE(ocr.Bound());
  char* code = nullptr;
  int length = -1;
  EXPECT_EQ(ocr.Recognize(empty.Path() + "/code.jpg", "No.", &code, &length), 1);
  EXPECT_EQ(code, nullptr);

  // The engine alone is not enough: without the code puller the object stays unbound and Recognize
  // returns 1 before starting the engine.
  fixtures::ProgramFolder onlyEngine;

  platform::SetProgramFolder(onlyEngine.Path());
  onlyEngine.AddLibraryAs("fake_kxsdk70area.dll", "kxsdk70area.dll");
  COcrTxt half;
  EXPECT_FALSE(half.Bound());
  EXPECT_EQ(half.Recognize(onlyEngine.Path() + "/code.jpg", "No.", &code, &length), 1);
}

}  // namespace
