// The correction library through its exports, loaded as the SDK loads it: its configuration,
// the brightness file it builds, and the correction of frames with a loaded calibration.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CalibrationData.h"
#include "CardTypes.h"
#include "Correction.h"
#include "LoadedLibrary.h"

namespace imgcalib_test {
namespace {

constexpr size_t kGrey = 1280 * 1024;
constexpr size_t kColour = kGrey * 3;

TEST(Configuration, MissingFileIsWrittenWithTheDefaultCardTypes) {
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded());
  // The library writes the same file as the one shipped beside it.
  EXPECT_EQ(ReadText(library.Folder().File("ZDV_Image_Process.ini")), DefaultIni());
  int w = 0, h = 0;
  std::vector<uint8_t> frame(kColour);
  // Mode (0 infrared, 1 white light), card type, then the expected output width and height.
  // Without an output buffer the call stores the size and returns -4, so this reads the
  // configuration with no calibration loaded.
  const int sizes[][4] = {{0, 0, 1480, 1114}, {1, 0, 1060, 800}, {0, 1, 1100, 768},
                          {1, 1, 786, 550},   {0, 7, 1480, 1114}, {1, 2, 1060, 800}};
  for (const auto& s : sizes) {
    EXPECT_EQ(library.ImageProcess(frame.data(), s[0], s[1], nullptr, &w, &h), -4);
    EXPECT_EQ(w, s[2]);
    EXPECT_EQ(h, s[3]);
  }
  EXPECT_EQ(library.ImageProcess(frame.data(), 0, 8, nullptr, &w, &h), -3);
}

TEST(Configuration, UnusableConfigurationRefusesTheLoad) {
  // Each line goes in ahead of the section's own settings, so card_type_num=1 has to win over the
  // card_type_num=8 below it: the first of two equal keys counts. All three cases make the load
  // itself fail.
  struct Case {
    const char* label;
    std::string ini;
  } cases[] = {
      {"one card type", IniWith("CardType Num", "card_type_num=1")},
      {"white-light type 0 not at the left edge", IniWith("CardType0_WH", "left=10")},
      {"infrared type 0 without a width", IniWith("CardType0_IR", "width=0")},
  };
  for (const Case& c : cases) {
    LoadedLibrary library(c.ini);
    EXPECT_FALSE(library.Loaded()) << c.label;
  }
}

// A bad rectangle for type 3 costs only that entry: the library still loads, infrared type 3
// answers -3 as an unknown type does, and its white-light entry still answers with a size.
TEST(Configuration, CardTypeOutsideTheType0SizeIsRefusedByProcessing) {
  LoadedLibrary library(IniWith("CardType3_IR", "left=1000"));  // 1000 + 1480 > 1480
  ASSERT_TRUE(library.Loaded());
  std::vector<uint8_t> frame(kGrey);
  int w = -1, h = -1;
  EXPECT_EQ(library.ImageProcess(frame.data(), 0, 3, nullptr, &w, &h), -3);
  EXPECT_EQ(library.ImageProcess(frame.data(), 1, 3, nullptr, &w, &h), -4);
}

// The largest count a 16-bit value holds, with one type defined far down the file: the types
// the file leaves out are unusable, the last one is read like the first.
TEST(Configuration, TheLargestCountOfCardTypesLoadsWithItsLastTypeRead) {
  std::string ini = DefaultIni();
  const std::string count = "card_type_num=8";
  ASSERT_NE(ini.find(count), std::string::npos);
  ini.replace(ini.find(count), count.size(), "card_type_num=32767");
  ini += "[CardType32766_WH]\r\nLEFT=0\r\ntop=0\r\nwidth=500\r\nheight=400\r\n";
  LoadedLibrary library(ini);
  ASSERT_TRUE(library.Loaded());
  std::vector<uint8_t> frame(kColour);
  int w = -1, h = -1;
  EXPECT_EQ(library.ImageProcess(frame.data(), 1, 32766, nullptr, &w, &h), -4);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 400);
  // Only the white-light section of this type was added, so its infrared side is refused, as is
  // type 100, which has no section at all.
  EXPECT_EQ(library.ImageProcess(frame.data(), 0, 32766, nullptr, &w, &h), -3);
  EXPECT_EQ(library.ImageProcess(frame.data(), 1, 100, nullptr, &w, &h), -3);
  EXPECT_EQ(library.ImageProcess(frame.data(), 1, 7, nullptr, &w, &h), -4);
  EXPECT_EQ(w, 1060);
}

