// Rendered cards read through the library's file entry, with the character recogniser answering
// from the rendering's ground truth: the pipelines must find the side, the lines and the photo.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "GroundTruthRecogniser.h"
#include "TestSupport.h"
#include "testkit/IdCard.h"
#include "zdv/zdv.h"

namespace {

using testkit::CardSide;
using testkit::IdCardEffects;

// A label for the failure trace and the rendering effects. The first value is the turn in degrees,
// the second upsideDown; the third is 1 where a label says blurred, and the last two are set for
// the JPEG cases.
struct Effects {
  const char* what;
  IdCardEffects effects;
};

const Effects kFrontEffects[] = {
    {"clean", {}},
    {"turned 1.5 degrees, blurred", {1.5, false, 1, 0, 0}},
    {"turned -2 degrees, noisy JPEG", {-2.0, false, 0, 6, 80}},
    {"upside down", {0, true, 0, 0, 0}},
    {"upside down, turned 2.8 degrees, JPEG", {2.8, true, 1, 3, 85}},
};

// The back is read without a deskew: its title must stand level within about a degree.
const Effects kBackEffects[] = {
    {"clean", {}},
    {"turned 0.8 degrees, blurred", {0.8, false, 1, 0, 0}},
    {"turned -0.6 degrees, noisy JPEG", {-0.6, false, 0, 6, 80}},
    {"upside down", {0, true, 0, 0, 0}},
    {"upside down, turned 0.5 degrees, JPEG", {0.5, true, 1, 3, 85}},
};

// Runs a rendered card through the public file entry. Read does the whole sequence for one card,
// so a test can call it repeatedly with different renderings.
class CardRead : public ::testing::Test {
 protected:
  // The library's state is one static object per process. Without a reset on both sides, a
  // recogniser that answers for one test's card would still be installed in the next test.
  void SetUp() override { zdv::ResetZdvLibrary(); }
  void TearDown() override { zdv::ResetZdvLibrary(); }

  // Renders, writes and reads one card; answers the library's code.
  int Read(const testkit::IdCardImage& card, int kind, zdv_card_result& result,
           const std::string& name = "card.bmp") {
    // The installation comes before the initialisation because ZdvState::Install drops the loaded
    // mark. It is repeated for each card, as a recogniser knows the truth of one card only.
    zdv::InstallCharRecogniser(std::make_shared<zdv_test::GroundTruthRecogniser>(card));
    zdv_test::WriteDataFiles(folder.Path());
    EXPECT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), 0);
    const std::string path = folder.File(name);
    EXPECT_TRUE(testkit::SaveIdCard(card, path));
    // The fill byte is the letter Z, so a slot the library neither writes nor clears shows up as a
    // run of Z instead of passing for an empty string.
    std::memset(&result, 0x5A, sizeof result);
    return zdv_recognise_file_cap(path.c_str(), kind, folder.File("norm.bmp").c_str(),
                                  folder.File("head.bmp").c_str(), &result);
  }
  // Shared by the passes of a test's loop, so card.bmp, norm.bmp and head.bmp are written over by
  // each pass.
  zdv_test::TempFolder folder;
};

