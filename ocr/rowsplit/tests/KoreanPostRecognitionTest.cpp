// RowSplitK.dll's post-recognition on rendered Korean lines with Latin words and numbers, read
// with the trained classifier and word list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MixedLineSupport.h"
#include "SegTestSupport.h"
#include "rowsplit/RowSplitK.h"
#include "testkit/GlyphPage.h"

namespace {

// The Latin reader the post-recognition opened is released at the end of the program.
class LatinReaderRelease : public ::testing::Environment {
 public:
  void TearDown() override { KX_KR40_Term(); }
};
const auto* const kLatinReaderRelease = ::testing::AddGlobalTestEnvironment(new LatinReaderRelease);

TEST(KoreanPostRecognition, LatinAndDigitRunsComeBackInPlace) {
  struct Case { const char* text; std::vector<std::string> pieces; } cases[] = {
      {"서울 ABC 123", {"서울", "ABC", "123"}},
      {"전화 02 345 6789 번", {"전화", "02", "345", "6789", "번"}},
      {"ID 12345 東京都", {"ID", "12345"}},  // the Latin runs of a line in another script
  };
  std::string dir = ROWSPLITK_TEST_DATA;
  for (const auto& c : cases) {
    testkit::TextStyle style{c.text[0] == 'I' ? "IPAGothic" : "NanumGothic", 44, 160, 0};
    auto page = testkit::RenderGlyphLine(c.text, style, 30);
    segtest::PageHandle h(page.page);
    auto blocks = segtest::BlocksOf(page);
    _seg_regioninfo* seg = KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data());
    ASSERT_NE(seg, nullptr);
    for (int raw : {1, 0}) {
      _regioninfo* res = KX_KR40_Recog(seg, h.h, page.page.width, page.page.height, dir.data(), 0, 0, raw, nullptr, nullptr);
      ASSERT_NE(res, nullptr);
      auto lines = segtest::LineTexts(res, platform::kCpEucKr);
      ASSERT_EQ(lines.size(), 1u);
      if (raw == 0) {
        size_t at = 0;
        for (const auto& piece : c.pieces) {
          size_t found = lines[0].find(piece, at);
          EXPECT_NE(found, std::string::npos) << piece << " in " << lines[0];
          if (found != std::string::npos) at = found + piece.size();
        }
      }
      KX_KR40_FREERGNINFO(res);
    }
    KX_KR40_FreeSegInfo(seg);
  }
}

// Latin runs the Korean library misread (W as VV, o as O, l as 1, a 1 as the vowel ㅗ) come back
// right from the Latin reader, in place between the Korean words.
TEST(KoreanPostRecognition, MisreadLatinRunsAreFoundAndReadAgain) {
  struct Case { const char* font; const char* text; const char* want; } cases[] = {
      {"NanumGothic", "서울 WXYZ 확인", "서울WXYZ확인"},
      {"NanumGothic", "주소 Seoul Korea", "주소SeoulKorea"},
      {"UnDotum", "서울 ABC 123", "서울ABC123"},
  };
  std::string dir = ROWSPLITK_TEST_DATA;
  for (const auto& c : cases) {
    testkit::TextStyle style{c.font, 44, 160, 0};
    auto page = testkit::RenderGlyphLine(c.text, style, 30);
    segtest::PageHandle h(page.page);
    auto blocks = segtest::BlocksOf(page);
    _seg_regioninfo* seg = KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data());
    ASSERT_NE(seg, nullptr);
    _regioninfo* res = KX_KR40_Recog(seg, h.h, page.page.width, page.page.height, dir.data(), 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(res, nullptr);
    auto lines = segtest::LineTexts(res, platform::kCpEucKr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.want) << c.font;
    KX_KR40_FREERGNINFO(res);
    KX_KR40_FreeSegInfo(seg);
  }
}

}  // namespace
