// The exports of vq_zdv.dll: loading the data once (and again after a failure), the result
// codes of the recognition entries and what they do to the caller's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "zdv/CharRecogniser.h"
#include "zdv/zdv.h"

namespace {

using zdv_test::TempFolder;

// Records the paths the library asks for; the files must exist for a load to succeed.
class RecordingRecogniser : public zdv::CharRecogniser {
 public:
  // Paths accumulate over successive loads, so a test has to clear the list or compare its size
  // before and after a call.
  std::vector<std::string> paths;
  int LoadDictionary(const std::string& path) override {
    paths.push_back(path);
    // The path is recorded before the check, so a failed load leaves its trace too. Only existence
    // counts, which lets empty files serve as data.
    return std::filesystem::exists(path) ? 0 : -36;
  }
  int LoadPairLists(const std::string& a, const std::string& b) override {
    paths.push_back(a);
    paths.push_back(b);
    return std::filesystem::exists(a) && std::filesystem::exists(b) ? 0 : -37;
  }
  std::vector<zdv::LineChar> RecogniseLine(const zdv::LineImage&, int, int, int, int,
                                           zdv::RecogniserContext&) override {
    return {};
  }
  int RecogniseFieldBox(const zdv::PageView&, const zdv::PageBox&, std::vector<zdv::PageChar>&,
                        zdv::RecogniserContext&) override {
    return -1;
  }
};

class ZdvExports : public ::testing::Test {
 protected:
  // The exports take no handle and share one loaded state. Without the reset, data loaded by one
  // test would make the next test's initialise call answer ZDV_OK without asking its recogniser
  // for anything.
  void SetUp() override {
    zdv::ResetZdvLibrary();
    recogniser = std::make_shared<RecordingRecogniser>();
    zdv::InstallCharRecogniser(recogniser);
  }
  void TearDown() override { zdv::ResetZdvLibrary(); }
  // Shared with the library, so the test can still read the recorded paths after handing the
  // recogniser over.
  std::shared_ptr<RecordingRecogniser> recogniser;
  TempFolder folder;
};

// Fills the record with a non-zero pattern, so a record that was zeroed can be told from one that
// was never written.
zdv_card_result Filled() {
  zdv_card_result r;
  std::memset(&r, 0x5A, sizeof r);
  return r;
}
// Compares raw bytes, padding included, so it holds only if the whole record was cleared and not
// just some fields.
bool AllZero(const zdv_card_result& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i)
    if (p[i] != 0) return false;
  return true;
}
bool Untouched(const zdv_card_result& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i)
    if (p[i] != 0x5A) return false;
  return true;
}

TEST_F(ZdvExports, MissingDataFailsAndALaterCallLoadsIt) {
  EXPECT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), ZDV_NO_DICTIONARY);
  // An empty dictionary file satisfies the recogniser, which moves the failure on to the pair
  // lists.
  zdv_test::WriteBytes(folder.File("zdvdic.dat"), {});
  EXPECT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), ZDV_NO_PAIR_LISTS);
  zdv_test::WriteDataFiles(folder.Path());
  EXPECT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), ZDV_OK);
  const size_t asked = recogniser->paths.size();
  // Once loaded, any later call answers 0 at once and loads nothing.
  EXPECT_EQ(zdv_initialize_cap("/no/such/folder", nullptr), ZDV_OK);
  EXPECT_EQ(recogniser->paths.size(), asked);
}

TEST_F(ZdvExports, OneTrailingSeparatorIsRemoved) {
  struct Case {
    std::string suffix;
    std::string dictionary;
  };
  const std::string base = folder.Path();
  // With "//" one separator goes and the other stays, and joining the file name adds one more,
  // hence the double slash in the expected path.
  for (const Case& c : std::vector<Case>{{"", base + "/zdvdic.dat"},
                                         {"/", base + "/zdvdic.dat"},
                                         {"\\", base + "/zdvdic.dat"},
                                         {"//", base + "//zdvdic.dat"}}) {
    recogniser->paths.clear();
    // The folder holds no data, so each call fails and the next one asks again. After a successful
    // load the remaining cases would record no path.
    zdv_initialize_cap((base + c.suffix).c_str(), nullptr);
    ASSERT_FALSE(recogniser->paths.empty());
    EXPECT_EQ(recogniser->paths.front(), c.dictionary) << "suffix " << c.suffix;
  }
}

TEST_F(ZdvExports, AFolderTextTooLongForItsBufferIsRefused) {
  const std::string longFolder(300, 'a');
  EXPECT_EQ(zdv_initialize_cap(longFolder.c_str(), nullptr), ZDV_NO_DICTIONARY);
  // No path was recorded, so the refusal comes before the recogniser is asked and not from a
  // missing file.
  EXPECT_TRUE(recogniser->paths.empty());
  EXPECT_EQ(zdv_initialize_cap(nullptr, nullptr), ZDV_NO_DICTIONARY);
}

