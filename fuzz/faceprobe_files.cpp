// FaceProbe.dll's readers: the network text file and the 8-bit patch. The first byte chooses
// ('N' a network, anything else a patch): a network read is whole and of supported sizes or
// nothing; a patch gives 1601 finite features or none.
#include <array>
#include <cmath>

#include "FaceFeatures.h"
#include "FaceNet.h"
#include "FuzzSupport.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::string patch(1078 + 1600, '\0');
  patch[0] = 'B';
  patch[1] = 'M';
  patch[18] = 40;
  patch[22] = 40;
  for (int i = 0; i < 1600; ++i) patch[size_t(1078 + i)] = char(i * 7);
  return {
      Bytes("N3 010 0x2 1\n0.5 0.25 -1.5\n" "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 0.5 -0.5"),
      Bytes("N2 3 1 0 0 0 1 x 2"),
      Bytes("N1 5 0 0 0"),
      Bytes("P" + patch),
      Bytes(std::string("P") + patch.substr(0, 1100)),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool network = in.Byte() == 'N';  // else a patch
  static ScratchFile file("face.in");
  file.Write(in.Rest());
  if (network) {
    const auto net = faceprobe::ReadFaceNetFile(file.Path());
    if (!net) return 0;
    FUZZ_CHECK(net->LayerCount() >= 2 && net->layers.back().units.size() == 1);
    FUZZ_CHECK(net->layers.front().units.size() <= size_t(faceprobe::kMaxInputs));
    std::array<float, faceprobe::kFeatureCount> inputs{};
    float score = -1;
    faceprobe::RunFaceNet(*net, inputs, std::span<float>(&score, 1));
    FUZZ_CHECK(score >= faceprobe::LogisticTable()[0] && score <= faceprobe::LogisticTable()[1999]);
    return 0;
  }
  std::array<float, faceprobe::kFeatureCount> features;
  features.fill(-7.0f);
  if (!faceprobe::MakeFaceFeatures(file.Path(), features, true)) {
    FUZZ_CHECK(features[0] == -7.0f && features[1600] == -7.0f);
    return 0;
  }
  for (float f : features) FUZZ_CHECK(std::isfinite(f));
  FUZZ_CHECK(features[1600] == 1.0f);
  return 0;
}
