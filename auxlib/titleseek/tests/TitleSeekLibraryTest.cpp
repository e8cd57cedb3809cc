// TitleSeek.dll loaded by its Windows name and bound as photoentry binds it: a tilted title on
// a scanned page (BMP and JPEG) is found, the page turned back by the reported skew is found
// level, and the settings keep their values between calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "testkit/TitlePage.h"
#include "picturefiles/picture.h"
#include "platform/module.h"
#include "titleseek/TitleSeek.h"

namespace {

using testkit::TitleLayout;
using testkit::TitlePage;
using testkit::TitleTemplate;

struct Library {
  platform::ModulePtr module;
  decltype(&TitleSetTemplateFile) setTemplate = nullptr;
  decltype(&TitleSetTextCount) setCount = nullptr;
  decltype(&TitleLocateTitle) locate = nullptr;
  decltype(&TitleRotateFile) rotate = nullptr;
};

Library& Lib() {
  static Library lib = [] {
    Library l;
    const char* dir = std::getenv("SUITE_LIB_DIR");
    if (dir == nullptr) return l;
    l.module.reset(platform::LoadModule(dir, "TitleSeek.dll"));
    l.setTemplate = platform::GetProcAs<decltype(&TitleSetTemplateFile)>(l.module.get(), "TitleSetTemplateFile");
    l.setCount = platform::GetProcAs<decltype(&TitleSetTextCount)>(l.module.get(), "TitleSetTextCount");
    l.locate = platform::GetProcAs<decltype(&TitleLocateTitle)>(l.module.get(), "TitleLocateTitle");
    l.rotate = platform::GetProcAs<decltype(&TitleRotateFile)>(l.module.get(), "TitleRotateFile");
    return l;
  }();
  return lib;
}

class TitleSeekLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Lib().setTemplate, nullptr);
    ASSERT_NE(Lib().setCount, nullptr);
    ASSERT_NE(Lib().locate, nullptr);
    ASSERT_NE(Lib().rotate, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "titleseek-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    layout_.angle = 0.05;
    ASSERT_TRUE(picturefiles::SaveBmp24(Path("page.bmp"), TitlePage(1024, 1024, layout_, 2)));
    ASSERT_TRUE(picturefiles::SaveBmp24(Path("title.bmp"), TitleTemplate(layout_, 2)));
    Lib().setCount(0);
    EXPECT_EQ(Lib().setTemplate(Path("title.bmp").c_str()), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  TitleLayout layout_;
};

TEST_F(TitleSeekLibraryTest, TurnedBackByTheSkewTheTitleIsLevel) {
  TitleLocateResult first{};
  ASSERT_EQ(Lib().locate(Path("page.bmp").c_str(), &first), 1);
  EXPECT_NEAR(first.skew, 0.05, 0.01);
  EXPECT_EQ(first.right - first.left, 2 * 126);
  EXPECT_EQ(first.bottom - first.top, 2 * 21);

  ASSERT_EQ(Lib().rotate(Path("page.bmp").c_str(), Path("level.bmp").c_str(), first.skew), 1);
  TitleLocateResult second{};
  ASSERT_EQ(Lib().locate(Path("level.bmp").c_str(), &second), 1);
  EXPECT_LT(std::fabs(second.skew), 0.012);
  EXPECT_LT(std::fabs(second.skew), std::fabs(first.skew) / 3);
  // Level already, the box is where the title now stands: the rotation turned the title's
  // frame about the page's centre.
  const double c = std::cos(double(first.skew)), s = std::sin(double(first.skew));
  const double fx = 2 * (layout_.left - layout_.cell * std::sin(layout_.angle)) - 512;
  const double fy = 2 * (layout_.top + layout_.cell * std::cos(layout_.angle)) - 512;
  // The source of target (tx, ty) is centre + R(a)(t - centre); the frame's corner moves by
  // R(-a).
  const double tx = 512 + fx * c + fy * s, ty = 512 - fx * s + fy * c;
  EXPECT_NEAR(second.left, tx, 2 * 2);
  EXPECT_NEAR(second.bottom, ty, 2 * 2);
}

TEST_F(TitleSeekLibraryTest, JpegPageGivesTheSameTitle) {
  picturefiles::Picture page;
  ASSERT_TRUE(picturefiles::LoadPicture(Path("page.bmp"), page));
  ASSERT_TRUE(picturefiles::SaveJpeg(Path("page.JPG"), page, 85));
  TitleLocateResult fromBmp{}, fromJpeg{};
  ASSERT_EQ(Lib().locate(Path("page.bmp").c_str(), &fromBmp), 1);
  ASSERT_EQ(Lib().locate(Path("page.JPG").c_str(), &fromJpeg), 1);
  // The compression's noise moves matches by a pixel here and there.
  EXPECT_NEAR(fromJpeg.left, fromBmp.left, 2 * 2);
  EXPECT_NEAR(fromJpeg.top, fromBmp.top, 2 * 2);
  EXPECT_NEAR(fromJpeg.skew, 0.05, 0.01);
  // Named .jpeg, the file is no picture the locator reads.
  std::filesystem::copy_file(Path("page.JPG"), Path("page.jpeg"));
  TitleLocateResult kept{7, 7, 7, 7, 7.0f};
  EXPECT_EQ(Lib().locate(Path("page.jpeg").c_str(), &kept), 0);
  EXPECT_EQ(kept.left, 7);
}

TEST_F(TitleSeekLibraryTest, SettingsLastUntilSetAgain) {
  TitleLocateResult a{}, b{};
  ASSERT_EQ(Lib().locate(Path("page.bmp").c_str(), &a), 1);
  ASSERT_EQ(Lib().locate(Path("page.bmp").c_str(), &b), 1);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.skew, b.skew);
  Lib().setCount(3);
  EXPECT_EQ(Lib().locate(Path("page.bmp").c_str(), &b), 0);
  Lib().setCount(-5);  // derived again: 6 characters
  EXPECT_EQ(Lib().locate(Path("page.bmp").c_str(), &b), 1);
  EXPECT_EQ(b.left, a.left);
  EXPECT_EQ(Lib().locate(nullptr, &b), 0);
  EXPECT_EQ(Lib().locate(Path("page.bmp").c_str(), nullptr), 0);
  EXPECT_EQ(Lib().setTemplate(Path("nothing.bmp").c_str()), 1);
  EXPECT_EQ(Lib().locate(Path("page.bmp").c_str(), &b), 0);
  EXPECT_EQ(Lib().rotate(Path("page.bmp").c_str(), Path("x.gif").c_str(), 0.1f), 0);
  EXPECT_EQ(Lib().rotate(nullptr, Path("x.bmp").c_str(), 0.1f), 0);
}

}  // namespace
