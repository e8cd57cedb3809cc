// The face network, the patch features and the check object against worked values: the
// generator's first weights, the logistic table, its step pattern, and a least-squares plane
// solved independently.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>

#include "FaceCheck.h"
#include "FaceFeatures.h"
#include "FaceNet.h"
#include "FacePatch.h"

namespace faceprobe {
namespace {

using faceprobe_test::TempFolder;
using faceprobe_test::WritePatch;

// Tests the network, the patch features and the check object, taking expected values from fixed
// constants, from table entries or from a second calculation inside the test. The generator's
// state outlives a network, so tests that depend on particular weights seed it just before
// building. The check tests start a new FaceCheck where they need a new network, because an object
// keeps its first one. Patches and network files are written to a temporary folder that is removed
// when the test ends.
const std::vector<int> kFaceSizes = {1600, 100, 20, 1};

TEST(FaceNetTest, FreshNetworkOfTheLoadingThreadStartsWithTheKnownWeights) {
  FaceNetRandom::Seed(kLoadingThreadSeed);
  const auto net = NewFaceNet(kFaceSizes);
  ASSERT_TRUE(net);
  ASSERT_EQ(net->LayerCount(), 4);
  const std::vector<float>& w = net->layers[1].units[0].weights;
  ASSERT_EQ(w.size(), 1600u);
  // These three values depend on the seed, the multiplier, the bits taken from the state and the
  // scaling, so a change to one of these shows up here.
  EXPECT_FLOAT_EQ(w[0], 0.46104312f);
  EXPECT_FLOAT_EQ(w[1], -0.44077882f);
  EXPECT_FLOAT_EQ(w[2], -0.27579576f);
  EXPECT_EQ(net->parameter1, 0.0f);
  EXPECT_EQ(net->parameter2, 0.25f);
  EXPECT_EQ(net->layers[3].units.size(), 1u);
  EXPECT_EQ(net->layers[3].units[0].weights.size(), 20u);
  for (const auto& layer : net->layers) {
    for (const auto& unit : layer.units) {
      // The largest remainder, 32766, gives 2 x 32766 / 32767 - 1, which is the upper bound used
      // here.
      for (float x : unit.weights) ASSERT_TRUE(x >= -1.0f && x <= 1.0f - 2.0f / 32767);
    }
  }
  // Built again from the same seed: the same weights.
  FaceNetRandom::Seed(kLoadingThreadSeed);
  // This unit's weights begin after 160,000 draws for layer 1 and 700 for the units before it, so
  // equality also shows that the draw order repeats far into the sequence.
  EXPECT_EQ(NewFaceNet(kFaceSizes)->layers[2].units[7].weights,
            net->layers[2].units[7].weights);
}

TEST(FaceNetTest, EveryOtherThreadStartsItsGeneratorAtOne) {
  uint32_t first = 0, second = 0;
  // A new thread is needed because the test's own thread may already have been seeded or drawn
  // from.
  std::thread([&] {
    first = FaceNetRandom::Next();
    second = FaceNetRandom::Next();
  }).join();
  const uint64_t m = 0x0000015A00004E35ull;
  // s1 is 0x0000015A00004E36, whose upper half is the 0x15A expected below.
  const uint64_t s1 = 1 * m + 1, s2 = s1 * m + 1;
  EXPECT_EQ(first, uint32_t(s1 >> 32) & 0x7FFFFFFFu);
  EXPECT_EQ(first, 0x15Au);
  EXPECT_EQ(second, uint32_t(s2 >> 32) & 0x7FFFFFFFu);
}

TEST(FaceNetTest, LogisticTableAndStep) {
  EXPECT_EQ(std::bit_cast<uint32_t>(kLogisticStep), 0x3C44B4D4u);
  const auto& t = LogisticTable();
  EXPECT_FLOAT_EQ(t[0], 6.1441747e-6f);
  EXPECT_FLOAT_EQ(t[999], 0.49849936f);
  EXPECT_FLOAT_EQ(t[1000], 0.50150084f);
  EXPECT_FLOAT_EQ(t[1999], 0.99999386f);
  // Near the top, neighbouring entries differ by about 7e-8, hardly more than the spacing of
  // floats just below 1, so a less accurate table could produce equal neighbours.
  for (size_t k = 1; k < t.size(); ++k) ASSERT_GT(t[k], t[k - 1]);
}

TEST(FaceNetTest, ActivationIsATableEntryWithoutInterpolation) {
  const auto& t = LogisticTable();
  const float s = kLogisticStep;
  struct Case {
    float sum;
    int entry;
  };
  // The cases sit around the edges of entries: a sum just under one step above -12 stays in entry
  // 0, and 2.5 steps give entry 2 because the position is truncated. Sums beyond either end take
  // the end entry.
  const Case cases[] = {
      {0.0f, 999},                          // (0 + 12) / s = 999.49997
      {-12.0f, 0},
      {-100.0f, 0},
      {std::nextafter(-12.0f + s, -100.0f), 0},
      {-12.0f + 2.5f * s, 2},
      {12.0000008f, 1999},
      {1000.0f, 1999},
      {std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    // One input unit holding the sum, one unit above it with the weight 1.
    FaceNetLayer input, unit;
    input.units.resize(1);
    input.units[0].output = c.sum;
    unit.units.resize(1);
    unit.units[0].weights = {1.0f};
    // With one input and a weight of 1 the sum is the input itself, so the result depends on the
    // activation alone.
    ForwardLayer(input, unit);
    EXPECT_EQ(unit.units[0].output, t[size_t(c.entry)]) << c.sum;
  }
}

TEST(FaceNetTest, SumsAreRoundedToSinglePrecisionAfterEveryAddition) {
  // 1 + 2^-24 + 2^-24 stays 1 in single precision, added one at a time; in double it is not.
  FaceNetLayer input, unit;
  input.units.resize(3);
  input.units[0].output = 1.0f;
  input.units[1].output = std::ldexp(1.0f, -24);
  input.units[2].output = std::ldexp(1.0f, -24);
  unit.units.resize(1);
  unit.units[0].weights = {1.0f, 1.0f, 1.0f};
  ForwardLayer(input, unit);
  EXPECT_EQ(unit.units[0].output, LogisticOf(1.0f));
}

TEST(FaceNetTest, ZeroWeightsGiveEntry999) {
  auto net = NewFaceNet(kFaceSizes);
  for (auto& layer : net->layers) {
    for (auto& unit : layer.units) std::fill(unit.weights.begin(), unit.weights.end(), 0.0f);
  }
  std::vector<float> inputs(1601, 0.3f);
  // No table entry is negative, so -1 would reveal a score that was never written.
  float score = -1;
  // The input values do not matter with zero weights: every sum is 0, at position 999.49997 in the
  // table. The vector's last value is surplus to the 1600 input units.
  RunFaceNet(*net, inputs, std::span<float>(&score, 1));
  EXPECT_FLOAT_EQ(score, 0.49849936f);
}

std::string NetworkText(const std::string& head, int weights, float value = 0.5f) {
  std::ostringstream text;
  text << head;
  // The first value starts a new line, as does every seventh after it, so the reader meets both
  // kinds of separator and the head needs no trailing space.
  for (int i = 0; i < weights; ++i) text << (i % 7 == 0 ? "\n" : " ") << value;
  return text.str();
}

TEST(FaceNetTest, NetworkFiles) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  };
  // In the first case 010 is 8 and 0x2 is 2, so the file needs 8 x 2 + 2 x 1 = 18 weights. The
  // files with 1602 inputs and with two last units hold their full number of weights, so it is the
  // sizes that get them refused.
  const Case cases[] = {
      {"octal and hexadecimal sizes", NetworkText("3 010 0x2 1\n0.5 0.25 -1.5\n", 8 * 2 + 2), true},
      {"trailing text is ignored", NetworkText("2 3 1 0 0 0 ", 3) + " junk 12", true},
      {"one layer", "1 5 0 0 0", false},
      {"no layer count", "", false},
      {"ends early", NetworkText("2 3 1 0 0 0 ", 2), false},
      {"weight that does not convert", "2 3 1 0 0 0 1 x 2", false},
      {"parameter missing", "2 3 1 0 0", false},
      {"first layer over 1601 units", NetworkText("2 1602 1 0 0 0 ", 1602), false},
      {"first layer of 1601 units", NetworkText("2 1601 1 0 0 0 ", 1601), true},
      {"last layer of two units", NetworkText("2 3 2 0 0 0 ", 6), false},
      {"a layer of no unit", "3 3 0 1 0 0 0", false},
      {"negative size", "2 -3 1 0 0 0", false},
      {"too many weights", "4 1600 100000 200 1 0 0 0 1", false},
      {"too many units", "3 1 300000 1 0 0 0 1", false},
      {"too many layers", "65 1 1 1 1", false},
  };
  for (const Case& c : cases) {
    const auto net = ReadFaceNetFile(folder.Write("net.txt", c.text));
    EXPECT_EQ(net != nullptr, c.reads) << c.what;
  }
  // The loop left the last case in the file, so the first one is written again before its contents
  // are checked.
  const auto net = ReadFaceNetFile(folder.Write("net.txt", cases[0].text));
  ASSERT_TRUE(net);
  ASSERT_EQ(net->LayerCount(), 3);
  EXPECT_EQ(net->layers[0].units.size(), 8u);
  EXPECT_EQ(net->layers[1].units.size(), 2u);
  EXPECT_EQ(net->parameter1, 0.5f);
  EXPECT_EQ(net->parameter3, -1.5f);
  // Index 7 is the last weight of a unit with eight inputs, so this unit was filled to its end.
  EXPECT_EQ(net->layers[1].units[1].weights[7], 0.5f);
  EXPECT_FALSE(ReadFaceNetFile(folder / "missing.txt"));
}

// The least-squares plane of a 40 x 40 grid solved from its normal equations, in long double.
std::array<long double, 3> ReferencePlane(const std::vector<uint8_t>& grid) {
  // Each row is one normal equation: the first three columns sum the products of row, column and
  // 1, and the fourth sums their products with the grey values.
  long double s[3][4] = {};
  for (int j = 0; j < 1600; ++j) {
    const long double v[3] = {(long double)(j / 40), (long double)(j % 40), 1.0L};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) s[i][k] += v[i] * v[k];
      s[i][3] += v[i] * grid[size_t(j)];
    }
  }
  for (int i = 0; i < 3; ++i) {  // Gauss-Jordan, the system is well conditioned
    for (int r = 0; r < 3; ++r) {
      if (r == i) continue;
      // The factor is fixed before the row changes, since the inner loop sets s[r][i] to about
      // zero at its first use of column i.
      const long double f = s[r][i] / s[i][i];
      for (int k = 0; k < 4; ++k) s[r][k] -= f * s[i][k];
    }
  }
  // Only the diagonal is left on the left side by now, so each unknown takes one division.
  return {s[0][3] / s[0][0], s[1][3] / s[1][1], s[2][3] / s[2][2]};
}

