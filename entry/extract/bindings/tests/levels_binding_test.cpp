// The preview's colour levels through the real IS.dll, and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bindings/levels_binding.h"
#include "held_picture.h"
#include "picturefiles/picture.h"
#include "platform/records.h"
#include "program_folder.h"

namespace {

using fixtures::Held;
using fixtures::Rows;

// Blue spans 100..150, green 60..61 (a flat channel but for one level), red is 200 throughout.
picturefiles::Picture Dull(int w = 200, int h = 100) {
  picturefiles::Picture p;
  p.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.Row(y) + 3 * x;
      px[0] = uint8_t(100 + x * 51 / w);
      px[1] = uint8_t(60 + (y >= h / 2));
      px[2] = 200;
    }
  return p;
}

struct Range {
  int low = 255, high = 0;
};

Range ChannelRange(const picturefiles::Picture& p, int channel) {
  Range r;
  for (size_t i = size_t(channel); i < p.bgr.size(); i += 3) {
    r.low = std::min<int>(r.low, p.bgr[i]);
    r.high = std::max<int>(r.high, p.bgr[i]);
  }
  return r;
}

TEST(LevelsBinding, StretchesEachChannelInPlace) {
  fixtures::ProgramFolder folder;
  folder.AddLibrary("IS.dll");
  ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("test.bmp"), Dull()));
  ASSERT_TRUE(bindings::LevelColours(folder.File("test.bmp"), folder.Path()));
  picturefiles::Picture p;
  ASSERT_TRUE(picturefiles::LoadPicture(folder.File("test.bmp"), p));
  EXPECT_EQ(picturefiles::SniffFile(folder.File("test.bmp")), picturefiles::FileFormat::kBmp);
  EXPECT_EQ(p.width, 200);
  EXPECT_EQ(p.height, 100);
  struct Case {
    int channel, low, high;
  };
  for (const Case c : {Case{0, 0, 255}, Case{1, 0, 255}, Case{2, 200, 200}}) {
    SCOPED_TRACE(c.channel);
    const Range r = ChannelRange(p, c.channel);
    EXPECT_EQ(r.low, c.low);
    EXPECT_EQ(r.high, c.high);
  }
}

TEST(LevelsBinding, WithoutTheLibraryThePreviewStaysAsMade) {
  for (const char* standIn : {static_cast<const char*>(nullptr), "dd.dll"}) {
    fixtures::ProgramFolder folder;
    if (standIn) folder.AddLibraryAs(standIn, "IS.dll");
    ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("test.bmp"), Dull()));
    EXPECT_FALSE(bindings::LevelColours(folder.File("test.bmp"), folder.Path()));
    picturefiles::Picture p;
    ASSERT_TRUE(picturefiles::LoadPicture(folder.File("test.bmp"), p));
    EXPECT_EQ(p.bgr, Dull().bgr);
  }
}

// A picture as the pixel array of its 24-bit BMP: rows bottom-up, each padded to 4 bytes (the
// padding filled with a mark that must stay).
std::vector<uint8_t> BmpPixels(const picturefiles::Picture& p, uint8_t padding) {
  const size_t row = size_t(p.width) * 3, stride = (row + 3) & ~size_t(3);
  std::vector<uint8_t> pixels(stride * size_t(p.height), padding);
  for (int y = 0; y < p.height; ++y)
    std::copy_n(p.Row(y), row, pixels.data() + size_t(p.height - 1 - y) * stride);
  return pixels;
}

