/*
 * Runs DecodePdf417 against a fake reader copied into a fresh program folder as cvx.dll, where the
 * picture's file name picks the outcome. The folder is set and filled before the object is built,
 * because the constructor does the loading.
 */
#include "readers/DecodePdf417.h"

#include <gtest/gtest.h>

#include "program_folder.h"
#include "platform/paths.h"

namespace {

TEST(DecodePdf417, ReturnsTheReadersTextAndLength) {
  fixtures::ProgramFolder folder;
  platform::SetProgramFolder(folder.Path());
  folder.AddLibraryAs("fake_cvx.dll", "cvx.dll");
  DecodePdf417 reader;
  ASSERT_TRUE(reader.Bound());
  std::string text = "stale";
  // "PDF-" is 4 characters and "code.jpg" 8, so 12; the picture itself need not exist.
  EXPECT_EQ(reader.Decode("/any/where/code.jpg", text), 12);
  EXPECT_EQ(text, "PDF-code.jpg");

  EXPECT_EQ(reader.Decode("/any/where/empty.jpg", text), 0);
  EXPECT_EQ(text, "");
}

TEST(DecodePdf417, AFullBufferIsCutBeforeItsLastByte) {
  fixtures::ProgramFolder folder;
  platform::SetProgramFolder(folder.Path());
  folder.AddLibraryAs("fake_cvx.dll", "cvx.dll");
  DecodePdf417 reader;
  std::string text;
  // The count is the full buffer size while the text is one shorter, its last byte being kept for
  // the terminator.
  EXPECT_EQ(reader.Decode("/x/full.jpg", text), DecodePdf417::kBufferSize);
  EXPECT_EQ(text, std::string(DecodePdf417::kBufferSize - 1, 'A'));
}

TEST(DecodePdf417, AReaderThatFailsCountsAsNothingRead) {
  fixtures::ProgramFolder folder;
  platform::SetProgramFolder(folder.Path());
  folder.AddLibraryAs("fake_cvx.dll", "cvx.dll");
  DecodePdf417 reader;
  std::string text = "stale";
  EXPECT_EQ(reader.Decode("/x/throw.jpg", text), 0);
  EXPECT_EQ(text, "");
}

TEST(DecodePdf417, MissingLibraryReadsNothing) {
  fixtures::ProgramFolder folder;
  platform::SetProgramFolder(folder.Path());
  DecodePdf417 reader;
  EXPECT_FALSE(reader.Bound());
  std::string text = "stale";
  EXPECT_EQ(reader.Decode("/x/code.jpg", text), 0);
  EXPECT_EQ(text, "");
}

}  // namespace