TEST(FaceFeaturesTest, PlaneRemovalMatchesTheLeastSquaresPlane) {
  // A fixed seed gives the same grids in every run.
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> grids;
  for (int g = 0; g < 4; ++g) {
    std::vector<uint8_t> grid(1600);
    // A slope of 2 per row and 1 per column lies under the noise. The largest value is 30 + 78 +
    // 39 + 59 = 206, so the cast to a byte loses nothing.
    for (int j = 0; j < 1600; ++j) grid[size_t(j)] = uint8_t(30 + j / 40 * 2 + j % 40 + rng() % 60);
    grids.push_back(grid);
  }
  // Flat grids with one outlier keep the plane close to the flat value: the dark pixel comes to
  // about 0 - 200 + 155 = -45 and the bright one to about 255 - 100 + 155 = 310, which forces both
  // clamps.
  std::vector<uint8_t> dark(1600, 200), bright(1600, 100);
  dark[777] = 0;       // far more than 155 below the plane
  bright[901] = 255;   // far more than 100 above it
  grids.push_back(dark);
  grids.push_back(bright);
  for (const auto& grid : grids) {
    const auto plane = ReferencePlane(grid);
    std::vector<uint8_t> out = grid;
    RemoveIlluminationPlane(out);
    for (int j = 0; j < 1600; ++j) {
      const long double q =
          grid[size_t(j)] - (plane[0] * (j / 40) + plane[1] * (j % 40) + plane[2]) + 155;
      if (std::fabs(q - std::round(q)) < 1e-9L) continue;  // on an integer: either side is right
      // The conversion truncates as the code under test does, so 154.9 is expected as 154.
      const int expected = q < 0 ? 0 : q > 255 ? 255 : int(q);
      ASSERT_EQ(out[size_t(j)], expected) << j;
    }
  }
  std::vector<uint8_t> d = dark, b = bright;
  RemoveIlluminationPlane(d);
  RemoveIlluminationPlane(b);
  // The loop above may skip values close to an integer, so the two clamped pixels are also checked
  // directly.
  EXPECT_EQ(d[777], 0);
  EXPECT_EQ(b[901], 255);
}

