// The generated paste-card scans carry what the truth says: the header's card-kind code, each
// cell's code at its cell in print order, blank cells without a photo, and a truth file of 30 slots.
#include "testkit/PasteCard.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The grey of the axis-parallel box [x0, x1) x [y0, y1) of the scan.
std::vector<uint8_t> GreyBox(const testkit::PasteCardScan& s, int x0, int y0, int x1, int y1) {
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(s.width, x1), y1 = std::min(s.height, y1);
  std::vector<uint8_t> g;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &s.rgb[(size_t(y) * s.width + x) * 3];
      g.push_back(uint8_t((p[0] * 30 + p[1] * 59 + p[2] * 11) / 100));
    }
  return g;
}

std::string DecodeBox(const testkit::PasteCardScan& s, int x0, int y0, int x1, int y1) {
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(s.width, x1), y1 = std::min(s.height, y1);
  const std::vector<uint8_t> g = GreyBox(s, x0, y0, x1, y1);
  const ZXing::Result r = ZXing::ReadBarcode(ZXing::ImageView(g.data(), x1 - x0, y1 - y0, ZXing::ImageFormat::Lum),
                                             ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::DataMatrix));
  if (!r.isValid()) return "<none>";
  return std::string(r.bytes().begin(), r.bytes().end());
}

TEST(PasteCard, HeaderAndCellCodesReadBack) {
  struct Case {
    testkit::PasteCardKind kind;
    const std::string* header;
    int cells;
  };
  const Case cases[] = {{testkit::PasteCardKind::OneInch, &testkit::kOneInchCardCode, 30},
                        {testkit::PasteCardKind::TwoInch, &testkit::kTwoInchCardCode, 20},
                        {testkit::PasteCardKind::Generic, &testkit::kGenericCardCode, 30}};
  for (const Case& c : cases) {
    testkit::PasteCardParams p;
    p.kind = c.kind;
    p.dpi = 200;  // small enough to be quick, large enough for every code
    p.turnDegrees = 0.7;
    p.codes = {"\xd5\xc5" "A-01", "", "123456789012345"};  // a GBK code, no code, a long number
    const testkit::PasteCardScan s = testkit::MakePasteCard(p);
    ASSERT_EQ(s.width, 1654);  // A4 at 200 dpi
    ASSERT_EQ(s.height, 2339);
    EXPECT_FALSE(s.jpeg.empty());
    EXPECT_EQ(DecodeBox(s, 0, 0, s.width, s.width * 60 / 500), *c.header);
    int cells = 0;
    for (const testkit::PasteCardCell& cell : s.cells) {
      if (cell.empty) continue;
      ++cells;
      EXPECT_EQ(testkit::PasteCardSlotOfPrintIndex(c.kind, cell.printIndex), cell.slot);
      const std::string expected = size_t(cell.printIndex) < p.codes.size() ? p.codes[size_t(cell.printIndex)]
                                                                            : cell.code;
      EXPECT_EQ(cell.code, expected);
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (const testkit::PastePoint& q : cell.quad)
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
      // The code lies in the lower part of the cell, below the photo frame.
      const int top = int(y0 + (y1 - y0) * 0.78);
      EXPECT_EQ(DecodeBox(s, int(x0), top, int(x1), int(y1) + 5), cell.code.empty() ? "<none>" : cell.code)
          << "slot " << cell.slot;
    }
    EXPECT_EQ(cells, c.cells);
  }
}

TEST(PasteCard, BlankCellsAndTruthFile) {
  const fs::path dir = fs::temp_directory_path() / ("pastecard-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream codes(dir / "codes.txt", std::ios::binary);
    codes << "  \xe5\xbc\xa0\xe4\xb8\x89-7 \r\n\r\n42\n";  // UTF-8 "张三-7", an empty line, "42"
  }
  testkit::PasteCardParams p;
  p.kind = testkit::PasteCardKind::TwoInch;
  p.codes = testkit::ReadCodesFile((dir / "codes.txt").string());
  ASSERT_EQ(p.codes.size(), 3u);
  EXPECT_EQ(p.codes[0], "\xd5\xc5\xc8\xfd-7");
  EXPECT_EQ(p.codes[1], "");
  p.blankCells = {1, 6};
  p.jpegQuality = 0;
  p.dpi = 150;
  const testkit::PasteCardScan s = testkit::MakePasteCard(p);
  EXPECT_TRUE(s.jpeg.empty());
  for (const testkit::PasteCardCell& cell : s.cells) {
    if (cell.empty) continue;
    const bool blank = cell.printIndex == 1 || cell.printIndex == 6;
    EXPECT_EQ(cell.photo, blank ? "blank" : "generated");
    // Mean grey of the middle of the photo frame: paper on a blank cell, a portrait otherwise.
    const testkit::PastePoint a = cell.quad[0], b = cell.quad[3];
    const std::vector<uint8_t> g = GreyBox(s, int(a.x + (b.x - a.x) * 0.3), int(a.y + (b.y - a.y) * 0.2),
                                           int(a.x + (b.x - a.x) * 0.7), int(a.y + (b.y - a.y) * 0.6));
    double mean = 0;
    for (uint8_t v : g) mean += v;
    mean /= double(g.size());
    if (blank) {
      EXPECT_GT(mean, 235) << "slot " << cell.slot;
    } else {
      EXPECT_LT(mean, 215) << "slot " << cell.slot;
    }
  }
  ASSERT_TRUE(testkit::SavePasteCardTruth(s, (dir / "truth.txt").string()));
  std::ifstream in(dir / "truth.txt");
  std::string line;
  int slots = 0, crosses = 0;
  bool sawFirst = false;
  while (std::getline(in, line)) {
    slots += line.rfind("slot\t", 0) == 0;
    crosses += line.rfind("cross\t", 0) == 0;
    const std::string firstCode = "\tgenerated\t\xe5\xbc\xa0\xe4\xb8\x89-7";
    if (line.rfind("slot\t0\tcell\t0\t", 0) == 0)
      sawFirst = line.size() > firstCode.size() && line.substr(line.size() - firstCode.size()) == firstCode;
    if (line.rfind("header\t", 0) == 0) {
      EXPECT_EQ(line, "header\t\xe5\xb2\x9a\xe6\x8b\x93" "2\xe8\xaf\x81\xe7\x85\xa7");
    }
  }
  EXPECT_EQ(slots, 30);
  EXPECT_EQ(crosses, 4);
  EXPECT_TRUE(sawFirst);
  fs::remove_all(dir);
}

}  // namespace
