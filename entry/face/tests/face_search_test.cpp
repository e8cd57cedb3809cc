// The face search: its generator, gene code, survivor count, illumination plane, resampling, memo,
// and whole searches on pictures made from the face template.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "fast_trunc.h"
#include "plane_subtraction.h"
#include "row_blend.h"
#include "score_sum.h"
#include "score_term.h"
#include "test_support.h"

namespace {

using face_test::TemplateFacePicture;
using face_test::Uniform;

TEST(FaceRandom, UnseededThreadsStartAtStateOne) {
  // A thread that draws after the process was seeded starts from state 1: 346, 130, 10982, 1090.
  ResetFaceSearchProcess();
  FaceRandom::ForThisThread().Next();  // this thread seeds the process
  int draws[4] = {};
  std::thread other([&draws] {
    for (int& d : draws) d = FaceRandom::ForThisThread().Next();
  });
  other.join();
  EXPECT_EQ(draws[0], 346);  // (1 * 22695477 + 1) >> 16
  EXPECT_EQ(draws[1], 130);
  EXPECT_EQ(draws[2], 10982);
  EXPECT_EQ(draws[3], 1090);
  ResetFaceSearchProcess();
}

TEST(FaceRandom, FirstDrawOfTheProcessSeedsWith4711AdvancedOnce) {
  FaceRandom fresh;
  std::atomic<bool> alreadySeeded{true};
  FaceRandom reference(alreadySeeded);
  reference.Reset(4711);
  reference.Next();  // the advance made by seeding
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fresh.Next(), reference.Next()) << i;

  // Every draw function seeds first.
  FaceRandom a, b, c;
  a.RandomInt(0, 32767);
  b.RandomReal(0, 1);
  c.Chance(0.5);
  EXPECT_EQ(a.state(), b.state());
  EXPECT_EQ(b.state(), c.state());
}

TEST(FaceRandom, AdvanceGivesTheStateOfThatManyDraws) {
  for (const uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 295800ull}) {
    SCOPED_TRACE(n);
    std::atomic<bool> seeded{true};
    FaceRandom drawn(seeded);
    drawn.Reset(987654321u);
    for (uint64_t i = 0; i < n; ++i) drawn.Next();
    EXPECT_EQ(FaceRandom::Advance(987654321u, n), drawn.state());
    EXPECT_EQ(drawn.draws(), n);
  }
  // A fresh process's first draw starts from the seeded state.
  FaceRandom fresh;
  fresh.Next();
  EXPECT_EQ(fresh.state(), FaceRandom::Advance(FaceRandom::SeededState(), 1));
}

TEST(FaceRandom, DrawsStayInTheirRanges) {
  FaceRandom random;
  for (int i = 0; i < 2000; ++i) {
    const int cut = random.RandomInt(1, 23);
    ASSERT_GE(cut, 1);
    ASSERT_LE(cut, 23);
    const double r = random.RandomReal(0, 5);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 5);
  }
}

TEST(Truncation, PerPixelTruncationEqualsTheExtendedOne) {
  using platform::extended;
  const extended tiny = std::ldexp(extended(1), -55);  // far below a double's resolution at 155
  const extended values[] = {155 - tiny, 155, 155 + tiny, -3 + tiny, -3 - tiny, -0.5, 0.5, 0,
                             254.9999999L, 2147483000.75L, -2147483000.75L, 1 - tiny, -1 + tiny,
                             -tiny, tiny, 37.25L, -37.25L};
  ASSERT_NE(155 - tiny, extended(155));
  ASSERT_EQ(double(155 - tiny), 155.0);  // the conversion through double crosses the integer
  for (extended v : values) {
    EXPECT_EQ(facesearch::TruncThroughDouble<int>(v), platform::TruncInt(v)) << double(v);
    EXPECT_EQ(facesearch::TruncInt(v), platform::TruncInt(v)) << double(v);
    EXPECT_EQ(facesearch::TruncInt64(v * 4), platform::TruncInt64(v * 4)) << double(v);
  }
  // Around every integer of the pixel range and of the score's, on both sides.
  for (int n = -300; n <= 300; ++n)
    for (const extended offset : {-0.5L, -std::ldexp(extended(1), -40), -tiny, extended(0), tiny,
                                  std::ldexp(extended(1), -40), 0.5L}) {
      const extended v = n + offset, big = extended(n) * 1000003 + offset;
      ASSERT_EQ(facesearch::TruncInt(v), platform::TruncInt(v)) << n << " " << double(offset);
      ASSERT_EQ(facesearch::TruncInt64(big), platform::TruncInt64(big)) << n << " " << double(offset);
      ASSERT_EQ(facesearch::TruncBounded<int>(v), platform::TruncInt(v)) << n;
      ASSERT_EQ(facesearch::TruncBounded<int64_t>(big), platform::TruncInt64(big)) << n;
      // The way through double, taken where the processor has no truncating store.
      ASSERT_EQ(facesearch::TruncThroughDouble<int>(v), platform::TruncInt(v)) << n;
      ASSERT_EQ(facesearch::TruncThroughDouble<int64_t>(big), platform::TruncInt64(big)) << n;
    }
}