// The gain and level data of a brightness file built from uniform white-card frames.
struct Brightness {
  imgcalib::BrightnessHeader header;
  std::vector<uint16_t> irGain, colourGain;
};

// Splits the file into the header and two planes of 16-bit gains, infrared first. Each plane has
// width * height cells of 2 bytes, which makes the 4 * cells in the size check.
Brightness ReadBrightness(const std::string& path) {
  const std::string bytes = ReadText(path);
  Brightness b;
  EXPECT_GE(bytes.size(), sizeof b.header);
  std::memcpy(&b.header, bytes.data(), sizeof b.header);
  const size_t cells = static_cast<size_t>(b.header.width) * b.header.height;
  EXPECT_EQ(bytes.size(), sizeof b.header + 4 * cells);
  b.irGain.resize(cells);
  b.colourGain.resize(cells);
  std::memcpy(b.irGain.data(), bytes.data() + sizeof b.header, 2 * cells);
  std::memcpy(b.colourGain.data(), bytes.data() + sizeof b.header + 2 * cells, 2 * cells);
  return b;
}

// The expected gain is 240 * 1024 / level, rounded down, with 1024 as factor 1: level 61 gives
// 245760 / 61 = 4028 and level 255 gives 963. Level 60 reaches 4096, a factor of 4, and level 0
// yields the same value instead of a division by zero.
TEST(BrightnessData, GainsBringTheWhiteCardToLevel240) {
  LoadedLibrary library;
  const zdv_calibrate_param block = EvenBlock();
  const int cases[][2] = {{61, 4028}, {60, 4096}, {240, 1024}, {0, 4096}, {255, 963}};
  for (const auto& [level, gain] : cases) {
    const std::vector<uint8_t> ir(kGrey, static_cast<uint8_t>(level));
    const std::vector<uint8_t> colour(kColour, static_cast<uint8_t>(level));
    const std::string file = library.Folder().File("brightness.dat");
    // 1908 is the size of the block: 4 bytes of tag, 2 + 2 of width and height, and 2 * 475
    // coordinates of 2 bytes.
    ASSERT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file.c_str()), 0);
    const Brightness b = ReadBrightness(file);
    EXPECT_EQ(b.irGain.front(), gain) << "level " << level;
    EXPECT_EQ(b.colourGain.back(), gain) << "level " << level;
  }
}

// An offset is green minus the other channel, filed under the green level: 50 - 80 = -30 for blue
// and 50 - 20 = 30 for red. A blue of 250 would give -200 and is held at -128. One hundred pixels
// of a level are too few, 101 are enough.
TEST(BrightnessData, LevelOffsetsNeedMoreThan100PixelsAndStayInASignedByte) {
  LoadedLibrary library;
  const zdv_calibrate_param block = EvenBlock();
  struct Case {
    int pixels;  // pixels of green level 50 inside the gain region
    uint8_t blue, red;
    int offset0, offset2;
  } cases[] = {{100, 80, 20, 0, 0}, {101, 80, 20, -30, 30}, {200, 250, 0, -128, 50}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> ir(kGrey, 200);
    std::vector<uint8_t> colour(kColour, 200);
    // Pixels along row 500, well inside the region.
    for (int i = 0; i < c.pixels; ++i) {
      uint8_t* px = colour.data() + (500 * 1280 + 300 + i) * 3;
      px[0] = c.blue, px[1] = 50, px[2] = c.red;
    }
    const std::string file = library.Folder().File("brightness.dat");
    ASSERT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file.c_str()), 0);
    const Brightness b = ReadBrightness(file);
    EXPECT_EQ(b.header.offset0[50], c.offset0) << c.pixels << " pixels";
    EXPECT_EQ(b.header.offset2[50], c.offset2) << c.pixels << " pixels";
    EXPECT_EQ(b.header.offset0[200], 0);
  }
}