TEST(FaceFeaturesTest, FeaturesRunColumnByColumnFromTheTopLeftPixel) {
  TempFolder folder;
  std::mt19937 rng(3);
  std::vector<uint8_t> top(1600);  // value of (x, y) counted from the top-left: top[40 y + x]
  for (auto& v : top) v = uint8_t(40 + rng() % 170);
  const std::string path =
      WritePatch(folder, "p.bmp", 40, 40, [&](int x, int y) { return top[size_t(40 * y + x)]; });
  // The buffer holds the top row last; the plane is removed in buffer order.
  std::vector<uint8_t> buffer(1600);
  for (int y = 0; y < 40; ++y) {
    // Picture row y sits at buffer row 39 - y. The plane has to be removed in this order, because
    // the truncated results are compared exactly.
    for (int x = 0; x < 40; ++x) buffer[size_t((39 - y) * 40 + x)] = top[size_t(40 * y + x)];
  }
  RemoveIlluminationPlane(buffer);
  double total = 0;
  for (uint8_t v : buffer) total += v;
  const float shift = float(total / 1600) - 155.0f;
  std::array<float, kFeatureCount> features{};
  ASSERT_TRUE(MakeFaceFeatures(path, features, true));
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 40; ++y) {
      // Exact equality is possible because the test repeats the same single-precision steps on the
      // same bytes.
      const float expected = (float(buffer[size_t((39 - y) * 40 + x)]) - shift) / 255.0f;
      ASSERT_EQ(features[size_t(40 * x + y)], expected) << x << "," << y;
    }
  }
  EXPECT_EQ(features[1600], 1.0f);
  // The flag changes the last feature only; it has no part in the pixel features.
  ASSERT_TRUE(MakeFaceFeatures(path, features, false));
  EXPECT_EQ(features[1600], 0.0f);
}