TEST(GeneCode, EncodesAsBytesAndDecodesWithTruncation) {
  struct Case {
    int x, y, size;        // encoded
    int bx, by, bs;        // the three bytes
    int dx, dy, ds;        // decoded back
  };
  const Case cases[] = {
      {38, 50, 23, 38, 0, 0, 37, 50, 23},        // 38 encodes as 38 and decodes as 37
      {35, 70, 45, 0, 255, 255, 35, 70, 45},     // the range ends survive
      {55, 60, 34, 255, 127, 127, 55, 59, 33},   // mid values lose one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    FaceGenes genes{};
    const int values[3] = {c.x, c.y, c.size};
    EncodeGenes(genes, values);
    const int bytes[3] = {c.bx, c.by, c.bs};
    for (int k = 0; k < 3; ++k)
      for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(genes[k * 8 + bit], (bytes[k] >> bit) & 1);
    int decoded[3];
    DecodeGenes(genes, decoded);
    EXPECT_EQ(decoded[0], c.dx);
    EXPECT_EQ(decoded[1], c.dy);
    EXPECT_EQ(decoded[2], c.ds);
  }
  // Every value of the ranges and a few beyond them: byte trunc((v - lo) / (hi - lo) * 255).
  const facesearch::Range ranges[3] = {facesearch::kRangeX, facesearch::kRangeY, facesearch::kRangeSize};
  for (int k = 0; k < 3; ++k)
    for (int v = ranges[k].lo - 3; v <= ranges[k].hi + 3; ++v) {
      int values[3] = {40, 60, 30};
      values[k] = v;
      FaceGenes genes{};
      EncodeGenes(genes, values);
      int byte = 0;
      for (int bit = 0; bit < 8; ++bit) byte |= genes[k * 8 + bit] << bit;
      const int b = platform::TruncInt(platform::extended(v - ranges[k].lo) / (ranges[k].hi - ranges[k].lo) * 255);
      EXPECT_EQ(byte, b & 255) << k << " " << v;
    }
}

TEST(GeneCode, EveryChromosomeDecodesInsideTheRanges) {
  FaceGenes genes{};
  const facesearch::Range ranges[3] = {facesearch::kRangeX, facesearch::kRangeY, facesearch::kRangeSize};
  for (int byte = 0; byte < 256; ++byte) {
    for (int k = 0; k < 3; ++k)
      for (int bit = 0; bit < 8; ++bit) genes[k * 8 + bit] = uint8_t((byte >> bit) & 1);
    int v[3];
    DecodeGenes(genes, v);
    EXPECT_TRUE(v[0] >= 35 && v[0] <= 55 && v[1] >= 50 && v[1] <= 70 && v[2] >= 23 && v[2] <= 45)
        << byte;
    // Only each gene byte's lowest bit counts.
    FaceGenes noisy = genes;
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(noisy[i] | ((i * 37 + byte) & 0xFE));
    int w[3];
    DecodeGenes(noisy, w);
    EXPECT_TRUE(w[0] == v[0] && w[1] == v[1] && w[2] == v[2]) << byte;
    // Each value is trunc(b / 255 * (hi - lo) + lo) in extended precision.
    for (int k = 0; k < 3; ++k) {
      const auto& r = ranges[k];
      EXPECT_EQ(v[k], platform::TruncInt(platform::extended(byte) / 255 * (r.hi - r.lo) + r.lo))
          << byte << " " << k;
    }
  }
}

TEST(FaceSearchGeneration, MutationAndParentChoiceFollowTheirDefinitions) {
  // Mutation: each gene flips when Chance(0.01) says so. 3000 rounds of 24 draws cover the
  // draws near the threshold many times.
  std::atomic<bool> seeded{true};
  FaceRandom random(seeded), reference(seeded);
  random.Reset(4242);
  reference.Reset(4242);
  FaceGenes genes{}, expected{};
  for (int round = 0; round < 3000; ++round) {
    FaceSearch::MutateGenes(genes, random);
    for (uint8_t& gene : expected)
      if (reference.Chance(0.01)) gene ^= 1;
    ASSERT_EQ(genes, expected) << round;
  }
  EXPECT_EQ(random.state(), reference.state());
  EXPECT_EQ(random.draws(), reference.draws());
  // A generator whose first draw seeds: the mutation's first draw seeds as the first Chance does.
  std::atomic<bool> unseededA{false}, unseededB{false};
  FaceRandom fresh(unseededA), freshReference(unseededB);
  FaceGenes a{}, b{};
  for (int round = 0; round < 50; ++round) {
    FaceSearch::MutateGenes(a, fresh);
    for (uint8_t& gene : b)
      if (freshReference.Chance(0.01)) gene ^= 1;
    ASSERT_EQ(a, b) << round;
  }
  EXPECT_EQ(fresh.state(), freshReference.state());
  EXPECT_EQ(fresh.draws(), freshReference.draws());

}

