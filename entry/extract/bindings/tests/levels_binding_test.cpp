// The preview's colour levels through the real IS.dll, and without it.
#include <gtest/gtest.h>

#include <algorithm>

#include "bindings/levels_binding.h"
#include "picturefiles/picture.h"
#include "program_folder.h"

namespace {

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

}  // namespace
