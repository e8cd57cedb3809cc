// FaceProbe.cpp - the export of FaceProbe.dll and its one FaceCheck object.
//
// The thread that loads the library starts its generator at kLoadingThreadSeed, so the network
// built there without a file always gets the same weights; every other thread starts at 1.
#include "faceprobe/FaceProbe.h"

#include "FaceCheck.h"
#include "platform/paths.h"

namespace faceprobe {
namespace {

static_assert(FACEPROBE_MAX_WEIGHTS == kMaxWeights && FACEPROBE_MAX_UNITS == kMaxUnits);

FaceCheck& Module() {
  static FaceCheck check;
  return check;
}

// Runs in the loading thread when the library is loaded.
[[maybe_unused]] const bool g_loadingThreadSeeded = [] {
  FaceNetRandom::Seed(kLoadingThreadSeed);
  return true;
}();

}  // namespace
}  // namespace faceprobe

extern "C" float CheckFace(const char* imagePath, const char* netPath) {
  using namespace faceprobe;
  const std::string image = imagePath != nullptr ? platform::GbkPathToUtf8(imagePath) : "";
  const std::string net = netPath != nullptr ? platform::GbkPathToUtf8(netPath) : "";
  return Module().CheckFace(image, net);
}