TEST(FaceSearchGeneration, KeepsFourHundredThirtyOneSurvivors) {
  // 720 * (1 - 0.4) lies just below 432 in extended precision (double arithmetic gives 432 -> 433).
  EXPECT_EQ(SurvivorCount(720), 431);
}

TEST(IlluminationPlane, CoefficientsAreTheLeastSquaresMatrixToEightDigits) {
  const auto& w = IlluminationPlaneCoefficients();
  EXPECT_EQ(w[0][0], std::strtod("-2.6389866e-4", nullptr));  // (0 - 13.5) / 51156
  EXPECT_EQ(w[0][1], std::strtod("-2.6389866e-4", nullptr));
  EXPECT_EQ(w[0][2], std::strtod("8.4007741e-3", nullptr));   // 1/784 + 2 * 13.5^2 / 51156
  // The table times A is the identity (to the rounding of the entries).
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int r = 0; r < 28; ++r)
        for (int c = 0; c < 28; ++c) s += w[r * 28 + c][k] * (j == 0 ? r : j == 1 ? c : 1);
      EXPECT_NEAR(s, k == j ? 1.0 : 0.0, 1e-6) << k << "," << j;
    }
  // Every entry carries at most eight significant digits.
  for (const auto& row : w)
    for (double v : row) {
      char text[32];
      std::snprintf(text, sizeof text, "%.7e", v);
      ASSERT_EQ(std::strtod(text, nullptr), v);
    }
}

TEST(IlluminationPlane, RemovesAPlaneAndSetsTheLowerCorners) {
  struct Case {
    const char* name;
    int base, perRow, perColumn;
  };
  const Case cases[] = {{"flat", 90, 0, 0}, {"rows", 30, 5, 0}, {"both", 60, 2, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C256BitMap patch;
    patch.Create(28, 28);
    for (int r = 0; r < 28; ++r)
      for (int col = 0; col < 28; ++col)
        patch.SetPixel(col, r, uint8_t(c.base + 81 + c.perRow * r + c.perColumn * col));
    RemoveIlluminationPlane(patch);
    for (int r = 0; r < 28; ++r)
      for (int col = 0; col < 28; ++col) {
        const int v = patch.GetPixel(col, r);
        ASSERT_TRUE(v == 155 || v == 154) << col << "," << r << " = " << v;
      }
  }
  // A dark patch with a bright top: after the removal the triangles of rows 23..27 are 155.
  C256BitMap patch = Uniform(28, 28, 20);
  for (int c = 0; c < 28; ++c) patch.SetPixel(c, 0, 250);
  RemoveIlluminationPlane(patch);
  for (int m = 0; m < 5; ++m) {
    const int row = 23 + m;
    for (int i = 0; i <= m; ++i) {
      EXPECT_EQ(patch.GetPixel(i, row), 155);
      EXPECT_EQ(patch.GetPixel(27 - i, row), 155);
    }
    EXPECT_NE(patch.GetPixel(m + 1, row), 155) << row;
  }
}

TEST(IlluminationPlane, SubtractionEqualsTheExtendedEvaluation) {
  // Planes of every kind against noise patches: random slopes and levels, whole and half
  // numbers (every value an integer or a half, where the rounding decides), levels a few units
  // of the last place off an integer, flat planes and planes far out of the pixel range.
  using platform::extended;
  auto expected = [](const C256BitMap& patch, double c0, double c1, double c2) {
    C256BitMap out;
    out.Assign(patch);
    for (int r = 0; r < 28; ++r)
      for (int c = 0; c < 28; ++c) {
        extended v = out.GetPixel(c, r) - (extended(c0) * r + extended(c1) * c + c2) + 155;
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        out.SetPixel(c, r, uint8_t(platform::TruncInt(v)));
      }
    return out;
  };
  struct Plane {
    double c0, c1, c2;
  };
  std::vector<Plane> planes = {{0, 0, 0},      {0, 0, 100},      {1, 2, 3},         {0.5, -0.5, 7.5},
                               {-3, 4, -120},  {0.25, 0.125, 1}, {0, 0, 1e-300},    {100, -100, 5000},
                               {-1e6, 1e6, 3}, {0, 0, -200.5},   {1.0 / 3, 0, 0},   {0, 1.0 / 7, 0}};
  for (const double level : {0.0, 17.0, 155.0, -99.0, 254.0})
    for (const int units : {-3, -1, 1, 3}) {
      planes.push_back({0, 0, level + std::ldexp(double(units), -40)});
      planes.push_back({0, 0, std::nextafter(level, level + units)});
      planes.push_back({std::ldexp(1.0, -45) * units, 0, level});
    }
  uint32_t s = 7;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  };
  for (int k = 0; k < 200; ++k)
    planes.push_back({double(int(next() % 4001) - 2000) / 256, double(int(next() % 4001) - 2000) / 977,
                      double(int(next() % 100001) - 50000) / 173});
  // The way four pixels at a time where the processor has it, and the way one at a time that
  // the others take, beside it.
  std::vector<bool> ways = {false};
  if (PlaneSubtractionVectorised()) ways.push_back(true);
  for (const Plane& plane : planes) {
    SCOPED_TRACE(std::to_string(plane.c0) + " " + std::to_string(plane.c1) + " " + std::to_string(plane.c2));
    C256BitMap patch;
    patch.Create(28, 28);
    for (int r = 0; r < 28; ++r)
      for (int c = 0; c < 28; ++c) patch.SetPixel(c, r, uint8_t(next()));
    const C256BitMap want = expected(patch, plane.c0, plane.c1, plane.c2);
    for (const bool vectorised : ways) {
      SCOPED_TRACE(vectorised ? "vectorised" : "one pixel at a time");
      C256BitMap subtracted;
      subtracted.Assign(patch);
      SubtractIlluminationPlaneWith(subtracted, plane.c0, plane.c1, plane.c2, vectorised);
      int differing = 0;
      for (int r = 0; r < 28; ++r)
        for (int c = 0; c < 28; ++c) differing += subtracted.GetPixel(c, r) != want.GetPixel(c, r);
      ASSERT_EQ(differing, 0);
    }
    SubtractIlluminationPlane(patch, plane.c0, plane.c1, plane.c2);
    for (int r = 0; r < 28; ++r)
      for (int c = 0; c < 28; ++c) ASSERT_EQ(patch.GetPixel(c, r), want.GetPixel(c, r));
  }
}

