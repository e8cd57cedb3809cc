// The recognition wrapper: document types to recognisers, the recognisers' slots into IDResult
// and IDInfo, the head rectangle, and recognisers that do not start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Recognition.h"
#include "ResultCodes.h"
#include "SdkState.h"
#include "TestFolder.h"
#include "platform/codepage.h"

namespace scanlink_test {
namespace {

using scanlink::SdkState;

// The SDK opened for files and buffers with the tagged recognisers beside it.
class Recognition : public ::testing::Test {
 protected:
  // Opening loads the libraries from the folder it is given, so they have to lie there before
  // InitOcr runs. The assertion is fatal, so a failed opening keeps the test body from running.
  void SetUp() override {
    folder_.Copy(TAGGED_MISC);
    folder_.Copy(VQ_DIB_LIB);
    folder_.Copy(TAGGED_ZDV);
    folder_.Copy(IMAGE_PROCESS_STAND_IN);
    ASSERT_EQ(scanlink::InitOcr(sdk_, folder_.Path().string()), 0);
  }
  // Reads by raw byte offset up to the first zero byte, so the offsets in the tables pin the
  // binary layout of IDResult, and a field without a terminator would run on into the bytes after
  // it.
  std::string Text(const IDResult& r, int offset) const {
    return std::string(reinterpret_cast<const char*>(&r) + offset);
  }
  TestFolder folder_;
  SdkState sdk_;
  std::vector<uint8_t> image_ = std::vector<uint8_t>(100 * 100, 128);
};

// Each row gives a document type, a byte offset and the UTF-8 text expected there. Type 3 joins
// two slots directly at offset 0 ("s0s2"), while type 4 joins two with a space at offset 920 ("s1
// s0") and leaves offset 0 empty.
TEST_F(Recognition, SlotsGoToTheirFieldsByDocumentType) {
  struct Field {
    int docType, offset;
    const char* text;
  } fields[] = {
      {1, 0, "c1"},     {1, 240, "c2"},    {1, 260, "c3"},    {1, 310, "c4"},   {1, 330, "c5"},
      {1, 380, "c6"},   {1, 430, "c7"},    {2, 630, "c8"},    {2, 670, "c9"},   {2, 920, ""},
      {3, 0, "s0s2"},   {3, 40, "s0"},     {3, 140, "s2"},    {3, 240, "男"},   {3, 260, "s5"},
      {3, 330, "s6"},   {3, 670, "s7"},    {3, 920, "s3"},    {3, 960, "s14"},   {3, 1966, ""},     {4, 250, "s2"},
      {4, 260, "M"},    {4, 720, "s0"},    {4, 820, "s1"},    {4, 920, "s1 s0"}, {4, 1160, "s7"},
      {4, 1260, "s9"},  {4, 2718, "s5"},   {4, 0, ""},        {5, 920, "s1 s0"}, {6, 0, "s0"},
      {6, 240, "s2"},   {6, 260, "s3"},    {6, 430, "M"},     {6, 630, "s5"},   {6, 920, "s1"},
      {6, 1160, "s9"},  {6, 2518, "s6"},   {6, 1310, "s11"},     {7, 0, "s1"},     {7, 240, "s3"},
      {7, 260, "M"},    {7, 330, "s6"},    {7, 380, "s7"},    {7, 920, "s2"},   {7, 1160, "s0"},
      {7, 2478, "s5"},
  };
  for (const Field& f : fields) {
    for (bool fromFile : {false, true}) {
      // A fresh record full of 'x' for each call means that an expected empty text passes only if
      // the call wrote a zero byte there, and that nothing carries over from the buffer run to the
      // file run.
      IDResult r;
      std::memset(&r, 'x', sizeof r);
      const int code = fromFile ? scanlink::IdentifyCardFile(sdk_, "card.bmp", f.docType, "", &r)
                                : scanlink::IdentifyCardBuffer(sdk_, image_.data(), 100, 100, 2,
                                                               f.docType, &r);
      ASSERT_EQ(code, 0);
      // The record holds GBK; text that does not convert becomes "?", which matches no row.
      EXPECT_EQ(platform::GbkToUtf8(Text(r, f.offset)).value_or("?"), f.text)
          << "type " << f.docType << " offset " << f.offset << (fromFile ? " (file)" : "");
    }
  }
}

// Type 9 is accepted although it has no fields: code 0, a record of zeros and still a head
// rectangle. Types 0 and 12 are refused with 3.
TEST_F(Recognition, TypesWithoutFieldsAndRefusedKinds) {
  IDResult r;
  std::memset(&r, 'x', sizeof r);
  ASSERT_EQ(scanlink::IdentifyCardBuffer(sdk_, image_.data(), 100, 100, 2, 9, &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r),
            std::vector<uint8_t>(sizeof r, 0));
  EXPECT_EQ(sdk_.pOCR->head.left, 5);
  EXPECT_EQ(sdk_.pOCR->head.width, 40);
  EXPECT_EQ(sdk_.pOCR->head.height, 70);
  // The file call has to come first in each round: it must leave the 'x' bytes alone, and the
  // buffer call after it clears them.
  for (int docType : {0, 12}) {
    std::memset(&r, 'x', sizeof r);
    EXPECT_EQ(scanlink::IdentifyCardFile(sdk_, "card.bmp", docType, "", &r), 3);
    EXPECT_EQ(r.name[0], 'x') << "a failed file recognition leaves the record";
    EXPECT_EQ(scanlink::IdentifyCardBuffer(sdk_, image_.data(), 100, 100, 2, docType, &r), 3);
    EXPECT_EQ(r.name[0], 0) << "a failed recognition from memory clears the record";
  }
  EXPECT_EQ(sdk_.pOCR->head.left, 5) << "failures keep the last head rectangle";
  EXPECT_EQ(scanlink::IdentifyCardFile(sdk_, "card.bmp", 2, "", nullptr), scanlink::kRecognisersFailed);
}

// Recognition fills an IDResult, then FillIdInfo picks texts from it by mapping. For type 4, kF
// gives the name "s1 s0", the text found at offset 920 in the field table above, since that type
// leaves offset 0 empty.
TEST_F(Recognition, IdInfoMappings) {
  struct Case {
    int docType;
    scanlink::InfoMapping mapping;
    const char *name, *sex, *number, *address, *authority;
  } cases[] = {{2, scanlink::InfoMapping::kI, "c1", "c2", "c8", "c7", "c9"},
               {3, scanlink::InfoMapping::kP, "s0s2", "男", "s13", "", ""},
               {4, scanlink::InfoMapping::kF, "s1 s0", "s2", "s7", "", ""},
               {6, scanlink::InfoMapping::kT, "s0", "s2", "s9", "M", "s11"}};
  for (const Case& c : cases) {
    IDResult r{};
    ASSERT_EQ(scanlink::IdentifyCardBuffer(sdk_, image_.data(), 100, 100, 2, c.docType, &r), 0);
    IDInfo info;
    std::memset(&info, 'x', sizeof info);
    scanlink::FillIdInfo(r, c.mapping, scanlink::Gbk("二代身份证"), info);
    auto utf8 = [](const char* gbk) { return platform::GbkToUtf8(gbk).value_or("?"); };
    EXPECT_EQ(utf8(info.typeName), "二代身份证");
    EXPECT_EQ(utf8(info.name), c.name) << c.docType;
    EXPECT_EQ(utf8(info.sex), c.sex) << c.docType;
    EXPECT_EQ(utf8(info.number), c.number) << c.docType;
    EXPECT_EQ(utf8(info.address), c.address) << c.docType;
    EXPECT_EQ(utf8(info.issuingAuthority), c.authority) << c.docType;
  }
}

TEST_F(Recognition, LongTextsAreCutToTheirFieldWidth) {
  char field[40];
  // 45 characters into 40 bytes leave 39 and the terminator.
  scanlink::PutField(field, sizeof field, std::string(45, 'a'));
  EXPECT_EQ(std::string(field), std::string(39, 'a'));
}

TEST_F(Recognition, RecogniserThatDoesNotStartIsReportedAsSuch) {
  // With this value the recogniser does not start. InitOcrA still returns 1, so the failure first
  // shows in the recognition calls, whereas InitOcrB reports it itself.
  ScopedEnv failing("SCANLINK_TEST_ZDV_INIT", "-36");
  EXPECT_EQ(scanlink::InitOcrA(sdk_, folder_.Path().string()), 1);
  IDResult r;
  std::memset(&r, 'x', sizeof r);
  EXPECT_EQ(scanlink::IdentifyCardFile(sdk_, "card.bmp", 2, "", &r), scanlink::kRecognisersFailed);
  EXPECT_EQ(r.name[0], 'x');
  EXPECT_EQ(scanlink::IdentifyCardBuffer(sdk_, image_.data(), 100, 100, 2, 2, &r), scanlink::kRecognisersFailed);
  EXPECT_EQ(r.name[0], 0);
  EXPECT_EQ(scanlink::InitOcrB(sdk_, folder_.Path().c_str(), ""), scanlink::kRecognisersFailed);
  EXPECT_EQ(sdk_.pOCR->enginesStarted, 0);
  // Once the recogniser starts, recognition works again without reopening.
  ScopedEnv working("SCANLINK_TEST_ZDV_INIT", "0");
  // The recognition call itself tries the start again. At the end of the test, working puts back
  // "-36" and then failing restores the value from before, because locals are destroyed in reverse
  // order.
  EXPECT_EQ(scanlink::IdentifyCardFile(sdk_, "card.bmp", 2, "", &r), 0);
  EXPECT_EQ(std::string(r.name), "c1");
}

}  // namespace
}  // namespace scanlink_test
