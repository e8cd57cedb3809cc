// FaceProbe.dll loaded by its Windows name in this (its loading) thread: without a network file
// its score is that of the seeded fresh network, and a later network path is not read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FaceCheck.h"
#include "FacePatch.h"
#include "faceprobe/FaceProbe.h"
#include "platform/module.h"

namespace {

using faceprobe_test::TempFolder;
using faceprobe_test::WritePatch;

TEST(FaceProbeLibraryTest, ScoresWithTheSeededNetworkAndKeepsIt) {
  const char* dir = std::getenv("SUITE_LIB_DIR");
  ASSERT_NE(dir, nullptr);
  platform::ModulePtr module(platform::LoadModule(dir, "FaceProbe.dll"));
  ASSERT_NE(module, nullptr);
  const auto check = platform::GetProcAs<decltype(&CheckFace)>(module.get(), "CheckFace");
  ASSERT_NE(check, nullptr);

  TempFolder folder;
  const std::string face = WritePatch(folder, "face.bmp", 40, 40, [](int x, int y) {
    const int dx = x - 20, dy = y - 18;
    return uint8_t(dx * dx + dy * dy < 150 ? 190 : 70 + y);
  });
  const std::string flat = WritePatch(folder, "flat.bmp", 40, 40, [](int, int) { return 128; });

  faceprobe::FaceCheck reference;
  faceprobe::FaceNetRandom::Seed(faceprobe::kLoadingThreadSeed);
  const float expected = reference.CheckFace(face, folder / "none.txt");

  const float score = check(face.c_str(), (folder / "none.txt").c_str());
  EXPECT_EQ(score, expected);
  EXPECT_EQ(check(flat.c_str(), "ignored.txt"), reference.CheckFace(flat, "ignored.txt"));
  const std::string bad = folder.Write("bad.txt", "1 1600");
  EXPECT_EQ(check(face.c_str(), bad.c_str()), score);  // the first network is kept
  EXPECT_EQ(check((folder / "missing.bmp").c_str(), bad.c_str()), FACEPROBE_NO_SCORE);
  EXPECT_EQ(check(nullptr, nullptr), FACEPROBE_NO_SCORE);
}

}  // namespace