TEST(ResampleRect, CutsToThePictureAndStretches) {
  C256BitMap source;
  source.Create(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) source.SetPixel(x, y, uint8_t(10 * y + x));
  C256BitMap out;

  // Same size: a copy.
  ASSERT_TRUE(ResampleRect(source, 0, 0, 10, 10, out, 10, 10));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(out.GetPixel(x, y), source.GetPixel(x, y));

  // A square reaching below the picture: its 5 rows inside are stretched to 10 (the last row repeats).
  ASSERT_TRUE(ResampleRect(source, 0, 5, 10, 10, out, 10, 10));
  const int column0[10] = {50, 55, 60, 65, 70, 75, 80, 85, 90, 90};
  for (int r = 0; r < 10; ++r) EXPECT_EQ(out.GetPixel(0, r), column0[r]) << r;

  // A square starting left of the picture repeats the first column.
  ASSERT_TRUE(ResampleRect(source, -5, 0, 10, 10, out, 10, 10));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(out.GetPixel(x, 3), 30 + std::max(0, x - 5)) << x;

  // Nothing to read from, or nowhere to write.
  C256BitMap empty;
  EXPECT_FALSE(ResampleRect(empty, 0, 0, 10, 10, out, 28, 28));
  EXPECT_FALSE(ResampleRect(source, 0, 0, 10, 10, out, 0, 28));
}

// Bilinear resampling evaluated term by term in extended precision, as the search defines it.
C256BitMap ResampledInExtended(const C256BitMap& source, int x, int y, int w, int h, int dw, int dh) {
  using platform::extended;
  C256BitMap out;
  out.Create(dw, dh);
  const int wc = std::max(0, std::min(w, source.width - x));
  const int hc = std::max(0, std::min(h, source.height - y));
  const float sx = float(wc) / float(dw), sy = float(hc) / float(dh);
  for (int r = 0; r < dh; ++r) {
    const extended py = extended(r) * sy;
    const int iy = platform::TruncInt(py);
    const float fy = float(py - iy);
    const extended gy = extended(1) - fy;
    for (int c = 0; c < dw; ++c) {
      const extended px = extended(c) * sx;
      const int ix = platform::TruncInt(px);
      const float fx = float(px - ix);
      const extended gx = extended(1) - fx;
      const int x0 = source.ClampX(x + ix), x1 = source.ClampX(x + ix + 1);
      extended v = gx * gy * source.GetPixel(x0, y + iy) + gx * fy * source.GetPixel(x0, y + iy + 1) +
                   fx * gy * source.GetPixel(x1, y + iy) + extended(fx) * fy * source.GetPixel(x1, y + iy + 1);
      v = std::clamp<extended>(v, 0, 255);
      out.SetPixel(c, r, uint8_t(platform::TruncInt(v)));
    }
  }
  return out;
}

