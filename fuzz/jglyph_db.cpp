// jglyph.db files from anywhere. The file is 2.9 MB of which only the table area has structure
// (marker, cluster starts, position classes); the rest is vectors and weights that any bytes
// fill soundly. An input therefore gives a length change and the bytes laid over the table area
// of a good model: the reader refuses what does not hold together, and a model it accepts
// classifies glyphs of every shape without reading outside its tables.
#include <cstring>

#include "FuzzSupport.h"
#include "jglyph/builder.h"
#include "jglyph/model.h"

namespace {

const std::vector<std::uint8_t>& Base() {
  static const std::vector<std::uint8_t> base = [] {
    std::vector<jglyph::LabelledVector> samples;
    for (int cls : {75, 1581, 6524, 6590, 6700}) {
      jglyph::Vector v;
      for (int k = 0; k < 64; ++k) v[k] = static_cast<std::uint8_t>(cls * 7 + k * 13);
      samples.push_back({cls, v});
    }
    return jglyph::WriteJglyphModel(jglyph::BuildContents(jglyph::ZoneProjection(), samples));
  }();
  return base;
}

FuzzBytes Seed(std::size_t cut, std::size_t overlay) {
  FuzzBytes seed = {static_cast<uint8_t>(cut & 0xFF), static_cast<uint8_t>(cut >> 8)};
  seed.insert(seed.end(), Base().begin() + jglyph::kTablesOffset, Base().begin() + jglyph::kTablesOffset + overlay);
  return seed;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() { return {Seed(0, 8 + 4 * 258 + 2 * 6776), Seed(1, 64), Seed(0, 1100)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::size_t cut = in.U16();
  std::vector<std::uint8_t> image = Base();
  const std::string_view overlay = in.Take(jglyph::kTablesBytes);
  std::memcpy(image.data() + jglyph::kTablesOffset, overlay.data(), overlay.size());
  image.resize(image.size() - std::min(cut, image.size()));
  auto model = jglyph::ParseJglyphModel(image);
  if (!model) return 0;
  for (int p = 0; p < jglyph::kPositionCount; ++p)
    FUZZ_CHECK(model->PositionClass(p) >= 0 && model->PositionClass(p) < jglyph::kClassCount);
  jglyph::Glyph64 g{};
  for (int r = 10; r < 50; ++r) g[r * 64 + 32] = g[32 * 64 + r] = 1;
  const jglyph::Vector f = jglyph::ExtractFeatures(*model, g);
  for (auto [w, h] : {std::pair{30, 30}, {40, 10}, {10, 40}, {5, 5}, {25, 10}}) {
    for (int mode : {'H', 'V'}) {
      RECG_CANDIDATES rec{};
      FUZZ_CHECK(jglyph::AllRecog(*model, f.data(), w, h, rec, mode) <= 10);
      FUZZ_CHECK(jglyph::NormalRecog(*model, f.data(), rec, mode) <= 10);
      FUZZ_CHECK(jglyph::AllRecogFast(*model, f.data(), rec, mode) <= 10);
      for (int i = 0; i < 10; ++i) FUZZ_CHECK(rec.cls[i] < jglyph::kClassCount);
    }
  }
  return 0;
}
