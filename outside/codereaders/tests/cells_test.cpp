// Every cell of scanned paste cards, cut out as the entry program cuts it (its quadrilateral,
// then a JPEG round trip at quality 100 into the 24-bit work bitmap), must give its code back
// through the dd.dll binding, wherever the code lies beside the glued photo and its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bindings/code_reader_bindings.h"
#include "imaging/resample.h"
#include "picturefiles/picture.h"
#include "platform/paths.h"
#include "program_folder.h"
#include "testkit/PasteCard.h"

namespace {

// A busy ID photo: a shaded dark backdrop, a lighter head, dark shoulders with a check pattern.
picturefiles::Picture BusyPhoto() {
  picturefiles::Picture photo;
  photo.Resize(260, 347);
  for (int y = 0; y < photo.height; ++y) {
    for (int x = 0; x < photo.width; ++x) {
      double v = 60 + 35 * std::sin(x * 0.05) + 25 * std::cos(y * 0.03);
      const double fx = (x - 130) / 75.0, fy = (y - 150) / 100.0;
      if (fx * fx + fy * fy < 1) v = 170 + 40 * std::sin(x * 0.2) * std::cos(y * 0.15);
      if (y > 260 && std::abs(x - 130) < 120) v = 25 + 20 * ((x / 10 + y / 10) % 2);
      uint8_t* p = photo.Row(y) + size_t(x) * 3;
      p[0] = p[1] = uint8_t(v), p[2] = uint8_t(std::min(255.0, v + 12));
    }
  }
  return photo;
}

TEST(CutCells, EveryCodeBesideItsPhotoIsRead) {
  fixtures::ProgramFolder folder;
  folder.AddLibrary("dd.dll");
  platform::SetProgramFolder(folder.Path());
  bindings::ResetDataMatrixBinding();
  // Every third cell gets a photo file glued in, the others the card maker's own portraits.
  const std::string photoFile = folder.File("photo.png");
  ASSERT_TRUE(picturefiles::SavePng(photoFile, BusyPhoto()));

  struct Card {
    testkit::PasteCardKind kind;
    double turn;
    uint32_t seed;
    const char* prefix;
  };
  for (const Card card : {Card{testkit::PasteCardKind::TwoInch, 1.5, 8, "DEMO2-"},
                          Card{testkit::PasteCardKind::OneInch, -0.8, 7, "DEMO1-"}}) {
    testkit::PasteCardParams params;
    params.kind = card.kind;
    params.turnDegrees = card.turn;
    params.seed = card.seed;
    params.jpegQuality = 75;
    const int cells = testkit::PasteCardColumns(card.kind) * testkit::PasteCardRows(card.kind);
    for (int i = 1; i <= cells; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "%s%03d", card.prefix, i);
      params.codes.push_back(code);
      params.photoFiles.push_back(i % 3 == 0 ? photoFile : "");
    }
    params.codes.back() = "\xd5\xc5\xc8\xfd" "0042";  // GBK text comes back byte for byte
    const testkit::PasteCardScan scan = testkit::MakePasteCard(params);
    const std::string sheet = folder.File("tt.dat");
    ASSERT_TRUE(testkit::SavePasteCardImage(scan, folder.File("tt.bmp")));
    ASSERT_EQ(std::rename(folder.File("tt.bmp").c_str(), sheet.c_str()), 0);
    int read = 0;
    for (const testkit::PasteCardCell& cell : scan.cells) {
      if (cell.empty || cell.code.empty()) continue;
      SCOPED_TRACE(cell.code);
      // Located quadrilaterals stray from the printed cell by a few pixels; each stray moves the
      // code against any fixed search grid.
      constexpr std::array<std::array<float, 2>, 6> kStray{
          {{0, 0}, {0, -1}, {0, 1}, {0, 3}, {0, -5}, {4, -5}}};
      const auto [dx, dy] = kStray[size_t(cell.printIndex) % kStray.size()];
      std::array<testkit::PastePoint, 4> q = cell.quad;
      for (auto& p : q) p.x += dx, p.y += dy;
      C24BitMap cut;
      ASSERT_TRUE(CropQuadFromBmpFile(sheet, float(q[0].x), float(q[0].y), float(q[1].x), float(q[1].y),
                                      float(q[2].x), float(q[2].y), float(q[3].x), float(q[3].y), cut, 1.0f));
      ASSERT_TRUE(cut.SaveToFile(folder.File("cut.bmp")));
      picturefiles::Picture cutPicture;
      ASSERT_TRUE(picturefiles::LoadPicture(folder.File("cut.bmp"), cutPicture));
      ASSERT_TRUE(picturefiles::SaveJpeg(folder.File("_kkkk.jpg"), cutPicture, 100));
      picturefiles::Picture roundTrip;
      ASSERT_TRUE(picturefiles::LoadPicture(folder.File("_kkkk.jpg"), roundTrip));
      ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("kk.bmp"), roundTrip));
      std::string text;
      EXPECT_EQ(bindings::DmDecode(folder.File("kk.bmp"), text), int(cell.code.size()));
      EXPECT_EQ(text, cell.code);
      // The bitmap entry on the pixels of that file reads the same.
      C24BitMap held;
      ASSERT_TRUE(held.LoadFromFile(folder.File("kk.bmp")));
      std::string fromMemory;
      EXPECT_EQ(bindings::DmDecodeBitmap(held.pixels.get(), held.width, held.height, fromMemory),
                int(cell.code.size()));
      EXPECT_EQ(fromMemory, cell.code);
      ++read;
    }
    EXPECT_EQ(read, cells);
  }
  bindings::ResetDataMatrixBinding();
}

// A bitmap in memory without a symbol, or one that is no picture, decodes nothing, as its file
// does; the text stays empty.
TEST(CutCells, TheBitmapEntryReadsNothingWhereTheFileGivesNothing) {
  fixtures::ProgramFolder folder;
  folder.AddLibrary("dd.dll");
  platform::SetProgramFolder(folder.Path());
  bindings::ResetDataMatrixBinding();
  ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("photo.bmp"), BusyPhoto()));
  C24BitMap photo;
  ASSERT_TRUE(photo.LoadFromFile(folder.File("photo.bmp")));
  std::string text = "stale";
  EXPECT_EQ(bindings::DmDecode(folder.File("photo.bmp"), text), 0);
  EXPECT_EQ(text, "");
  text = "stale";
  EXPECT_EQ(bindings::DmDecodeBitmap(photo.pixels.get(), photo.width, photo.height, text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(bindings::DmDecodeBitmap(nullptr, photo.width, photo.height, text), 0);
  EXPECT_EQ(bindings::DmDecodeBitmap(photo.pixels.get(), 0, photo.height, text), 0);
  EXPECT_EQ(bindings::DmDecodeBitmap(photo.pixels.get(), photo.width, -3, text), 0);
  EXPECT_EQ(text, "");
  bindings::ResetDataMatrixBinding();
}

}  // namespace