TEST(ResampleRect, EqualsTheExtendedEvaluationAtEveryScale) {
  // Noise, so that every weight shows. The search's patches (23 to 45 pixels to 28), its working
  // pictures (photos of several widths to 90, enlarged ones too), squares cut at the edges.
  C256BitMap noise;
  noise.Create(400, 520);
  uint32_t s = 99;
  for (int y = 0; y < noise.height; ++y)
    for (int x = 0; x < noise.width; ++x) {
      s = s * 1103515245u + 12345u;
      noise.SetPixel(x, y, uint8_t(s >> 24));
    }
  struct Case {
    int x, y, w, h, dw, dh;
  };
  std::vector<Case> cases;
  for (int size = 23; size <= 45; ++size) cases.push_back({17, 29, size, size, 28, 28});
  for (const int width : {400, 357, 250, 131, 90, 61, 7})
    cases.push_back({0, 0, width, width * 4 / 3, 90, 120});
  cases.push_back({390, 500, 40, 40, 28, 28});  // cut at the right and bottom edges
  cases.push_back({-12, -9, 30, 30, 28, 28});   // starting left of and above the picture
  cases.push_back({-30, 500, 45, 45, 28, 28});  // mostly left of the picture, cut at the bottom
  cases.push_back({385, -40, 45, 45, 28, 28});  // cut at the right, mostly above the picture
  cases.push_back({400, 0, 30, 30, 28, 28});    // cut to nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
    C256BitMap out;
    ASSERT_TRUE(ResampleRect(noise, c.x, c.y, c.w, c.h, out, c.dw, c.dh));
    const C256BitMap expected = ResampledInExtended(noise, c.x, c.y, c.w, c.h, c.dw, c.dh);
    int differing = 0;
    for (int r = 0; r < c.dh; ++r)
      for (int col = 0; col < c.dw; ++col) differing += out.GetPixel(col, r) != expected.GetPixel(col, r);
    EXPECT_EQ(differing, 0);
  }
}

TEST(PatchBlend, FourAndEightColumnsAtATimeEqualTheFormula) {
  // Spans and column counts around the vector widths, weights at their extremes and random,
  // neighbours clamped to one (weight 0 on the entry after it).
  uint32_t s = 7;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return s >> 8;  // 24 bits
  };
  std::vector<uint8_t> picture(2 * 32 * 256);
  for (uint8_t& p : picture) p = uint8_t(next());
  constexpr uint32_t kOne = uint32_t(1) << 24;
  for (const int span : {1, 7, 8, 9, 31, 46, 255, 256}) {
    for (const int columns : {1, 3, 4, 5, 28, 32}) {
      facesearch::PatchBlend blend;
      blend.rows = 32;
      blend.columns = columns;
      blend.span = span;
      std::vector<uint8_t> scalar(32 * 32, 1), vector(32 * 32, 2);
      for (int r = 0; r < 32; ++r) {
        blend.top[r] = &picture[size_t(2 * r) * 256];
        blend.below[r] = &picture[size_t(2 * r + 1) * 256];
        blend.wBelow[r] = r == 0 ? 0 : r == 1 ? kOne : next() % (kOne + 1);
      }
      for (int c = 0; c < columns; ++c) {
        blend.at[c] = int(next() % uint32_t(span));
        const bool one = c % 5 == 0 || blend.at[c] == span - 1;
        const uint32_t fx = c == 1 ? kOne - 1 : next() % kOne;
        blend.wLeft[c] = one ? kOne : kOne - fx;
        blend.wRight[c] = one ? 0 : fx;
      }
      for (int r = 0; r < 32; ++r) blend.out[r] = &scalar[size_t(r) * 32];
      facesearch::BlendPatch(blend, false);
      for (int r = 0; r < 32; ++r) blend.out[r] = &vector[size_t(r) * 32];
      facesearch::BlendPatch(blend, facesearch::BlendPatchVectorised());
      int differing = 0, wrong = 0;
      for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
          const size_t at = size_t(r) * 32 + size_t(c);
          if (c >= columns) {
            wrong += scalar[at] != 1 || vector[at] != 2;  // past the columns: untouched
            continue;
          }
          // The sum of the four products, each pixel with its two weights.
          auto row = [&](int j) -> unsigned __int128 {
            if (j >= span) return 0;
            return (unsigned __int128)blend.top[r][j] * (kOne - blend.wBelow[r]) +
                   (unsigned __int128)blend.below[r][j] * blend.wBelow[r];
          };
          const unsigned __int128 sum = row(blend.at[c]) * blend.wLeft[c] + row(blend.at[c] + 1) * blend.wRight[c];
          wrong += scalar[at] != uint8_t(sum >> 48);
          differing += scalar[at] != vector[at];
        }
      EXPECT_EQ(wrong, 0) << span << " columns read, " << columns << " columns";
      EXPECT_EQ(differing, 0) << span << " columns read, " << columns << " columns";
    }
  }
}

