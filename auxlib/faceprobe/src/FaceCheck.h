// FaceCheck.h - the face check as one object: the network made at the first check and every
// check after it.
//
// Index
//   FaceCheck::EnsureFaceNet   the network from its file, or a fresh random one when there is
//                              no such file; kept from the first success on
//   FaceCheck::CheckFace       the network's output for a patch
//
// Notes
//  1. Paths are file-system paths.
//  2. A network path that names no regular file (missing, or a folder) gives the fresh network
//     of sizes 1600, 100, 20, 1 drawn from the calling thread's generator. A file that yields no
//     network keeps none, and the next check tries again.
//  3. CheckFace returns kNoScore (0), which no network output equals, when there is no network
//     or the patch cannot be read.
#pragma once

#include <memory>
#include <string>

#include "FaceNet.h"

namespace faceprobe {

constexpr float kNoScore = 0.0f;

class FaceCheck {
 public:
  void EnsureFaceNet(const std::string& netPath);
  float CheckFace(const std::string& imagePath, const std::string& netPath);
  const FaceNet* Net() const { return net_.get(); }

 private:
  std::unique_ptr<FaceNet> net_;
};

}  // namespace faceprobe
