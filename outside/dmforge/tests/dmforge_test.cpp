// DmForge.dll: every picture it writes reads back to exactly the bytes it was given.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <filesystem>
#include <random>

#include "dmforge/DmForge.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace {

// Reads a picture back with ZXing, an independent decoder, so that the tests compare Make's output
// with its input. The green channel alone serves as luminance because the three channels are
// equal. Raw bytes are returned, not text, to avoid any character conversion; an unread symbol
// gives a marker that matches none of the inputs.
std::string Decode(const picturefiles::Picture& p) {
  std::vector<uint8_t> grey(size_t(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) grey[size_t(y) * p.width + x] = p.Row(y)[3 * x + 1];
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix).setTryHarder(true);
  const ZXing::Result r =
      ZXing::ReadBarcode(ZXing::ImageView(grey.data(), p.width, p.height, ZXing::ImageFormat::Lum), hints);
  if (!r.isValid()) return "<unread>";
  return std::string(r.bytes().begin(), r.bytes().end());
}

// Gives each test a folder of its own with a random name, so parallel runs do not meet, and
// removes it with its contents afterwards.
class DmForgeFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dmforge-test-" + std::to_string(std::random_device()()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DmForgeFiles, PicturesReadBackToTheBytes) {
  // The fixed seed gives the same binary text on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> texts = {
      "1", "440101199001011234", *platform::Utf8ToGbk("岚拓1证照"),
      *platform::Utf8ToGbk("张三 4401011990"), std::string(300, '7')};
  std::string binary;
  // Any byte value may occur, NUL included, which is why the text's size is passed to Make.
  for (int i = 0; i < 200; ++i) binary.push_back(static_cast<char>(random() & 0xFF));
  texts.push_back(binary);
  for (const std::string& text : texts) {
    // The Chinese name also tests the path conversion: Make gets it in GBK, while LoadPicture
    // opens the same file by its UTF-8 name.
    const fs::path file = dir_ / *platform::GbkToUtf8(*platform::Utf8ToGbk("条码.bmp"));
    ASSERT_EQ(Make(text.data(), static_cast<int>(text.size()), 0,
                   platform::Utf8ToGbk(file.string())->c_str(), 1), 1);
    picturefiles::Picture picture;
    ASSERT_TRUE(picturefiles::LoadPicture(file.string(), picture));
    EXPECT_EQ(picture.width, picture.height);
    EXPECT_EQ(Decode(picture), text) << text.size() << " bytes";
    // Removed so that the next round cannot read this picture again.
    fs::remove(file);
  }
}

TEST_F(DmForgeFiles, RefusesWhatItCannotWrite) {
  const std::string path = (dir_ / "code.bmp").string();
  // Well above the 1556 bytes that Encode accepts.
  const std::string tooLong(5000, 'x');
  EXPECT_EQ(Make("abc", 0, 0, path.c_str(), 1), 0);
  EXPECT_EQ(Make("abc", -1, 0, path.c_str(), 1), 0);
  EXPECT_EQ(Make(nullptr, 3, 0, path.c_str(), 1), 0);
  EXPECT_EQ(Make("abc", 3, 0, nullptr, 1), 0);
  EXPECT_EQ(Make(tooLong.data(), static_cast<int>(tooLong.size()), 0, path.c_str(), 1), 0);
  EXPECT_FALSE(fs::exists(path));
  // The folders do not exist, so here the encoding succeeds and the saving fails.
  EXPECT_EQ(Make("abc", 3, 0, (dir_ / "no" / "such" / "code.bmp").c_str(), 1), 0);
  // A failed call leaves the previous picture as it was, never a stale half.
  ASSERT_EQ(Make("first", 5, 0, path.c_str(), 1), 1);
  const auto before = fs::file_size(path);
  EXPECT_EQ(Make(tooLong.data(), static_cast<int>(tooLong.size()), 0, path.c_str(), 1), 0);
  EXPECT_EQ(fs::file_size(path), before);
}

TEST(DmForgeSymbol, CardKindCodeIsSixteenModulesInBase256) {
  const auto symbol = dmforge::Encode(*platform::Utf8ToGbk("岚拓2证照"), true);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->modules, 16);
  // 16 modules of 4 pixels and two margins of 5: 64 + 10 = 74.
  EXPECT_EQ(symbol->pixels, 74);
  // The solid finder edges: left column and bottom row of modules are black.
  const int w = symbol->pixels;
  // Column 6 lies in the first module column, pixels 5 to 8.
  EXPECT_EQ(symbol->grey[size_t(40) * w + 6], 0);
  // Row 74 - 7 = 67 lies in the last module row, pixels 65 to 68.
  EXPECT_EQ(symbol->grey[size_t(w - 7) * w + 40], 0);
  EXPECT_EQ(symbol->grey[size_t(2) * w + 2], 255);  // margin
}

}  // namespace