TEST_F(ZdvExports, RecognitionWithoutDataAnswersTheLoadingFailure) {
  std::vector<uint8_t> grey(8 * 8, 255);
  zdv_card_result r = Filled();
  EXPECT_EQ(zdv_recognise_image_buff_cap(grey.data(), 8, 8, 2, 2, nullptr, nullptr, &r),
            ZDV_NO_DICTIONARY);
  EXPECT_TRUE(AllZero(r));
  zdv_test::WriteBytes(folder.File("zdvdic.dat"), {});
  EXPECT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), ZDV_NO_PAIR_LISTS);
  // The answer follows the latest load attempt: with the dictionary present and the pair lists
  // absent, it changes from ZDV_NO_DICTIONARY to ZDV_NO_PAIR_LISTS.
  EXPECT_EQ(zdv_recognise_image_buff_cap(grey.data(), 8, 8, 2, 1, nullptr, nullptr, &r),
            ZDV_NO_PAIR_LISTS);
}

TEST_F(ZdvExports, ArgumentCodesAndTheRecordTheyLeave) {
  zdv_test::WriteDataFiles(folder.Path());
  ASSERT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), 0);
  std::vector<uint8_t> grey(8 * 8, 255);
  const std::string missing = folder.File("missing.bmp");

  zdv_card_result r = Filled();
  // The file does not exist either, so this code shows that the kind is checked before the file is
  // read. The buffer entry below answers the same code but clears the record.
  EXPECT_EQ(zdv_recognise_file_cap(missing.c_str(), 5, nullptr, nullptr, &r), ZDV_BAD_KIND);
  EXPECT_TRUE(Untouched(r));
  EXPECT_EQ(zdv_recognise_image_buff_cap(grey.data(), 8, 8, 2, 5, nullptr, nullptr, &r),
            ZDV_BAD_KIND);
  EXPECT_TRUE(AllZero(r));
  // Filled again because the previous call left zeros, which would let the next AllZero check pass
  // without any clearing.
  r = Filled();
  EXPECT_EQ(zdv_recognise_image_buff_cap(grey.data(), 8, 8, 3, 2, nullptr, nullptr, &r),
            ZDV_BAD_IMAGE_TYPE);
  EXPECT_TRUE(AllZero(r));

  // Unreadable files: kind 1 zeroes the record first, kind 2 keeps it.
  r = Filled();
  EXPECT_EQ(zdv_recognise_file_cap(missing.c_str(), 1, nullptr, nullptr, &r),
            ZDV_FILE_UNREADABLE_KIND1);
  EXPECT_TRUE(AllZero(r));
  r = Filled();
  EXPECT_EQ(zdv_recognise_file_cap(missing.c_str(), 2, nullptr, nullptr, &r),
            ZDV_FILE_UNREADABLE_KIND2);
  EXPECT_TRUE(Untouched(r));

  // A 1-bit picture: kind 2 answers the depth code and keeps the record.
  std::vector<uint8_t> bmp(62 + 4 * 4, 0);
  // The 62 bytes before the pixels are 14 of file header, 40 of info header and 8 for a two-entry
  // palette. Each 4-pixel row is padded to 4 bytes.
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 62;
  bmp[14] = 40;
  bmp[18] = 4;
  bmp[22] = 4;
  bmp[26] = 1;
  bmp[28] = 1;
  const std::string oneBit = folder.File("one.bmp");
  zdv_test::WriteBytes(oneBit, bmp);
  r = Filled();
  EXPECT_EQ(zdv_recognise_file_cap(oneBit.c_str(), 2, nullptr, nullptr, &r), ZDV_BAD_DEPTH_KIND2);
  EXPECT_TRUE(Untouched(r));
  // Kind 1 has no separate answer for the depth here: the same readable file gets the code of an
  // unreadable one.
  EXPECT_EQ(zdv_recognise_file_cap(oneBit.c_str(), 1, nullptr, nullptr, &r),
            ZDV_FILE_UNREADABLE_KIND1);
}

TEST_F(ZdvExports, ImpossibleBufferSizesCountAsNoMemory) {
  // Only 16 bytes exist, so the sizes must be refused before any pixel is read. 100000 * 100000 is
  // 10,000,000,000, more than 32 bits can hold.
  std::vector<uint8_t> grey(16, 255);
  zdv_card_result r = Filled();
  EXPECT_EQ(zdv_recognise_image_buff_cap(grey.data(), 100000, 100000, 2, 2, nullptr, nullptr, &r),
            ZDV_NO_MEMORY);
  EXPECT_TRUE(AllZero(r));
  EXPECT_EQ(zdv_recognise_image_buff_cap(grey.data(), -4, 4, 2, 2, nullptr, nullptr, &r),
            ZDV_NO_MEMORY);
}

}  // namespace
