// FaceNet.h - the face network: a fully connected feed-forward network of logistic units
// without bias weights, its text file and its pseudo-random start.
//
// Index
//   FaceNetUnit, FaceNetLayer, FaceNet   the network (layer 0 is the input layer)
//   LogisticTable, kLogisticStep         the activation as a table of 2000 entries
//   FaceNetRandom                        the per-thread 64-bit linear congruential generator
//   NewFaceNet, RandomizeFaceNet         a network of given sizes with random weights
//   ReadFaceNetFile                      a network from its text file
//   ForwardLayer, RunFaceNet             the forward pass
//
// Notes
//  1. The network file is white-space separated text read with the C conversions "%i" (decimal,
//     octal with a leading 0, hexadecimal with 0x) and "%f" in the C locale.
//  2. It holds the layer count, the layer sizes, three parameters, then every weight (layer 1 up,
//     unit by unit, weight index fastest). Whatever follows the last weight is ignored.
//  3. ReadFaceNetFile yields nothing for a file that cannot be opened, ends early or holds an
//     item that does not convert, and for fewer than 2 or more than kMaxLayers layers.
//  4. It yields nothing as well for a layer size below 1, a first layer of more than kMaxInputs
//     units (the feature vector's length), a last layer of other than one unit (the score).
//  5. It yields nothing for more than kMaxUnits units or kMaxWeights weights in all.
//  6. Sums are accumulated in single precision, rounded after every addition; a unit's output
//     is the table entry (sum + 12) / kLogisticStep, in double precision, truncated, 0..1999.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace faceprobe {

constexpr int kLogisticEntries = 2000;
constexpr int kMaxLayers = 64;
constexpr int kMaxInputs = 1601;               // 1600 features and the flag
constexpr int64_t kMaxWeights = int64_t(1) << 24;
constexpr int64_t kMaxUnits = int64_t(1) << 18;  // all layers together
constexpr uint64_t kLoadingThreadSeed = 0x015A4E36;

struct FaceNetUnit {
  float output = 0;
  std::vector<float> weights;  // one per unit of the layer below; empty in the input layer
};

struct FaceNetLayer {
  std::vector<FaceNetUnit> units;
};

struct FaceNet {
  std::vector<FaceNetLayer> layers;
  float parameter1 = 0;
  float parameter2 = 0.25f;
  float parameter3 = 0;  // read from a file; nothing uses the three

  int LayerCount() const { return int(layers.size()); }
};

// The table step: 24/1999 rounded to single precision (bit pattern 0x3C44B4D4).
extern const float kLogisticStep;
const std::array<float, kLogisticEntries>& LogisticTable();

// Draws of the calling thread's generator: s = s x 0x0000015A00004E35 + 1 (mod 2^64), giving
// bits 32 to 62 of the new s. A thread starts at 1.
class FaceNetRandom {
 public:
  static uint32_t Next();
  static void Seed(uint64_t state);
};

// Nothing for fewer than two sizes.
std::unique_ptr<FaceNet> NewFaceNet(std::span<const int> sizes);
void RandomizeFaceNet(FaceNet& net, float scale);
std::unique_ptr<FaceNet> ReadFaceNetFile(const std::string& path);

float LogisticOf(float sum);
void ForwardLayer(const FaceNetLayer& previous, FaceNetLayer& layer);
// inputs holds at least the first layer's unit count; outputs, when given, receives the last
// layer's outputs (as many as it has units).
void RunFaceNet(FaceNet& net, std::span<const float> inputs, std::span<float> outputs = {});

}  // namespace faceprobe
