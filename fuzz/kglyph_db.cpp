// kglyph.db files from anywhere: the reader refuses what does not hold together, and a model it
// accepts classifies a glyph without reading outside its tables.
#include "FuzzSupport.h"
#include "kglyph/model.h"

namespace {

// A tiny model with three prototypes of eight values, one class for each, and two cluster centres.
// The cluster ends are running totals: {2, 3} gives the first cluster prototypes 0 and 1 and the
// second prototype 2. The aux part is optional, and the seeds hold a model with it and one
// without.
kglyph::KglyphContents Small(bool aux) {
  kglyph::KglyphContents c;
  c.tableARows = 1;
  c.tableARowBytes = 4;
  c.tableA.assign(4, 1);
  c.mean.assign(kglyph::kFeatureCount, 3);
  c.projection.assign(8 * kglyph::kFeatureCount, 0);
  // Row r weighs only its own block of 49 features: row 2 takes features 98 to 146.
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 49; ++i) c.projection[r * kglyph::kFeatureCount + 49 * r + i] = 64;
  c.prototypes = {1, 2, 3, 4, 5, 6, 7, 8, -8, -7, -6, -5, -4, -3, -2, -1, 9, 9, 9, 9, 9, 9, 9, 9};
  c.classes = {0, 117, 7476};
  c.centres = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9};
  c.clusterEnds = {2, 3};
  if (aux) c.aux = std::vector<std::int8_t>{1, -1, 4};
  return c;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {kglyph::WriteKglyphModel(Small(true)), kglyph::WriteKglyphModel(Small(false))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto model = kglyph::ParseKglyphModel(std::vector<std::uint8_t>(data, data + size));
  if (!model) return 0;
  // The feature count must match the fixed array filled below, while the projected count may be
  // any multiple of 8 the file gives.
  FUZZ_CHECK(model->featureCount == kglyph::kFeatureCount && model->projectedCount % 8 == 0);
  // A plus sign in a 9 x 9 box.
  std::vector<std::uint8_t> glyph(81, 0);
  // Fills row 4 and column 4, the middle ones of the box.
  for (int i = 0; i < 9; ++i) glyph[4 * 9 + i] = glyph[i * 9 + 4] = 1;
  std::array<std::uint8_t, kglyph::kFeatureCount> features;
  FUZZ_CHECK(kglyph::ComputeGlyphFeatures(glyph.data(), 9, 9, features));
  const auto projected = kglyph::ProjectFeatures(*model, features);
  for (auto range : {kglyph::SearchRange::kAll, kglyph::SearchRange::kFirstGroup, kglyph::SearchRange::kSecondGroup}) {
    // Fresh for each range, so no candidates carry over from the search before. Finding none is
    // allowed.
    RECG_CANDIDATES out{};
    const int n = kglyph::Classify(*model, projected, range, range == kglyph::SearchRange::kAll, out);
    FUZZ_CHECK(n >= 0 && n <= kglyph::kMaxCandidates);
  }
  return 0;
}