TEST_F(CardRead, SecondGenerationFrontGivesItsFieldsAndPhoto) {
  // The seed rises with each effect, so the five renderings show persons of seeds 11 to 15.
  uint32_t seed = 11;
  for (const Effects& e : kFrontEffects) {
    SCOPED_TRACE(e.what);
    const testkit::IdPerson person = testkit::MakePerson(seed, 2);
    const testkit::IdCardImage card = testkit::RenderIdCard(person, 2, CardSide::kFront, e.effects, seed);
    ++seed;
    zdv_card_result r;
    ASSERT_EQ(Read(card, 2, r), ZDV_OK);
    EXPECT_EQ(std::string(r.slot[1]), card.fields.at("name"));
    EXPECT_EQ(std::string(r.slot[2]), card.fields.at("sex"));
    EXPECT_EQ(std::string(r.slot[3]), card.fields.at("birth"));
    EXPECT_EQ(std::string(r.slot[4]), card.fields.at("nation"));
    EXPECT_EQ(std::string(r.slot[7]), card.fields.at("address"));
    EXPECT_EQ(std::string(r.slot[8]), card.fields.at("number"));
    // A front carries no authority, so slot 9 holds a single space; the issue and validity slots
    // stay empty, and slot 0 is not filled.
    EXPECT_STREQ(r.slot[9], " ");
    EXPECT_STREQ(r.slot[5], "");
    EXPECT_STREQ(r.slot[6], "");
    EXPECT_STREQ(r.slot[0], "");
    // The head rectangle lies in the printed photo area of the normalised image, which holds
    // the upright card around its centre.
    const auto norm = zdv_test::ReadBytes(folder.File("norm.bmp"));
    // A BMP file starts with a 14-byte file header and a 40-byte info header. Width stands at byte
    // 18 and height at 22, lowest byte first; two bytes are enough below 65536, for example 0xE8
    // and 0x03 give 1000.
    ASSERT_GE(norm.size(), 54u);
    const int normWidth = norm[18] | norm[19] << 8, normHeight = norm[22] | norm[23] << 8;
    // Half the size difference is the shift from card to normalised image: widths of 1200 and 1000
    // give 600 - 500 = 100 columns.
    const int dx = (normWidth >> 1) - (card.image.width() >> 1);
    const int dy = (normHeight >> 1) - (card.image.height() >> 1);
    const int margin = 4;
    EXPECT_GE(r.photoLeft, card.photoLeft + dx - margin);
    EXPECT_LE(r.photoRight, card.photoRight + dx + margin);
    EXPECT_GE(r.photoFirstRow, card.photoLow + dy - margin);
    EXPECT_LE(r.photoLastRow, card.photoHigh + dy + margin);
    // The four bounds above would also accept a tiny rectangle inside the photo, so a least size
    // is demanded as well.
    EXPECT_GT(r.photoRight - r.photoLeft, 250);
    EXPECT_GT(r.photoLastRow - r.photoFirstRow, 300);
    EXPECT_TRUE(std::filesystem::exists(folder.File("head.bmp")));
  }
}

TEST_F(CardRead, SecondGenerationBackGivesAuthorityAndValidity) {
  // Seeds run from 21 to 25; the even ones, 22 and 24, get the long-term validity. That covers the
  // blurred card and the upside-down one, while the other three have an end date.
  uint32_t seed = 21;
  for (const Effects& e : kBackEffects) {
    SCOPED_TRACE(e.what);
    testkit::IdPerson person = testkit::MakePerson(seed, 2);
    // The people's texts are UTF-8 (this file's literals are GBK).
    if (seed % 2 == 0) person.validTo = reinterpret_cast<const char*>(u8"长期");
    const testkit::IdCardImage card = testkit::RenderIdCard(person, 2, CardSide::kBack, e.effects, seed);
    ++seed;
    zdv_card_result r;
    ASSERT_EQ(Read(card, 2, r), ZDV_OK);
    EXPECT_EQ(std::string(r.slot[9]), card.fields.at("authority"));
    EXPECT_EQ(std::string(r.slot[5]), card.fields.at("validFrom"));
    EXPECT_EQ(std::string(r.slot[6]), card.fields.at("validTo"));
    // ReadCardBack writes slots 5, 6 and 9 only, so these are empty only if the result was cleared
    // before it ran.
    for (int s : {1, 2, 3, 4, 7, 8}) EXPECT_STREQ(r.slot[s], "") << "slot " << s;
  }
}

}  // namespace

