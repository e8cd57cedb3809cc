// The chip-photo decoder: the photos of the simulated camera's chip blocks are written as BMP
// pictures; anything else is refused without a picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "WltRS.h"
#include "picturefiles/picture.h"
#include "platform/module.h"
#include "testkit/CardCam.h"

namespace {

namespace fs = std::filesystem;

class Decoder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wltrs-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    module_.reset(platform::LoadModuleFile(WLTRS_LIB));
    ASSERT_NE(module_, nullptr);
    getBmp_ = platform::GetProcAs<decltype(&GetBmp)>(module_.get(), "GetBmp");
    ASSERT_NE(getBmp_, nullptr);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes the photo bytes as a chip photo file (padded with zeros to 1,024 bytes).
  std::string PhotoFile(std::vector<uint8_t> bytes, size_t size = 1024) {
    bytes.resize(size, 0);
    const std::string path = (folder_ / "Picture.wlt").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path folder_;
  platform::ModulePtr module_;
  decltype(&GetBmp) getBmp_ = nullptr;
};

TEST_F(Decoder, ChipPhotoBecomesAPictureBesideTheFile) {
  const std::vector<uint8_t> photo = testkit::MakeChipPhoto(28, 32);
  ASSERT_EQ(getBmp_(PhotoFile(photo).c_str(), 1), WLTRS_DECODED);
  picturefiles::Picture picture;
  ASSERT_TRUE(picturefiles::LoadPicture((folder_ / "Picture.bmp").string(), picture));
  EXPECT_EQ(picture.width, 28);
  EXPECT_EQ(picture.height, 32);
  // Palette index 14 (level 238) in the top-left corner, the darker head in the middle.
  EXPECT_EQ(picture.Row(0)[0], 238);
  EXPECT_LT(picture.Row(12)[3 * 14], 238);
}

TEST_F(Decoder, ThePictureIsWrittenAsA24BitBottomUpBmpByteForByte) {
  // A 5 x 3 top-down photo of 24 bits whose pixels start 6 bytes after the headers; the colour
  // count, meaningless at 24 bits, is passed over.
  std::vector<uint8_t> photo(60 + 16 * 3, 0);
  const uint8_t head[54] = {'B', 'M', 108, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0,     // file header
                            40, 0, 0, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF,  // 5 x -3
                            1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            7, 0, 0, 0, 0, 0, 0, 0};
  std::copy(head, head + 54, photo.begin());
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 15; ++i) photo[60 + 16 * y + i] = static_cast<uint8_t>(10 * y + i);
  ASSERT_EQ(getBmp_(PhotoFile(photo).c_str(), 0), WLTRS_DECODED);

  std::vector<uint8_t> expected = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                   40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0};
  expected.resize(54, 0);  // no compression, no image size, resolution or colour count
  for (int stored = 0; stored < 3; ++stored) {  // bottom row first, one fill byte a row
    for (int i = 0; i < 15; ++i) expected.push_back(static_cast<uint8_t>(10 * (2 - stored) + i));
    expected.push_back(0);
  }
  std::ifstream written(folder_ / "Picture.bmp", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(fs::exists(folder_ / "Picture.bmp.tmp"));
}

TEST_F(Decoder, AnythingElseIsRefused) {
  const std::vector<uint8_t> good = testkit::MakeChipPhoto(28, 32);
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    size_t size;
    int result;
  } cases[] = {
      {"a file of another size", good, 1000, WLTRS_UNREADABLE},
      {"not a bitmap", std::vector<uint8_t>(1024, 0x33), 1024, WLTRS_FOREIGN},
      {"compressed", with(30, 1), 1024, WLTRS_FOREIGN},
      {"4 bits a pixel", with(28, 4), 1024, WLTRS_FOREIGN},
      {"pixels past the photo bytes", with(22, 200), 1024, WLTRS_FOREIGN},
      {"a palette index past the palette", with(118, 40), 1024, WLTRS_FOREIGN},
      {"a declared size over 1024 bytes", with(3, 0x10), 1024, WLTRS_FOREIGN},
  };
  for (const Case& c : cases) {
    fs::remove(folder_ / "Picture.bmp");
    EXPECT_EQ(getBmp_(PhotoFile(c.bytes, c.size).c_str(), 1), c.result) << c.label;
    EXPECT_FALSE(fs::exists(folder_ / "Picture.bmp")) << c.label;
  }
  EXPECT_EQ(getBmp_((folder_ / "none.wlt").c_str(), 1), WLTRS_UNREADABLE);
  EXPECT_EQ(getBmp_(nullptr, 1), WLTRS_UNREADABLE);
}

}  // namespace