TEST(FaceFitness, ErrorTermEqualsTheExtendedEvaluation) {
  // Every template level against every patch level, for the factors of the smallest and largest
  // pixel sums, of sums at powers of two and either side of them (where k's exponent steps), and
  // of sums spread over the range between.
  using platform::extended;
  std::vector<long> sums = {1, 2, 3, 199919, 199920};
  for (long b = 2; b <= 199920; b *= 2)
    for (long s : {b - 1, b, b + 1}) sums.push_back(s);
  for (long s = 7; s < 199920; s += 4999) sums.push_back(s);
  for (long sum : sums) {
    const double k = double(extended(121667) / sum);
    const facesearch::ScaleFactor factor(k);
    for (int t = 0; t < 256; ++t)
      for (int p = 0; p < 256; ++p) {
        const extended diff = std::fabs(t - extended(k) * p);
        ASSERT_EQ(facesearch::ErrorTerm(factor, t, p), platform::TruncInt64(diff * (255 - t)))
            << "sum " << sum << " t " << t << " p " << p;
      }
  }
  // Factors made so that |t - k p| (255 - t) falls a few units of 2^-53 short of an integer,
  // with more bits than the significand holds: the extended product rounds up onto the integer
  // and the truncation keeps it.
  int rounded = 0;
  for (int p : {255, 254, 201}) {
    const uint64_t a = uint64_t(p) * 255, mask = (uint64_t(1) << 53) - 1;
    uint64_t inverse = a;  // a^-1 modulo 2^64 by Newton's iteration (a is odd)
    for (int i = 0; i < 6; ++i) inverse *= 2 - a * inverse;
    for (uint64_t shortBy = 1; shortBy <= 3; ++shortBy) {
      const uint64_t m = (0 - shortBy * inverse) & mask;  // m a = -shortBy modulo 2^53
      if (m < (uint64_t(1) << 52)) continue;              // k in [0.5, 1) only
      const double k = std::ldexp(double(m), -53);
      const int64_t expected = platform::TruncInt64(std::fabs(0 - extended(k) * p) * 255);
      EXPECT_EQ(facesearch::ErrorTerm(facesearch::ScaleFactor(k), 0, p), expected) << p;
      rounded += expected == int64_t((unsigned __int128)m * a >> 53) + 1;
    }
  }
  EXPECT_GT(rounded, 0);
  const facesearch::ScaleFactor black(0.0);
  for (int t = 0; t < 256; ++t) EXPECT_EQ(facesearch::ErrorTerm(black, t, 17), int64_t(t) * (255 - t));
}

TEST(FaceFitness, PatchErrorIsTheSumOfItsPixelsTerms) {
  // Noise templates and patches under factors across the search's range (the smallest and
  // largest pixel sums, sums either side of powers of two), and patches whose terms fall a few
  // units short of an integer, where the term is rounded before its truncation: both ways of
  // the sum, four pixels at a time and one after the other, give the terms' sum.
  using platform::extended;
  uint32_t s = 11;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  };
  auto noise = [&] {
    C256BitMap m;
    m.Create(28, 28);
    for (int r = 0; r < 28; ++r)
      for (int c = 0; c < 28; ++c) m.SetPixel(c, r, uint8_t(next()));
    return m;
  };
  auto termsSum = [](const C256BitMap& t, const C256BitMap& p, const facesearch::ScaleFactor& k) {
    int64_t sum = 0;
    for (int r = 0; r < 28; ++r)
      for (int c = 0; c < 28; ++c) sum += facesearch::ErrorTerm(k, t.GetPixel(c, r), p.GetPixel(c, r));
    return sum;
  };
  struct Case {
    C256BitMap templ, patch;
    double k;
  };
  std::vector<Case> cases;
  std::vector<long> sums = {1, 2, 3, 199919, 199920};
  for (long b = 2; b <= 199920; b *= 4) sums.insert(sums.end(), {b - 1, b, b + 1});
  for (long sum : sums) cases.push_back({noise(), noise(), double(extended(121667) / sum)});
  // Factors under which |0 - k p| 255 lies a few units of 2^-53 below an integer (see the term's
  // test above), on a template of zeros and patches of p among noise.
  for (int p : {255, 254, 201}) {
    const uint64_t a = uint64_t(p) * 255, mask = (uint64_t(1) << 53) - 1;
    uint64_t inverse = a;
    for (int i = 0; i < 6; ++i) inverse *= 2 - a * inverse;
    for (uint64_t shortBy = 1; shortBy <= 3; ++shortBy) {
      const uint64_t m = (0 - shortBy * inverse) & mask;
      if (m < (uint64_t(1) << 52)) continue;
      Case c{noise(), noise(), std::ldexp(double(m), -53)};
      for (int r = 0; r < 28; ++r)
        for (int col = 0; col < 28; ++col)
          if ((r + col) % 3 != 0) c.templ.SetPixel(col, r, 0), c.patch.SetPixel(col, r, uint8_t(p));
      cases.push_back(std::move(c));
    }
  }
  cases.push_back({noise(), noise(), 0.0});  // a black patch's factor
  std::vector<bool> ways = {false};
  if (facesearch::PatchErrorVectorised()) ways.push_back(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const facesearch::ScaleFactor factor(c.k);
    const int64_t want = termsSum(c.templ, c.patch, factor);
    for (const bool vectorised : ways)
      EXPECT_EQ(facesearch::PatchError(c.templ, c.patch, factor, vectorised), want) << vectorised;
  }
}

