// The recognise exports over a small model written by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "TestModel.h"
#include "kglyph/kglyph.h"
#include "testkit/TestSupport.h"

namespace {

using kglyphtest::Bar;
using kglyphtest::Glyph;

// Each test writes its own model file and opens it through the export, so the file reader is
// exercised along with the recogniser.
class KglyphRecog : public ::testing::Test {
 protected:
  void Open(const std::vector<kglyphtest::Reference>& refs, int split, bool aux = true) {
    const auto bytes = kglyph::WriteKglyphModel(kglyphtest::Contents(refs, split, aux));
    std::ofstream(dir_.File("kglyph.db"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    handle_ = KGLYPH_Open(dir_.File("kglyph.db").c_str());
    // A failed assertion leaves this helper but not the calling test, which then goes on with a
    // null handle.
    ASSERT_NE(handle_, nullptr);
  }
  // Runs before the members are destroyed, so the handle is closed before the temporary folder
  // goes away. After a failed open it closes null.
  void TearDown() override { KGLYPH_Close(handle_); }

  // Fills the record with a marker value, so that a test can tell entries the library wrote from
  // those it left alone.
  static RECG_CANDIDATES Untouched() {
    RECG_CANDIDATES r;
    std::fill(std::begin(r.cls), std::end(r.cls), 0xEEEE);
    std::fill(std::begin(r.aux), std::end(r.aux), 0xEEEE);
    std::fill(std::begin(r.dist), std::end(r.dist), 0xEEEE);
    return r;
  }

  testkit::TempFolder dir_{"kglyph"};
  KGLYPH_HANDLE* handle_ = nullptr;
};

// The order matters: a split of 3 puts 7476, 117 and 1513 into the first cluster and 7478 and 5618
// into the second. The classes lie on both sides of 7428, the bound the jamo test checks against.
std::vector<kglyphtest::Reference> Shapes() {
  return {{Bar(24, 4), 7476, 1},      {kglyphtest::Diagonal(20, true), 117, 4},
          {kglyphtest::Frame(20), 1513, -3}, {Bar(4, 24), 7478, 0},
          {kglyphtest::Diagonal(20, false), 5618, 2}};
}

TEST_F(KglyphRecog, ReferenceGlyphsComeBackFirstWithDistanceZero) {
  // The test model searches one cluster per call. With all five references in it and the other
  // cluster empty, each search sees every class.
  Open(Shapes(), 5);  // every prototype in the first cluster
  for (const auto& ref : Shapes()) {
    SCOPED_TRACE(ref.cls);
    RECG_CANDIDATES bytes = Untouched(), bits = Untouched();
    const auto packed = kglyphtest::Pack(ref.glyph);
    const int n = KGLYPH_RecogAllBytes(handle_, ref.glyph.ink.data(), ref.glyph.width, ref.glyph.height, &bytes, 0);
    const int m = KGLYPH_RecogAllBits(handle_, packed.data(), ref.glyph.width, ref.glyph.height, &bits, 0);
    ASSERT_GE(n, 1);
    EXPECT_EQ(bytes.cls[0], ref.cls);
    // The prototypes were computed from these same glyphs by the same feature and projection code,
    // so the match has to be exact.
    EXPECT_EQ(bytes.dist[0], 0);
    // The record keeps the value as an unsigned 16-bit pattern, so -3 is stored as 0xFFFD and
    // needs the cast back.
    EXPECT_EQ(static_cast<std::int16_t>(bytes.aux[0]), ref.aux);
    // Packed bits and bytes give the same answer.
    ASSERT_EQ(m, n);
    // Both records began with the same marker, so comparing them whole also covers the entries
    // beyond n.
    EXPECT_EQ(0, std::memcmp(&bits, &bytes, sizeof bits));
    // Five distinct classes: the rest of the record keeps the caller's contents.
    EXPECT_EQ(n, 5);
    for (int i = n; i < 10; ++i) EXPECT_EQ(bytes.cls[i], 0xEEEE);
    // Equal distances are allowed; the order has to be ascending but not strict.
    for (int i = 1; i < n; ++i) EXPECT_LE(bytes.dist[i - 1], bytes.dist[i]);
  }
}

TEST_F(KglyphRecog, LargerDrawingOfAShapeIsStillRecognised) {
  Open(Shapes(), 3);
  auto big = kglyphtest::Blank(60, 60);
  // A 50-pixel square with a 32-pixel hole leaves walls of 9, or 18 percent of the side, against 3
  // of 20, or 15 percent, in the reference. The match is therefore close but not exact, and the
  // test checks the class without asking for distance 0.
  kglyphtest::Fill(big, 5, 5, 55, 55);
  for (int y = 14; y < 46; ++y)
    for (int x = 14; x < 46; ++x) big.ink[y * 60 + x] = 0;
  RECG_CANDIDATES out = Untouched();
  ASSERT_GE(KGLYPH_RecogAllBytes(handle_, big.ink.data(), 60, 60, &out, 0), 1);
  EXPECT_EQ(out.cls[0], 1513);
}

TEST_F(KglyphRecog, GroupsAndJamoFilter) {
  // With a split of 3 each group is one cluster, so the group entries must return 3 and 2
  // candidates.
  Open(Shapes(), 3);
  const Glyph bar = Bar(24, 4);
  RECG_CANDIDATES out = Untouched();
  // The first group holds 7476, 117, 1513; the second 7478 and 5618.
  ASSERT_EQ(KGLYPH_RecogFirstGroupBytes(handle_, bar.ink.data(), 24, 4, &out, 0), 3);
  EXPECT_EQ(out.cls[0], 7476);
  out = Untouched();
  ASSERT_EQ(KGLYPH_RecogSecondGroupBytes(handle_, bar.ink.data(), 24, 4, &out, 0), 2);
  // Neither class is the drawn bar, so their order is left open and just membership is checked.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(out.cls[i] == 7478 || out.cls[i] == 5618);
  out = Untouched();
  const int n = KGLYPH_RecogNoJamoBytes(handle_, bar.ink.data(), 24, 4, &out, 0);
  // The bar equals the centre of the first cluster, so that cluster is the one searched. Its 7476
  // is filtered out, which leaves 117 and 1513; 5618 passes the filter but sits in the other
  // cluster.
  ASSERT_EQ(n, 2);
  for (int i = 0; i < n; ++i) EXPECT_LT(out.cls[i], 7428);
}

TEST_F(KglyphRecog, FailuresLeaveTheRecordAlone) {
  Open(Shapes(), 3);
  const Glyph blank = kglyphtest::Blank(8, 8);
  const auto packed = kglyphtest::Pack(blank);
  const RECG_CANDIDATES before = Untouched();
  // Pairs each export with the image form it reads and its answer to a blank glyph.
  struct Case {
    KGLYPH_RecogFn fn;
    bool packed;
    std::int32_t blankResult;
  } cases[] = {
      {KGLYPH_RecogAllBits, true, KGLYPH_ERR_NOINK},          {KGLYPH_RecogAllBytes, false, KGLYPH_ERR_NOINK},
      {KGLYPH_RecogFirstGroupBits, true, KGLYPH_ERR_NOINK},   {KGLYPH_RecogFirstGroupBytes, false, KGLYPH_ERR_NOINK},
      {KGLYPH_RecogSecondGroupBits, true, 0},                 {KGLYPH_RecogSecondGroupBytes, false, 0},
      {KGLYPH_RecogNoJamoBits, true, KGLYPH_ERR_NOINK},       {KGLYPH_RecogNoJamoBytes, false, KGLYPH_ERR_NOINK},
  };
  // Parallel to cases, indexed by k. The two second group entries stand at positions 4 and 5 and
  // report 0 where the others report -1.
  const std::int32_t argumentResult[] = {-1, -1, -1, -1, 0, 0, -1, -1};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(k);
    const unsigned char* image = c.packed ? packed.data() : blank.ink.data();
    RECG_CANDIDATES out = before;
    // This call passes the argument checks and stops at the missing ink; each call below has
    // exactly one bad argument.
    EXPECT_EQ(c.fn(handle_, image, 8, 8, &out, 0), c.blankResult);
    EXPECT_EQ(c.fn(nullptr, image, 8, 8, &out, 0), argumentResult[k]);
    EXPECT_EQ(c.fn(handle_, nullptr, 8, 8, &out, 0), argumentResult[k]);
    EXPECT_EQ(c.fn(handle_, image, 8, 8, nullptr, 0), argumentResult[k]);
    EXPECT_EQ(c.fn(handle_, image, 0, 8, &out, 0), argumentResult[k]);
    // The image holds just 8 x 8 pixels, so the width has to be refused before any row is read.
    EXPECT_EQ(c.fn(handle_, image, 32766, 1, &out, 0), argumentResult[k]);
    // One record serves all the calls above, so a single comparison shows that none of them wrote
    // to it.
    EXPECT_EQ(0, std::memcmp(&out, &before, sizeof out));
    ++k;
  }
}

TEST_F(KglyphRecog, NoAuxiliaryTableGivesZero) {
  Open(Shapes(), 3, false);
  const Glyph frame = kglyphtest::Frame(20);
  RECG_CANDIDATES out = Untouched();
  const int n = KGLYPH_RecogAllBytes(handle_, frame.ink.data(), 20, 20, &out, 0);
  ASSERT_GE(n, 1);
  // The record started as 0xEEEE, so a zero shows that the entry was written and not skipped.
  for (int i = 0; i < n; ++i) EXPECT_EQ(out.aux[i], 0);
}

TEST(KglyphAspectRule, AdjustsAndResorts) {
  // Sizes sit on both sides of the limit: 11 is more than 5 x 2 and triggers the rule, 10 is
  // exactly 5 x 2 and does not. In the second case 64 drops to 48 and overtakes 60, so the
  // expected lists are in the order after sorting again.
  struct Case {
    const char* what;
    int width, height, mode;
    std::vector<std::uint16_t> cls, dist;
    std::vector<std::uint16_t> wantCls, wantDist;
  } cases[] = {
      {"tall V: hyphen at 0 kept, bar raised", 2, 11, 'V', {7407, 7333, 9}, {80, 60, 100}, {7333, 7407, 9}, {70, 80, 100}},
      {"tall V: hyphen from 1 lowered", 2, 11, 'V', {9, 7407}, {60, 64}, {7407, 9}, {48, 60}},
      {"tall H: hyphen doubled, jamo i raised", 2, 11, 'H', {7407, 7478, 9}, {30, 60, 65}, {7407, 9, 7478}, {60, 65, 70}},
      {"wide: jamo eu raised", 11, 2, 0, {7476, 9}, {60, 65}, {9, 7476}, {65, 70}},
      {"exactly 5 x: no change", 2, 10, 'V', {9, 7407}, {60, 64}, {9, 7407}, {60, 64}},
      {"exactly 5 x wide: no change", 10, 2, 0, {7476, 9}, {60, 65}, {7476, 9}, {60, 65}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RECG_CANDIDATES out{};
    const int n = static_cast<int>(c.cls.size());
    // Each auxiliary value is its class plus 1, which ties the two together and exposes a sort
    // that moves one without the other.
    for (int i = 0; i < n; ++i) out.cls[i] = c.cls[i], out.dist[i] = c.dist[i], out.aux[i] = c.cls[i] + 1;
    kglyph::ApplyAspectRule(c.width, c.height, c.mode, n, out);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out.cls[i], c.wantCls[i]) << i;
      EXPECT_EQ(out.dist[i], c.wantDist[i]) << i;
      EXPECT_EQ(out.aux[i], c.wantCls[i] + 1) << i;  // the auxiliary value moves with its class
    }
  }
}

}  // namespace
