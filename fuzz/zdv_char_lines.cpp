// Text lines of any ink through the character recogniser's passes: the first pass with its rule
// families, the number check and the number-line pass (first- and second-generation), with a
// model whose every class has a template, so that the rules and the digit rules see lists of
// every shape. The line never holds more characters than its table and every candidate list
// stays within its ten places.
#include "FuzzSupport.h"
#include "charrec/DataFiles.h"
#include "charrec/Recogniser.h"

using namespace zdv::charrec;

namespace {

constexpr int kHeader = 4;

const LineReader& Reader() {
  static CharDictionary dict = [] {
    CharDictionary d;
    ModelConstants model;
    for (size_t i = 0; i < model.weights.size(); ++i)
      model.weights[i] = static_cast<int16_t>((i * 7919) % 4001) - 2000;
    d.SetModel(model);
    uint32_t x = 12345;
    uint8_t* s = d.MutableStore();
    for (size_t i = 0; i < d.Store().size(); ++i) {
      x = x * 1103515245u + 12345u;
      s[i] = static_cast<uint8_t>(x >> 24);
    }
    return d;
  }();
  static PairLists pairs;
  static LineReader reader(dict, pairs);
  return reader;
}

// A band of boxes a digit wide with the given gaps: the shape of a number line.
FuzzBytes NumberSeed(uint8_t flags, int cells, int gap) {
  const int w = 18, h = 30, width = 4 + cells * (w + gap), height = h + 6;
  FuzzBytes out = {flags, 6, static_cast<uint8_t>(width / 2), static_cast<uint8_t>(height)};
  std::vector<uint8_t> bits((size_t(width) * height + 7) / 8, 0);
  for (int k = 0; k < cells; ++k)
    for (int y = 3; y < 3 + h; ++y)
      for (int x = 2 + k * (w + gap); x < 2 + k * (w + gap) + w; ++x) {
        // A ring: the ink of a 0.
        const bool edge = y < 6 || y >= h || x < 5 + k * (w + gap) || x >= k * (w + gap) + w - 1;
        if (!edge) continue;
        const size_t p = size_t(y) * width + x;
        bits[p / 8] |= uint8_t(1u << (p % 8));
      }
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {NumberSeed(0, 18, 6), NumberSeed(1, 18, 4), NumberSeed(0, 15, 12), NumberSeed(2, 10, 3)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  FuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  const int lineIndex = in.Byte() % 8;
  const int width = 8 + 2 * (in.Byte() % 250);  // up to 506 columns
  const int height = 4 + in.Byte() % 100;
  const std::string_view bits = in.Take(in.Left());
  std::vector<uint8_t> band(size_t(width) * height, 0);
  for (size_t p = 0; p < band.size() && p / 8 < bits.size(); ++p)
    band[p] = (static_cast<uint8_t>(bits[p / 8]) >> (p % 8)) & 1;
  LineState state;
  state.lineIndex = lineIndex;
  state.lastLineIndex = 6;
  state.numberLine = flags & 1;
  state.directPass = flags & 2;
  state.runMode = (flags >> 2) & 1;
  state.addressTail = flags & 8;
  const std::vector<CharRecord> chars = Reader().ReadBand(band.data(), width, height, width, state);
  FUZZ_CHECK(chars.size() <= static_cast<size_t>(kMaxLineChars));
  for (const CharRecord& c : chars) FUZZ_CHECK(c.cand.count >= 0 && c.cand.count <= 10);
  return 0;
}