TEST(FaceFitness, ChromosomesWithTheSameDecodeAreScoredOnce) {
  FaceSearch search;
  ASSERT_TRUE(search.SetWorkingPicture(TemplateFacePicture(90, 120, 45, 60, 34)));
  search.ClearMemo();
  FaceGenes a{}, b{};
  b[0] = 1;
  b[2] = 1;  // x byte 5: decodes to 35 as byte 0 does
  const double first = search.FaceFitness(a);
  EXPECT_EQ(search.ComputedScores(), 1);
  EXPECT_EQ(search.FaceFitness(b), first);
  EXPECT_EQ(search.ComputedScores(), 1);
  EXPECT_GT(first, 0);
  search.ClearMemo();
  search.FaceFitness(b);
  EXPECT_EQ(search.ComputedScores(), 1);
}

TEST(FaceSearch, FindsTheTemplateFace) {
  struct Case {
    int cx, cy, size;
  };
  const Case cases[] = {{45, 60, 34}, {40, 55, 28}, {50, 66, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx);
    FaceSearch search;
    FaceRandom random;
    ASSERT_TRUE(search.SetWorkingPicture(TemplateFacePicture(90, 120, c.cx, c.cy, c.size)));
    const FaceIndividual best = search.RunFaceSearch(random);
    int v[3];
    DecodeGenes(best.genes, v);
    EXPECT_NEAR(v[0], c.cx, 2);
    EXPECT_NEAR(v[1], c.cy, 2);
    EXPECT_NEAR(v[2], c.size, 3);
    EXPECT_EQ(search.Population().size(), 720u);
    // The head is the best survivor of the last sort (the last children are not considered).
    for (int i = 0; i < 430; ++i) ASSERT_LE(search.Population()[i].fitness, best.fitness);
  }
}

TEST(FaceSearch, ScalesTheResultBackToThePhoto) {
  // A photo 180 pixels wide: factor 0.5, every result twice the working picture's.
  const C256BitMap photo = TemplateFacePicture(180, 240, 90, 120, 64);
  FaceSearch onPhoto;
  FaceRandom r1;
  int x = 0, y = 0, size = 0;
  ASSERT_TRUE(onPhoto.LocateFace(photo, x, y, size, r1));

  C256BitMap working;
  ASSERT_TRUE(ResampleRect(photo, 0, 0, 180, 240, working, 90, 120));
  FaceSearch onWorking;
  FaceRandom r2;
  ASSERT_TRUE(onWorking.SetWorkingPicture(working));
  int v[3];
  DecodeGenes(onWorking.RunFaceSearch(r2).genes, v);
  EXPECT_EQ(x, 2 * v[0]);
  EXPECT_EQ(y, 2 * v[1]);
  EXPECT_EQ(size, 2 * v[2]);
  EXPECT_NEAR(x, 90, 4);
  EXPECT_NEAR(y, 120, 4);
}

TEST(FaceSearch, FreshSearchesRepeatExactly) {
  // Noise has no face: the result is whatever the generator leads to, and must repeat.
  C256BitMap noise;
  noise.Create(120, 160);
  uint32_t s = 12345;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 120; ++x) {
      s = s * 1103515245u + 12345u;
      noise.SetPixel(x, y, uint8_t(s >> 24));
    }
  int a[3], b[3];
  ResetFaceSearchProcess();
  ASSERT_TRUE(LocateFace(noise, a[0], a[1], a[2]));
  ResetFaceSearchProcess();
  ASSERT_TRUE(LocateFace(noise, b[0], b[1], b[2]));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]);
  // Inside the ranges, scaled back by 120 / 90.
  EXPECT_TRUE(a[0] >= 35 * 4 / 3 && a[0] <= 55 * 4 / 3 + 1);
  EXPECT_TRUE(a[1] >= 50 * 4 / 3 && a[1] <= 70 * 4 / 3 + 1);
  EXPECT_TRUE(a[2] >= 23 * 4 / 3 && a[2] <= 45 * 4 / 3 + 1);

  // An engine of its own with a generator of its own gives the same as a fresh process.
  FaceSearch own;
  FaceRandom random;
  int c[3];
  ASSERT_TRUE(own.LocateFace(noise, c[0], c[1], c[2], random));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], c[k]);
  ResetFaceSearchProcess();
}