TEST(BrightnessData, ArgumentsAndBlockAreCheckedInOrder) {
  LoadedLibrary library;
  zdv_calibrate_param block = EvenBlock();
  const std::vector<uint8_t> ir(kGrey, 200), colour(kColour, 200);
  const char* file = "unused.dat";
  EXPECT_EQ(library.CreateBrightnessData(nullptr, colour.data(), &block, 1908, file), -1);
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), nullptr, &block, 1908, file), -2);
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file, 1000), -3);
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file, 1280, 1000), -4);
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), nullptr, 1908, file), -5);
  // The tag stays wrong for the next three calls. The -6 for the size and the -7 for the empty
  // path therefore show that both are checked before the tag, whose own code appears once the rest
  // is right.
  block.tag = 0x12345678;
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 2000, file), -6);
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, ""), -7);
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file), imgcalib::kBadTag);
  // A grid reaching past the frame's edge gives maps outside the frame.
  block = EvenBlock(200);
  // The last column of corners lies at 200 + 48 * 24 = 1352, past column 1279; with the default
  // start of 64 it lies at 1216.
  EXPECT_EQ(library.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file),
            imgcalib::kGridNotFound);
}

// A library with the even block and a brightness file of uniform frames loaded.
class Loaded : public ::testing::Test {
 protected:
  // The library keeps the calibration itself, so tests call ImageProcess without passing it. A
  // failed ASSERT here keeps the test body from running with nothing loaded.
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded());
    const std::vector<uint8_t> ir(kGrey, 200), colour(kColour, 200);
    ASSERT_EQ(library_.CreateBrightnessData(ir.data(), colour.data(), &block_, 1908, file_.c_str()), 0);
    ASSERT_EQ(library_.InitCalibrateParam(&block_, 1908, file_.c_str()), 0);
  }
  LoadedLibrary library_;
  zdv_calibrate_param block_ = EvenBlock();
  std::string file_ = library_.Folder().File("brightness.dat");
};

TEST_F(Loaded, ProcessingChecksItsArgumentsAndAnswersTheSizeFirst) {
  std::vector<uint8_t> frame(kColour, 123), out(kColour);
  int w = 0, h = 0;
  EXPECT_EQ(library_.ImageProcess(nullptr, 0, 0, out.data(), &w, &h), -1);
  EXPECT_EQ(library_.ImageProcess(frame.data(), 2, 0, out.data(), &w, &h), -2);
  EXPECT_EQ(library_.ImageProcess(frame.data(), 0, 8, out.data(), &w, &h), -3);
  EXPECT_EQ(library_.ImageProcess(frame.data(), 0, -1, out.data(), &w, &h), -3);
  EXPECT_EQ(library_.ImageProcess(frame.data(), 0, 0, out.data(), nullptr, &h), -5);
  EXPECT_EQ(library_.ImageProcess(frame.data(), 0, 0, out.data(), &w, nullptr), -6);
  EXPECT_EQ(library_.ImageProcess(frame.data(), 1, 1, nullptr, &w, &h), -4);
  EXPECT_EQ(w, 786);
  EXPECT_EQ(h, 550);
  EXPECT_EQ(frame, std::vector<uint8_t>(kColour, 123)) << "a size query leaves the frame alone";
}

TEST(Loading, NothingLoadedOrABrightnessFileOfAnotherConfigurationIsRefused) {
  LoadedLibrary library;
  std::vector<uint8_t> frame(kGrey), out(kGrey * 2);
  int w = 0, h = 0;
  // The size is stored before the missing calibration is reported, so w is set although the call
  // fails.
  EXPECT_EQ(library.ImageProcess(frame.data(), 0, 0, out.data(), &w, &h), imgcalib::kNotLoaded);
  EXPECT_EQ(w, 1480);
  const zdv_calibrate_param block = EvenBlock();
  const std::vector<uint8_t> ir(kGrey, 200), colour(kColour, 200);
  // Infrared type 0 is 80 pixels narrower here, so the brightness file this library builds does
  // not fit the configuration of the first.
  LoadedLibrary other(IniWith("CardType0_IR", "width=1400"));
  ASSERT_TRUE(other.Loaded());
  const std::string file = other.Folder().File("brightness.dat");
  ASSERT_EQ(other.CreateBrightnessData(ir.data(), colour.data(), &block, 1908, file.c_str()), 0);
  EXPECT_EQ(library.InitCalibrateParam(&block, 1908, file.c_str()), imgcalib::kGridNotFound);
  EXPECT_EQ(library.InitCalibrateParam(&block, 1908, library.Folder().File("none.dat").c_str()),
            imgcalib::kFileNotOpened);
  EXPECT_EQ(library.InitCalibrateParam(nullptr, 1908, file.c_str()), -1);
  EXPECT_EQ(library.InitCalibrateParam(&block, 1907, file.c_str()), -2);
  EXPECT_EQ(library.InitCalibrateParam(&block, 1908, ""), -3);
  // None of the failed loads above may leave the library looking loaded.
  EXPECT_EQ(library.ImageProcess(frame.data(), 0, 0, out.data(), &w, &h), imgcalib::kNotLoaded);
}

