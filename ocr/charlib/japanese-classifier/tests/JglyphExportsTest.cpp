// JGLYPH.dll's exports over the process-wide model: loading once, refusing before loading.
#include <gtest/gtest.h>

#include <fstream>

#include "TestGlyphs.h"
#include "jglyph/jglyph.h"
#include "testkit/TestSupport.h"

namespace {

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(JglyphExports, Lifecycle) {
  const auto im = jglyphtest::Draw(jglyphtest::Shape::kThreeColumns, 30, 30);
  const auto bits = im.Packed();
  RECG_CANDIDATES rec{};
  unsigned char features[64] = {};

  // Nothing loaded: every recogniser gives 0 candidates, distances -1.
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG(bits.data(), 30, 30, &rec, 'H'), 0);
  EXPECT_EQ(RVKX_JGLYPHB_SYMB_RECG(features, 30, 10, &rec, 'H'), 0);
  EXPECT_EQ(RVKX_JGLYPHB_GETDISTANCE(features, 75), -1);
  EXPECT_EQ(RVKX_JGLYPH_EXTRACTFTR(std::vector<unsigned char>(4096).data(), features), 0);

  // A missing file and a short file leave the library unloaded.
  testkit::TempFolder dir("jglyph");
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(RVKX_JGLYPH_Initial(folder.c_str()), 0);
  auto file = jglyphtest::ModelFile();
  WriteFile(folder + "jglyph.db", std::vector<std::uint8_t>(file.begin(), file.end() - 1));
  EXPECT_EQ(RVKX_JGLYPH_Initial(folder.c_str()), 0);
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG(bits.data(), 30, 30, &rec, 'H'), 0);

  // The whole file loads; a backslash ends the directory as well as a slash.
  WriteFile(folder + "jglyph.db", file);
  EXPECT_EQ(RVKX_JGLYPH_Initial((dir.Path() + "\\").c_str()), 1);
  // Once loaded, no file is read again.
  EXPECT_EQ(RVKX_JGLYPH_Initial("/nonexistent/"), 1);

  ASSERT_EQ(RVKX_JGLYPH_ALL_RECG(bits.data(), 30, 30, &rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 1581);
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG_PntEx(im.ink.data(), 30, 30, &rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 1581);
  EXPECT_EQ(RVKX_JGLYPH_NORMAL_RECG(bits.data(), 30, 30, &rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 1581);
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG_FAST(bits.data(), 30, 30, &rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 1581);

  // Features through the export and the class distance agree with the bits form.
  jglyph::Glyph64 g;
  jglyph::NormaliseBits(bits.data(), 30, 30, g);
  std::vector<unsigned char> g64(g.begin(), g.end());
  ASSERT_EQ(RVKX_JGLYPH_EXTRACTFTR(g64.data(), features), 1);
  EXPECT_EQ(RVKX_JGLYPHB_GETDISTANCE(features, 1581), RVKX_JGLYPH_GETDISTANCE(bits.data(), 30, 30, 1581));
  EXPECT_EQ(RVKX_JGLYPHB_GETDISTANCE(features, 6776), -1);
  EXPECT_EQ(RVKX_JGLYPHB_ALL_RECG(features, 30, 30, &rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 1581);
  std::vector<unsigned char> again(g.begin(), g.end());
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG_64(again.data(), 30, 30, &rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 1581);
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG_64_FAST(again.data(), 30, 30, &rec, 'H'), 10);
  rec = RECG_CANDIDATES{};  // slot 4 is read as the reference size
  EXPECT_EQ(RVKX_JGLYPH_SYMB_RECG(bits.data(), 30, 10, &rec, 'H'), 10);
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG(bits.data(), 0, 30, &rec, 'H'), 0);
  EXPECT_EQ(RVKX_JGLYPH_ALL_RECG(nullptr, 30, 30, &rec, 'H'), 0);
}

}  // namespace