TEST(FaceSearch, EverySearchTakesTheSameNumberOfDraws) {
  EXPECT_EQ(DrawsPerSearch(), 295800u);
  for (const uint8_t level : {0, 128}) {
    FaceSearch search;
    FaceRandom random;
    int x, y, size;
    ASSERT_TRUE(search.LocateFace(Uniform(90 + level, 120 + level, level), x, y, size, random));
    EXPECT_EQ(random.draws(), DrawsPerSearch());
    EXPECT_EQ(random.state(), FaceRandom::Advance(FaceRandom::SeededState(), DrawsPerSearch()));
  }
}

TEST(FaceSearch, ThreadsSearchingSideBySideGiveTheSerialResults) {
  // Four photos searched one after the other on one generator, then each on its own thread with
  // the state the serial run had reached when it came to that photo.
  std::vector<C256BitMap> photos;
  for (int k = 0; k < 4; ++k) {
    C256BitMap p;
    p.Create(120 + 10 * k, 160);
    uint32_t s = 777u + k;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        s = s * 1103515245u + 12345u;
        p.SetPixel(x, y, uint8_t(s >> 24));
      }
    photos.push_back(std::move(p));
  }
  std::array<std::array<int, 3>, 4> serial{}, parallel{};
  std::array<uint32_t, 4> starts{};
  {
    FaceSearch search;
    FaceRandom random;
    random.Next();  // seeds
    for (int k = 0; k < 4; ++k) {
      starts[k] = random.state();
      ASSERT_TRUE(search.LocateFace(photos[k], serial[k][0], serial[k][1], serial[k][2], random));
    }
  }
  ResetFaceSearchProcess();
  SetProcessSeeded(true);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      FaceRandom::ForThisThread().Reset(
          FaceRandom::Advance(FaceRandom::Advance(FaceRandom::SeededState(), 1), k * DrawsPerSearch()));
      LocateFace(photos[k], parallel[k][0], parallel[k][1], parallel[k][2]);
      EXPECT_EQ(FaceRandom::ForThisThread().state(), FaceRandom::Advance(starts[k], DrawsPerSearch()));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(parallel, serial);
  ResetFaceSearchProcess();
}

TEST(FaceSearch, GivesItsKnownResultsOnShadedNoise) {
  // Whole searches from a fresh generator on shaded noise (scores vary widely, so the parent
  // choice, mutation, resampling, plane and score all shape the result): the face and the best
  // fitness, to the last bit, as the search has always given them. The first picture is
  // narrower than the working picture and is enlarged.
  struct Case {
    int w, h, x, y, size;
    double fitness;
  };
  const Case cases[] = {
      {70, 117, 28, 44, 19, 0x1.b603322beba7cp-2},   {100, 140, 47, 59, 35, 0x1.b014ea00ef5b1p-2},
      {137, 163, 53, 97, 45, 0x1.ad3a5d0ee38b6p-2},  {174, 186, 71, 96, 59, 0x1.ab8b6ed93d0e1p-2},
      {211, 209, 84, 133, 53, 0x1.a8671c894e403p-2}, {248, 232, 101, 143, 68, 0x1.a972c975a6f7ap-2},
      {285, 255, 117, 158, 72, 0x1.a80ffe8a21f6dp-2},
  };
  int k = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    C256BitMap p;
    p.Create(c.w, c.h);
    uint32_t s = 1000u + 17u * uint32_t(k++);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        s = s * 1103515245u + 12345u;
        p.SetPixel(x, y, uint8_t(((x * 255) / c.w + (y * 128) / c.h + int(s >> 27)) & 255));
      }
    FaceSearch search;
    FaceRandom random;
    int x = 0, y = 0, size = 0;
    ASSERT_TRUE(search.LocateFace(p, x, y, size, random));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(search.Population().front().fitness, c.fitness);
    EXPECT_EQ(random.state(), 2023224988u);  // a fresh process's state after one search
  }
}

TEST(FaceSearch, FailsCleanlyOnPhotosTooSmallForTheSearch) {
  struct Case {
    int w, h;
    bool searched;
  };
  const Case cases[] = {
      {0, 0, false},      // no picture
      {400, 100, false},  // working picture 90 x 22
      {90, 59, false},    // one row short of the lowest square top
      {90, 60, true},
      {1, 1, true},       // a single pixel blown up to 90 x 90
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const C256BitMap photo = c.w > 0 ? Uniform(c.w, c.h, 128) : C256BitMap();
    FaceSearch search;
    FaceRandom random;
    int x = -1, y = -1, size = -1;
    EXPECT_EQ(search.LocateFace(photo, x, y, size, random), c.searched);
    if (!c.searched) {
      EXPECT_EQ(x, -1);
    }
  }
  // A search run without a working picture scores nothing and still ends.
  FaceSearch search;
  FaceRandom random;
  EXPECT_FALSE(search.SetWorkingPicture(C256BitMap()));
  EXPECT_EQ(search.RunFaceSearch(random).fitness, 0);
}

}  // namespace