TEST_F(Loaded, TurnedCardTypeReadsTheRectangleBackwards) {
  // Card types 0 and 2 share the whole output; type 2 turns it by 180 degrees.
  std::vector<uint8_t> frame(kColour);
  // 251 is prime and does not divide 7919, so the bytes repeat only every 251 positions. A row of
  // 3840 bytes moves the pattern on by 75 positions, so neighbouring rows differ and a misplaced
  // pixel shows.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7919) % 251);
  // ImageProcess takes a writable frame, so the second call gets a copy made before the first.
  std::vector<uint8_t> copy = frame, straight(kColour), turned(kColour);
  int w = 0, h = 0;
  ASSERT_EQ(library_.ImageProcess(frame.data(), 1, 0, straight.data(), &w, &h), 0);
  ASSERT_EQ(library_.ImageProcess(copy.data(), 1, 2, turned.data(), &w, &h), 0);
  const int stride = (3 * w + 3) / 4 * 4;
  // Pixel (0, 0) of the turned image must equal (w - 1, h - 1) of the straight one. The channel
  // index c is not mirrored: turning moves whole pixels and must not swap blue and red.
  for (int v : {0, 1, h / 2, h - 1})
    for (int u : {0, 1, w / 3, w - 1})
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(turned[v * stride + 3 * u + c], straight[(h - 1 - v) * stride + 3 * (w - 1 - u) + c])
            << "(" << u << ", " << v << ")";
}

TEST(GreyTone, FinalStretchMaps80To220OntoTheFullRange) {
  // Between the ends the result is 255 * (v - 80) / 140, rounded down: 81 gives 1, 150 gives 127
  // and 219 gives 253.
  const int cases[][2] = {{0, 0}, {80, 0}, {81, 1}, {150, 127}, {219, 253}, {220, 255}, {255, 255}};
  for (const auto& [in, out] : cases) EXPECT_EQ(imgcalib::GreyStretch(static_cast<uint8_t>(in)), out) << in;
}

// Map positions on the frame's last column and row, sharpened with the widest kernel: every
// neighbour outside the frame is the edge pixel (checked for reads past the frame under the
// address sanitizer).
TEST(FrameEdges, SamplingAndSharpeningStayInsideTheFrame) {
  using namespace imgcalib;
  CalibState state;
  state.header.x0 = 0, state.header.y0 = 0, state.header.width = 1280, state.header.height = 1024;
  state.gain[kInfrared].assign(kGrey, 1024);
  LightMaps& maps = state.maps[kInfrared];
  maps.width = 2, maps.height = 2;
  // Positions count 32 steps per pixel, so these lie half a pixel past the last column and row,
  // where interpolation would want column 1280 and row 1024. The larger value, 40944, still fits
  // into 16 bits.
  const uint16_t farX = 1279 * 32 + 16, farY = 1023 * 32 + 16;
  maps.x = {farX, farX, farX, farX};
  maps.y = {farY, farY, farY, farY};
  state.loaded = true;
  CardTypeEntry entry;
  entry.width = 2, entry.height = 2, entry.gain = 1024, entry.enhance = 7;
  entry.srcLeft = 1270, entry.srcTop = 1014, entry.srcRight = 1280, entry.srcBottom = 1024;
  std::vector<uint8_t> frame(kGrey, 200), out(8, 0);
  CorrectFrame(frame.data(), kInfrared, entry, state, out.data());
  EXPECT_EQ(out[0], GreyStretch(200));
  // Rows are padded to 4 bytes, so two rows of two pixels take 8 bytes and out[5] is the second
  // pixel of the second row.
  EXPECT_EQ(out[5], GreyStretch(200));
}

}  // namespace
}  // namespace imgcalib_test
