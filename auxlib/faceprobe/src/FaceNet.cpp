// FaceNet.cpp - the network, its table activation, its generator and its text file.
//
//   LogisticTable, LogisticOf
//   FaceNetRandom
//   NewFaceNet, RandomizeFaceNet
//   ReadFaceNetFile (ReadItems under the C locale)
//   ForwardLayer, RunFaceNet
#include "FaceNet.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

namespace faceprobe {

// Builds a layered network from random draws or from a text file, and evaluates it by turning each
// layer's stored outputs into weighted sums for the next. The file reader uses the same builder
// and then overwrites the drawn weights. Evaluation writes into the units themselves, so a network
// holds the results of one run at a time. Every sum passes through one activation table, which is
// built at first use and shared by all networks.
const float kLogisticStep = 24.0f / 1999.0f;

const std::array<float, kLogisticEntries>& LogisticTable() {
  static const std::array<float, kLogisticEntries> table = [] {
    std::array<float, kLogisticEntries> t{};
    for (int k = 0; k < kLogisticEntries; ++k) {
      // No entry is exactly 0.5: entries 999 and 1000 stand for sums of about -0.006 and +0.006.
      const double x = -12.0 + double(k) * double(kLogisticStep);
      t[size_t(k)] = float(1.0 / (1.0 + std::exp(-x)));
    }
    return t;
  }();
  return table;
}

float LogisticOf(float sum) {
  // The position is taken in double precision: a sum of 12.0000008 (-12 + 1999 s) lies at
  // 1999.00008 and so in the last entry, where single precision would round it below 1999.
  const double position = (double(sum) + 12.0) / double(kLogisticStep);
  const auto& table = LogisticTable();
  // NaN and values below 1 give entry 0; the comparison keeps the conversion in range.
  if (!(position >= 1.0)) return table[0];
  if (position >= double(kLogisticEntries)) return table[kLogisticEntries - 1];
  return table[size_t(int(position))];
}

namespace {
thread_local uint64_t g_randomState = 1;
constexpr uint64_t kMultiplier = 0x0000015A00004E35ull;
}  // namespace

uint32_t FaceNetRandom::Next() {
  // Unsigned overflow supplies the modulo 2^64. From state 1 the new state is 0x0000015A00004E36,
  // so the first draw is 0x15A, or 346.
  g_randomState = g_randomState * kMultiplier + 1;
  return uint32_t(g_randomState >> 32) & 0x7FFFFFFFu;
}

void FaceNetRandom::Seed(uint64_t state) { g_randomState = state; }

std::unique_ptr<FaceNet> NewFaceNet(std::span<const int> sizes) {
  if (sizes.size() < 2) return nullptr;
  auto net = std::make_unique<FaceNet>();
  net->layers.resize(sizes.size());
  for (size_t l = 0; l < sizes.size(); ++l) {
    // Only the number of sizes is checked here; the values must already be positive and of
    // reasonable size, which ReadFaceNetFile ensures through SizesSupported.
    net->layers[l].units.resize(size_t(sizes[l]));
    if (l == 0) continue;
    for (FaceNetUnit& unit : net->layers[l].units) unit.weights.assign(size_t(sizes[l - 1]), 0.0f);
  }
  RandomizeFaceNet(*net, 1.0f);
  return net;
}

void RandomizeFaceNet(FaceNet& net, float scale) {
  for (size_t l = 1; l < net.layers.size(); ++l) {
    for (FaceNetUnit& unit : net.layers[l].units) {
      for (float& w : unit.weights) {
        const uint32_t r = FaceNetRandom::Next();
        // The remainder runs from 0 to 32766, so weights reach -scale but stay just below +scale.
        // A draw of 346 at scale 1 gives about -0.97888.
        w = float((double(r % 32767) * (1.0 / 32767) - 0.5) * 2.0 * double(scale));
      }
    }
  }
}

namespace {

// fscanf under the C locale whatever the process's locale (a comma-decimal LC_NUMERIC would
// stop every "%f" at the point).
class CLocaleScope {
 public:
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", locale_t(0))) {
    // uselocale changes the calling thread only, so other threads keep their locale.
    if (c_ != locale_t(0)) previous_ = uselocale(c_);
  }
  ~CLocaleScope() {
    if (c_ == locale_t(0)) return;
    // The old locale must be back in place before c_ is freed, since a locale in use may not be
    // freed.
    uselocale(previous_);
    freelocale(c_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_;
  locale_t previous_ = locale_t(0);
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadInt(std::FILE* f, int& value) { return std::fscanf(f, "%i", &value) == 1; }
bool ReadFloat(std::FILE* f, float& value) { return std::fscanf(f, "%f", &value) == 1; }

bool SizesSupported(const std::vector<int>& sizes) {
  if (sizes.front() > kMaxInputs || sizes.back() != 1) return false;
  int64_t weights = 0, units = 0;
  for (size_t l = 0; l < sizes.size(); ++l) {
    if (sizes[l] < 1) return false;
    units += sizes[l];
    // Bounding the units first keeps the next product below 2^37, well within 64 bits.
    if (units > kMaxUnits) return false;
    if (l > 0) weights += int64_t(sizes[l]) * int64_t(sizes[l - 1]);
    if (weights > kMaxWeights) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FaceNet> ReadFaceNetFile(const std::string& path) {
  CLocaleScope cLocale;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) return nullptr;
  int layerCount = 0;
  if (!ReadInt(file.get(), layerCount) || layerCount < 2 || layerCount > kMaxLayers) return nullptr;
  std::vector<int> sizes(static_cast<size_t>(layerCount));
  for (int& n : sizes) {
    if (!ReadInt(file.get(), n)) return nullptr;
  }
  if (!SizesSupported(sizes)) return nullptr;
  // This draws a random value for every weight, so reading a file advances the calling thread's
  // generator even if a later item fails.
  auto net = NewFaceNet(sizes);
  if (!net || !ReadFloat(file.get(), net->parameter1) || !ReadFloat(file.get(), net->parameter2) ||
      !ReadFloat(file.get(), net->parameter3)) {
    return nullptr;
  }
  for (size_t l = 1; l < net->layers.size(); ++l) {
    for (FaceNetUnit& unit : net->layers[l].units) {
      for (float& w : unit.weights) {
        if (!ReadFloat(file.get(), w)) return nullptr;
      }
    }
  }
  return net;
}

void ForwardLayer(const FaceNetLayer& previous, FaceNetLayer& layer) {
  for (FaceNetUnit& unit : layer.units) {
    float sum = 0.0f;
    for (size_t k = 0; k < previous.units.size() && k < unit.weights.size(); ++k) {
      const float product = unit.weights[k] * previous.units[k].output;
      sum = sum + product;
    }
    unit.output = LogisticOf(sum);
  }
}

void RunFaceNet(FaceNet& net, std::span<const float> inputs, std::span<float> outputs) {
  if (net.layers.empty()) return;
  std::vector<FaceNetUnit>& input = net.layers.front().units;
  // Surplus inputs are dropped: a network of 1600 inputs ignores the flag at index 1600, while one
  // of 1601 can use it as a bias.
  for (size_t i = 0; i < input.size(); ++i) input[i].output = i < inputs.size() ? inputs[i] : 0.0f;
  // Layers must run upwards, because each one reads the outputs just stored in the layer below.
  for (size_t l = 1; l < net.layers.size(); ++l) ForwardLayer(net.layers[l - 1], net.layers[l]);
  const std::vector<FaceNetUnit>& last = net.layers.back().units;
  for (size_t i = 0; i < outputs.size() && i < last.size(); ++i) outputs[i] = last[i].output;
}

}  // namespace faceprobe