TEST(FaceFeaturesTest, PatchesThatCannotBeReadAreRefused) {
  TempFolder folder;
  auto grey = [](int, int) { return uint8_t(90); };
  std::array<float, kFeatureCount> features{};
  // A marker value that must survive all five refusals below.
  features[0] = 42.0f;
  EXPECT_FALSE(MakeFaceFeatures(WritePatch(folder, "small.bmp", 39, 40, grey), features, true));
  EXPECT_FALSE(MakeFaceFeatures(WritePatch(folder, "low.bmp", 40, 20, grey), features, true));
  const std::string whole = WritePatch(folder, "ok.bmp", 41, 40, grey);
  // Rows of 41 pixels are padded to 44 bytes, so the whole file has 1078 + 1760 = 2838 bytes; it
  // is cut one byte short.
  std::filesystem::resize_file(whole, 1078 + 44 * 40 - 1);
  EXPECT_FALSE(MakeFaceFeatures(whole, features, true));
  EXPECT_FALSE(MakeFaceFeatures(folder.Write("tiny.bmp", "BM"), features, true));
  EXPECT_FALSE(MakeFaceFeatures(folder / "missing.bmp", features, true));
  EXPECT_EQ(features[0], 42.0f);
  // A larger patch is read; its top-left 40 x 40 pixels are the features.
  EXPECT_TRUE(MakeFaceFeatures(WritePatch(folder, "big.bmp", 64, 48, grey), features, true));
}

