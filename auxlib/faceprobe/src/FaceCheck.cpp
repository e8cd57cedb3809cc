// FaceCheck.cpp - the module network and one check.
#include "FaceCheck.h"

#include <array>
#include <filesystem>

#include "FaceFeatures.h"

namespace faceprobe {

// Obtains a network once, then turns each patch into features and scores them with it. A run
// stores its unit outputs inside the kept network, so two calls on one object must not overlap.
void FaceCheck::EnsureFaceNet(const std::string& netPath) {
  if (net_) return;
  std::error_code ec;
  if (std::filesystem::is_regular_file(netPath, ec)) {
    net_ = ReadFaceNetFile(netPath);
    return;
  }
  constexpr int kSizes[] = {kPatchPixels, 100, 20, 1};
  net_ = NewFaceNet(kSizes);
}

float FaceCheck::CheckFace(const std::string& imagePath, const std::string& netPath) {
  EnsureFaceNet(netPath);
  if (!net_) return kNoScore;
  std::array<float, kFeatureCount> features{};
  if (!MakeFaceFeatures(imagePath, features, true)) return kNoScore;
  float score = kNoScore;
  RunFaceNet(*net_, features, std::span<float>(&score, 1));
  return score;
}

}  // namespace faceprobe
