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
  // The flag is read before it is exchanged: once set it stays set, and threads drawing side by
  // side then share its cache line without writing it.
  if (!seeded_->load(std::memory_order_acquire) && !seeded_->exchange(true)) {
    state_ = facesearch::kSeed;
    state_ = state_ * facesearch::kMultiplier + 1;
  }
  state_ = state_ * facesearch::kMultiplier + 1;
  ++draws_;
  return int((state_ >> 16) & 32767);
}

void FaceRandom::NextDraws(int* out, int n) {
  if (n <= 0) return;
  // Only the first draw can seed: the flag stays set after it.
  out[0] = Next();
  uint32_t state = state_;
  for (int i = 1; i < n; ++i) {
    state = state * facesearch::kMultiplier + 1;
    out[i] = int((state >> 16) & 32767);
  }
  state_ = state;
  draws_ += uint64_t(n - 1);
}

uint32_t FaceRandom::Advance(uint32_t state, uint64_t n) {
  // x -> a x + c composed with itself: (a, c) -> (a a, a c + c), all mod 2^32.
  uint32_t a = facesearch::kMultiplier, c = 1;
  uint32_t totalA = 1, totalC = 0;
  while (n > 0) {
    if (n & 1) {
      totalA = totalA * a;
      totalC = totalC * a + c;
    }
    c = c * a + c;
    a = a * a;
    n >>= 1;
  }
  return totalA * state + totalC;
}

uint32_t FaceRandom::SeededState() { return facesearch::kSeed * facesearch::kMultiplier + 1; }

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

bool ProcessSeeded() { return g_processSeeded.load(); }
void SetProcessSeeded(bool seeded) { g_processSeeded.store(seeded); }

void FaceRandom::ResetProcess() {
  g_processSeeded.store(false);
  ForThisThread().Reset();
}