namespace {

// Unlike a second-generation front, this card fills slots 5 and 6 too, with its issue date and
// validity.
TEST_F(CardRead, FirstGenerationCardGivesItsSlots) {
  struct Case {
    const char* what;
    uint32_t seed;
    IdCardEffects effects;
  };
  for (const Case& c : {Case{"clean", 41, {}}, Case{"turned 1 degree, blurred", 42, {1.0, false, 1, 0, 0}},
                        Case{"upside down", 43, {0, true, 0, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    const testkit::IdPerson person = testkit::MakePerson(c.seed, 1);
    const testkit::IdCardImage card = testkit::RenderIdCard(person, 1, CardSide::kFront, c.effects, c.seed);
    zdv_card_result r;
    ASSERT_EQ(Read(card, 1, r), ZDV_OK);
    EXPECT_EQ(std::string(r.slot[1]), card.fields.at("name"));
    EXPECT_EQ(std::string(r.slot[2]), card.fields.at("sex"));
    EXPECT_EQ(std::string(r.slot[3]), card.fields.at("birth"));
    EXPECT_EQ(std::string(r.slot[4]), card.fields.at("nation"));
    EXPECT_EQ(std::string(r.slot[5]), card.fields.at("issue"));
    EXPECT_EQ(std::string(r.slot[6]), card.fields.at("validity"));
    EXPECT_EQ(std::string(r.slot[7]), card.fields.at("address"));
    EXPECT_EQ(std::string(r.slot[8]), card.fields.at("number"));
  }
}

}  // namespace

namespace {

// Without its photo an upside-down card cannot be told by its layout: the first reading fails
// the plausibility check and the card is read again turned round.
TEST_F(CardRead, FirstGenerationCardWithoutPhotoIsReadAgainTurned) {
  const testkit::IdPerson person = testkit::MakePerson(44, 1);
  testkit::IdCardEffects effects;
  effects.upsideDown = true;
  testkit::IdCardImage card = testkit::RenderIdCard(person, 1, CardSide::kFront, effects, 44);
  const int W = card.image.width(), H = card.image.height();
  {
    // The inner block ends the painter before the image is used and saved.
    QPainter painter(&card.image);  // the photo area, turned with the card, covered
    // A half turn mirrors the columns to W - 1 - x. The rows need no change: photoLow counts from
    // the bottom of the upright card, and after the turn that is the distance from the top, as
    // QImage counts. Four pixels are added on each side to cover the photo's edge.
    painter.fillRect(QRect(QPoint(W - 1 - card.photoRight - 4, card.photoLow - 4),
                           QPoint(W - 1 - card.photoLeft + 4, card.photoHigh + 4)),
                     QColor(244, 246, 248));
  }
  (void)H;
  // Kept in a variable so that its call count can be asked after the reading.
  auto recogniser = std::make_shared<zdv_test::GroundTruthRecogniser>(card);
  zdv::InstallCharRecogniser(recogniser);
  zdv_test::WriteDataFiles(folder.Path());
  ASSERT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), 0);
  const std::string path = folder.File("card.bmp");
  ASSERT_TRUE(testkit::SaveIdCard(card, path));
  zdv_card_result r;
  ASSERT_EQ(zdv_recognise_file_cap(path.c_str(), 1, nullptr, nullptr, &r), ZDV_OK);
  EXPECT_EQ(std::string(r.slot[1]), card.fields.at("name"));
  EXPECT_EQ(std::string(r.slot[8]), card.fields.at("number"));
  EXPECT_EQ(std::string(r.slot[3]), card.fields.at("birth"));
  EXPECT_EQ(std::string(r.slot[7]), card.fields.at("address"));
  // fieldCalls adds up over the whole call, so more than eight is taken as the sign of a second
  // reading.
  EXPECT_GT(recogniser->fieldCalls, 8) << "two readings";
}

// A recogniser that fails with an exception on every line and every field box.
class ThrowingRecogniser : public zdv_test::GroundTruthRecogniser {
 public:
  using GroundTruthRecogniser::GroundTruthRecogniser;
  std::vector<zdv::LineChar> RecogniseLine(const zdv::LineImage&, int, int, int, int,
                                           zdv::RecogniserContext&) override {
    throw std::out_of_range("line");
  }
  int RecogniseFieldBox(const zdv::PageView&, const zdv::PageBox&, std::vector<zdv::PageChar>&,
                        zdv::RecogniserContext&) override {
    throw std::out_of_range("field box");
  }
};

// Looks at each byte of the struct, including those behind a string's terminator, so a single 0x5A
// left over is found.
bool AllZero(const zdv_card_result& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return std::all_of(p, p + sizeof r, [](uint8_t b) { return b == 0; });
}

TEST_F(CardRead, AnExceptionInsideAPipelineAnswersTheFailureCode) {
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    const testkit::IdCardImage card =
        testkit::RenderIdCard(testkit::MakePerson(61, generation), generation, CardSide::kFront, {}, 61);
    // Drops the recogniser of the generation before, so both passes start from the same state.
    zdv::ResetZdvLibrary();
    zdv::InstallCharRecogniser(std::make_shared<ThrowingRecogniser>(card));
    zdv_test::WriteDataFiles(folder.Path());
    ASSERT_EQ(zdv_initialize_cap(folder.Path().c_str(), nullptr), 0);
    const std::string path = folder.File("card.bmp");
    ASSERT_TRUE(testkit::SaveIdCard(card, path));
    zdv_card_result r;
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(zdv_recognise_file_cap(path.c_str(), generation, nullptr, nullptr, &r), ZDV_NOT_READ);
    EXPECT_TRUE(AllZero(r));
    // The same card as a grey buffer, rows bottom first.
    const QImage grey = card.image.convertToFormat(QImage::Format_Grayscale8);
    // Rows are padded to a multiple of four bytes: a width of 1001 gives (1001 + 3) / 4 * 4 =
    // 1004.
    const int W = grey.width(), H = grey.height(), stride = (W + 3) / 4 * 4;
    std::vector<uint8_t> buffer(size_t(stride) * H, 0);
    // QImage counts rows from the top, so row 0 goes to the last row of the buffer. Only W bytes
    // are copied and the padding stays 0.
    for (int y = 0; y < H; ++y)
      std::memcpy(buffer.data() + size_t(H - 1 - y) * stride, grey.constScanLine(y), size_t(W));
    // Filled again because the file reading has just zeroed the result; otherwise the check after
    // the buffer reading could pass on those old zeros.
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(zdv_recognise_image_buff_cap(buffer.data(), W, H, 2, generation, nullptr, nullptr, &r),
              ZDV_NOT_READ);
    EXPECT_TRUE(AllZero(r));
  }
}

}  // namespace

