// random.cpp - the search's generator: a 32-bit linear congruential state per thread and one
// "seeded" flag per process.
#include "face/face_search.h"
#include "platform/fp.h"

namespace {
std::atomic<bool> g_processSeeded{false};
}  // namespace

FaceRandom::FaceRandom() : seeded_(&ownSeeded_) {}

FaceRandom::FaceRandom(std::atomic<bool>& processSeeded) : seeded_(&processSeeded) {}

int FaceRandom::Next() {
  if (!seeded_->exchange(true)) {
    state_ = facesearch::kSeed;
    state_ = state_ * facesearch::kMultiplier + 1;
  }
  state_ = state_ * facesearch::kMultiplier + 1;
  return int((state_ >> 16) & 32767);
}

int FaceRandom::RandomInt(int a, int b) { return a + Next() % (b - a + 1); }

double FaceRandom::RandomReal(double a, double b) {
  const platform::extended r = Next();
  return double(a + r / 32767 * (platform::extended(b) - a));
}

bool FaceRandom::Chance(double p) { return RandomReal(0, 1) < p; }

FaceRandom& FaceRandom::ForThisThread() {
  thread_local FaceRandom generator(g_processSeeded);
  return generator;
}

void FaceRandom::ResetProcess() {
  g_processSeeded.store(false);
  ForThisThread().Reset();
}
