// The character recogniser's data files from anywhere: the pair lists Dst1.dat / Dst2.dat and
// the model and look-alike blocks of zdvdic.dat. Look-ups stay inside the stored units, and a
// model that loads classifies a drawn glyph and reads a line without reading outside its tables.
#include "FuzzSupport.h"
#include "charrec/DataFiles.h"
#include "charrec/Recogniser.h"

using namespace zdv::charrec;

namespace {

// The model block, and with withRank the look-alike block after it.
FuzzBytes ModelSeed(bool withRank) {
  CharDictionary dict;
  ModelConstants model;
  for (size_t i = 0; i < model.weights.size(); ++i)
    model.weights[i] = static_cast<int16_t>((i * 7919) % 4001) - 2000;
  dict.SetModel(model);
  if (withRank) {
    RankModel rank;
    for (size_t i = 0; i < rank.weights.size(); ++i) rank.weights[i] = float(int(i % 17) - 8) / 64.f;
    for (size_t c = 0; c < rank.trained.size(); c += 3) rank.trained[c] = 1;
    for (size_t i = 0; i < rank.templates.size(); ++i) rank.templates[i] = static_cast<int16_t>(i % 1000);
    dict.SetRank(rank);
  }
  ScratchFile file("seed.dat");
  dict.Write(file.Path());
  const std::string bytes = file.Read();
  FuzzBytes out(1 + bytes.size() - kTemplateBytes, 1);
  std::memcpy(out.data() + 1, bytes.data() + kTemplateBytes, bytes.size() - kTemplateBytes);
  return out;
}

FuzzBytes PairSeed() {
  std::map<int, std::pair<std::set<int>, std::set<int>>> lists;
  lists[10].first = {11, 12};
  lists[11].second = {10};
  std::vector<uint8_t> d1, d2;
  BuildPairLists(lists, d1, d2);
  FuzzBytes out = {0, static_cast<uint8_t>(d1.size() & 0xFF), static_cast<uint8_t>(d1.size() >> 8)};
  out.insert(out.end(), d1.begin(), d1.end());
  out.insert(out.end(), d2.begin(), d2.begin() + 64);
  return out;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() { return {PairSeed(), ModelSeed(false), ModelSeed(true)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  if (mode % 2 == 0) {
    const size_t n1 = in.U16();
    const std::string_view a = in.Take(n1);
    const std::string_view b = in.Take(in.Left());
    PairLists pairs;
    pairs.Set(std::vector<uint8_t>(a.begin(), a.end()), std::vector<uint8_t>(b.begin(), b.end()));
    for (int code : {0, 1, 10, 11, 3000, kClassCount - 1, kClassCount, 40000}) {
      FUZZ_CHECK(pairs.Followers(code).size() <= PairLists::kMaxBytes / 2);
      FUZZ_CHECK(pairs.Precursors(code).size() <= PairLists::kMaxBytes / 2);
    }
    return 0;
  }
  // The template store followed by the input as the model block.
  ScratchFile file("zdvdic.dat");
  const std::string_view rest = in.Take(in.Left());
  std::vector<uint8_t> bytes(kTemplateBytes + rest.size(), 0x40);
  if (!rest.empty()) std::memcpy(bytes.data() + kTemplateBytes, rest.data(), rest.size());
  file.Write(bytes.data(), bytes.size());
  CharDictionary dict;
  FUZZ_CHECK(dict.Load(file.Path()) == 0);
  if (!dict.HasModel()) return 0;
  PairLists pairs;
  LineReader reader(dict, pairs);
  // Three strokes and a box in a band of 40 rows.
  std::vector<uint8_t> band(120 * 40, 0);
  for (int y = 5; y < 35; ++y) band[y * 120 + 10] = band[y * 120 + 11] = band[y * 120 + 60] = 1;
  for (int x = 30; x < 50; ++x) band[8 * 120 + x] = band[30 * 120 + x] = 1;
  for (int y = 8; y < 31; ++y) band[y * 120 + 30] = band[y * 120 + 49] = 1;
  const std::vector<CharRecord> chars = reader.ReadBand(band.data(), 120, 40, 120, LineState{});
  FUZZ_CHECK(chars.size() <= static_cast<size_t>(kMaxLineChars));
  for (const CharRecord& c : chars) FUZZ_CHECK(c.cand.count <= 10);
  return 0;
}