namespace {

// An address whose last line holds only 号: the glyph's box and its lower strokes stand apart
// by blank rows, and nothing after it on its line reaches the photo edge.
TEST_F(CardRead, SecondGenerationAddressEndingInALoneCharacterOnItsOwnLine) {
  uint32_t seed = 71;
  // The three upright effects only; the two upside-down ones are left out.
  for (const Effects& e : {kFrontEffects[0], kFrontEffects[1], kFrontEffects[2]}) {
    SCOPED_TRACE(e.what);
    testkit::IdPerson person = testkit::MakePerson(seed, 2);
    person.address = reinterpret_cast<const char*>(u8"广西壮族自治区梧州市冬德区孝青路1101号");
    const testkit::IdCardImage card = testkit::RenderIdCard(person, 2, CardSide::kFront, e.effects, seed);
    ++seed;
    std::vector<const testkit::TruthLine*> address;
    for (const testkit::TruthLine& line : card.lines)
      if (line.field == "address") address.push_back(&line);
    // Checks the rendering, not the library: if the address wrapped in another way, the reading
    // could succeed without meeting the lone character. With it, RecogniseFrontLines may get a
    // last box that covers only part of a glyph.
    ASSERT_EQ(address.size(), 3u);
    ASSERT_EQ(address.back()->chars.size(), 1u) << "the last address line holds one character";
    zdv_card_result r;
    ASSERT_EQ(Read(card, 2, r), ZDV_OK);
    EXPECT_EQ(std::string(r.slot[7]), card.fields.at("address"));
    EXPECT_EQ(std::string(r.slot[8]), card.fields.at("number"));
  }
}

}  // namespace