TEST(FaceCheckTest, FirstNetworkIsKeptWhateverPathFollows) {
  TempFolder folder;
  const std::string patch =
      WritePatch(folder, "p.bmp", 40, 40, [](int x, int y) { return uint8_t(60 + 2 * x + y); });
  // With all weights zero this network would score about 0.4985 for any patch, so reading it would
  // show in the comparison below.
  const std::string other = folder.Write("net.txt", NetworkText("2 1601 1 0 0 0 ", 1601, 0.0f));

  FaceCheck check;
  FaceNetRandom::Seed(kLoadingThreadSeed);
  const float fresh = check.CheckFace(patch, folder / "none.txt");
  const FaceNet* kept = check.Net();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->layers[0].units.size(), 1600u);
  EXPECT_GE(fresh, LogisticTable()[0]);
  EXPECT_LE(fresh, LogisticTable()[1999]);
  // The same network and the same patch repeat the same arithmetic, so the scores must be
  // identical.
  EXPECT_EQ(check.CheckFace(patch, other), fresh);
  EXPECT_EQ(check.Net(), kept);

  // A folder of that name is no network file: the fresh network again.
  FaceCheck inFolder;
  // The first network used 162,020 draws. Without a new seed this one would continue the sequence
  // and get other weights.
  FaceNetRandom::Seed(kLoadingThreadSeed);
  EXPECT_EQ(inFolder.CheckFace(patch, folder / ""), fresh);
}

TEST(FaceCheckTest, WithoutANetworkTheScoreIsNoScoreAndTheNextCallTriesAgain) {
  TempFolder folder;
  const std::string patch =
      WritePatch(folder, "p.bmp", 40, 40, [](int x, int y) { return uint8_t(100 + x - y); });
  // This file exists but declares a single layer, so it yields no network and no random one takes
  // its place.
  const std::string net = folder.Write("net.txt", "1 1600");
  FaceCheck check;
  EXPECT_EQ(check.CheckFace(patch, net), kNoScore);
  EXPECT_EQ(check.Net(), nullptr);
  // Weights only on the flag input: the score is the entry of a sum of 1.
  std::ostringstream text;
  text << "2 1601 1 0 0 0";
  // These zeros cover the 1600 pixel inputs, which makes the score independent of the patch; the
  // final weight of 1 meets the flag, which CheckFace sets to 1.
  for (int i = 0; i < 1600; ++i) text << " 0";
  text << " 1";
  folder.Write("net.txt", text.str());
  // The same object and path now succeed, because the failed attempt left nothing behind.
  EXPECT_EQ(check.CheckFace(patch, net), LogisticOf(1.0f));
  // The network is already kept here, so these two results come from the patch alone.
  EXPECT_EQ(check.CheckFace(folder / "missing.bmp", net), kNoScore);
  EXPECT_EQ(check.CheckFace(WritePatch(folder, "s.bmp", 20, 20, [](int, int) { return 1; }), net),
            kNoScore);
}

}  // namespace
}  // namespace faceprobe