// The entry in memory leaves in the pixel array what the file road leaves in the BMP: widths
// with and without row padding, the padding untouched.
TEST(LevelsBinding, BitmapEntryLevelsThePixelsAsTheFileRoadDoes) {
  fixtures::ProgramFolder folder;
  folder.AddLibrary("IS.dll");
  for (const int w : {200, 201, 203}) {
    SCOPED_TRACE(w);
    const picturefiles::Picture dull = Dull(w, 37);
    ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("test.bmp"), dull));
    ASSERT_TRUE(bindings::LevelColours(folder.File("test.bmp"), folder.Path()));
    picturefiles::Picture byFile;
    ASSERT_TRUE(picturefiles::LoadPicture(folder.File("test.bmp"), byFile));

    std::vector<uint8_t> pixels = BmpPixels(dull, 0xA5);
    EXPECT_EQ(bindings::LevelColoursBitmap(pixels.data(), w, 37, folder.Path()), 1);
    EXPECT_EQ(pixels, BmpPixels(byFile, 0xA5));
    EXPECT_NE(pixels, BmpPixels(dull, 0xA5));
  }
  // Nothing to level, or a size no picture has: refused, nothing touched.
  std::vector<uint8_t> pixels = BmpPixels(Dull(8, 8), 0);
  const std::vector<uint8_t> before = pixels;
  EXPECT_EQ(bindings::LevelColoursBitmap(nullptr, 8, 8, folder.Path()), 0);
  EXPECT_EQ(bindings::LevelColoursBitmap(pixels.data(), 0, 8, folder.Path()), 0);
  EXPECT_EQ(bindings::LevelColoursBitmap(pixels.data(), 8, -8, folder.Path()), 0);
  EXPECT_EQ(bindings::LevelColoursBitmap(pixels.data(), 1 << 20, 1 << 20, folder.Path()), 0);
  EXPECT_EQ(pixels, before);
}

// Without the library, or with one that lacks the entry, nothing is levelled in memory.
TEST(LevelsBinding, WithoutTheBitmapEntryNothingIsLevelledInMemory) {
  for (const char* standIn : {static_cast<const char*>(nullptr), "dd.dll"}) {
    fixtures::ProgramFolder folder;
    if (standIn) folder.AddLibraryAs(standIn, "IS.dll");
    std::vector<uint8_t> pixels = BmpPixels(Dull(), 0);
    EXPECT_FALSE(bindings::LevelColoursBitmap(pixels.data(), 200, 100, folder.Path()).has_value());
    EXPECT_EQ(pixels, BmpPixels(Dull(), 0));
  }
}

// An IS.dll without the bitmap entry levels the picture through its work file: the picture and
// the work file are those the entry in memory gives, byte for byte. Without the library the
// picture and its work file stay as made. Widths with and without row padding.
TEST(LevelsBinding, LevelPictureThroughTheWorkFileIsThePictureLevelledInMemory) {
  fixtures::ProgramFolder current, older, none;
  current.AddLibrary("IS.dll");
  older.AddLibraryAs("IS_older.dll", "IS.dll");
  for (const int w : {200, 201}) {
    SCOPED_TRACE(w);
    const picturefiles::Picture dull = Dull(w, 37);
    const std::vector<uint8_t> made = Rows(Held(dull));
    C24BitMap probe = Held(dull);
    ASSERT_FALSE(bindings::LevelColoursBitmap(probe.pixels.get(), w, 37, older.Path()).has_value());

    C24BitMap inMemory = Held(dull), byFile = Held(dull), asMade = Held(dull);
    ASSERT_TRUE(bindings::LevelPicture(inMemory, current.File("test.bmp"), current.Path()));
    ASSERT_TRUE(bindings::LevelPicture(byFile, older.File("test.bmp"), older.Path()));
    ASSERT_TRUE(bindings::LevelPicture(asMade, none.File("test.bmp"), none.Path()));
    EXPECT_NE(Rows(inMemory), made);
    EXPECT_EQ(byFile.width, w);
    EXPECT_EQ(byFile.height, 37);
    EXPECT_EQ(Rows(byFile), Rows(inMemory));
    const auto levelledFile = platform::ReadWholeFile(current.File("test.bmp"));
    ASSERT_TRUE(levelledFile.has_value());
    EXPECT_EQ(platform::ReadWholeFile(older.File("test.bmp")), levelledFile);

    EXPECT_EQ(Rows(asMade), made);
    C24BitMap written;
    ASSERT_TRUE(written.LoadFromFile(none.File("test.bmp")));
    EXPECT_EQ(Rows(written), made);
  }
}

// A work file that cannot be written leaves no picture to see, in memory and through the file.
TEST(LevelsBinding, LevelPictureWithoutItsWorkFileLeavesNoPicture) {
  fixtures::ProgramFolder current, older;
  current.AddLibrary("IS.dll");
  older.AddLibraryAs("IS_older.dll", "IS.dll");
  for (const fixtures::ProgramFolder* folder : {&current, &older}) {
    C24BitMap picture = Held(Dull());
    EXPECT_FALSE(bindings::LevelPicture(picture, folder->File("no folder/test.bmp"), folder->Path()));
    EXPECT_TRUE(picture.Empty());
  }
}

}  // namespace
