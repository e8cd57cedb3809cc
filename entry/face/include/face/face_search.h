// face_search.h - the face search: where the face of a cut photo is and how large it is, found by a
// genetic algorithm that compares candidate squares of a 90-pixel-wide copy of the photo with a
// built-in 28 x 28 grey face.
//
// Index
//   facesearch::*                 ranges, population sizes and limits
//   FaceRandom                    the search's random generator (RandomInt, RandomReal, Chance)
//   EncodeGenes, DecodeGenes      the byte code of (x, y, size) in 24 one-bit genes
//   SurvivorCount                 the survivors of one generation (431 of 720)
//   ResampleRect                  bilinear resampling of a rectangle of a grey picture
//   RemoveIlluminationPlane       a 28 x 28 patch freed of its least-squares brightness plane
//   IlluminationPlaneCoefficients the 784 x 3 least-squares table behind it
//   FaceTemplateValues            the 28 x 28 face, rows from the top
//   FaceSearch                    the search state: template, working pictures, population, memo
//   LocateFace                    the search of the calling thread on a grey photo
//   DrawsPerSearch                draws one complete search takes from its generator
//   ResetFaceSearchProcess        the process's search as if freshly started (for tests)
//   ProcessSeeded, SetProcessSeeded  the process's seeded flag
//
// Notes
//  1. Every expression is evaluated in extended precision (platform/fp.h); every conversion to an
//     integer truncates toward zero.
//  2. The values the search keeps (fitness, the cumulative sums, the factor of the working
//     picture, k of the score, the plane coefficients) are doubles; the steps and fractions of
//     ResampleRect are floats.
//  3. The generator is the calling thread's: its state starts at 1 in every thread, and only the
//     first draw of the process seeds it (state 4711, advanced once), so a search's result can
//     depend on the searches made before it on the same thread.
//  4. LocateFace uses the calling thread's generator and a FaceSearch of the calling thread; a
//     search keeps nothing from the one before it but the generator's state, so threads search
//     side by side and each gives what the same searches would give in turn on its generator.
//  5. A FaceSearch with a FaceRandom of its own is independent of the thread's generator.
//  6. Every complete search takes DrawsPerSearch() draws, whatever the picture; a search that
//     fails before it starts (note 12) takes none.
//  7. FaceRandom::Advance gives the state a number of draws leads to without drawing them, so a
//     photo's search can be given the state it would have had after the photos before it.
//  8. ResampleRect reads a rectangle that starts left of or above the picture through the clamped
//     pixel access (the edge pixels repeat), and a rectangle cut to nothing (starting at or
//     beyond the right or bottom edge) as the nearest edge pixels.
//  9. ResampleRect fails (destination empty) for an empty source or a destination size that
//     cannot be created.
// 10. A patch whose error E is 0 (equal to the scaled template) scores as if E were 1, the best
//     score there is; a patch whose sum S is 0 (black) takes k = 0 and so the worst error.
// 11. The generation sort is stable: individuals of equal fitness keep their order.
// 12. LocateFace fails (false, outputs untouched) for an empty picture and for a picture whose
//     90-pixel-wide copy is shorter than 60 rows, the lowest top a candidate square can have (a
//     picture much wider than tall): such a photo is too small for the search.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace facesearch {

struct Range {
  int lo;
  int hi;
};
constexpr Range kRangeX{35, 55};
constexpr Range kRangeY{50, 70};
constexpr Range kRangeSize{23, 45};

constexpr int kTemplateSide = 28;
constexpr int kPatchPixels = kTemplateSide * kTemplateSide;  // 784
constexpr int kWorkWidth = 90;                               // width of the working picture
constexpr int kGeneCount = 24;                               // 8 bits each for x, y and size
constexpr int kPopulation = 720;                             // 6 x 12 x 10 grid points
constexpr int kGenerations = 40;
constexpr int kMemoSize = (kRangeX.hi - kRangeX.lo + 1) * (kRangeY.hi - kRangeY.lo + 1) *
                          (kRangeSize.hi - kRangeSize.lo + 1);  // 10,143
// The working picture must reach the lowest top of a candidate square (y 70, size 23).
constexpr int kMinWorkHeight = kRangeY.hi - kRangeSize.lo / 2 + 1;  // 60

constexpr uint32_t kSeed = 4711;
constexpr uint32_t kMultiplier = 22695477;

}  // namespace facesearch

using FaceGenes = std::array<uint8_t, facesearch::kGeneCount>;

struct FaceIndividual {
  FaceGenes genes{};
  double fitness = 0;
};

// The 15-bit linear congruential generator of the search.
class FaceRandom {
 public:
  // A generator with a seeded flag of its own: it draws as the first thread of a fresh process.
  FaceRandom();
  // A generator sharing a process's seeded flag: only the first draw made under the flag seeds.
  explicit FaceRandom(std::atomic<bool>& processSeeded);
  FaceRandom(const FaceRandom&) = delete;
  FaceRandom& operator=(const FaceRandom&) = delete;

  // Seeds when the flag is not yet set, advances state = state * 22695477 + 1 (mod 2^32) and
  // returns (state >> 16) & 32767.
  int Next();
  // n draws into out, as n calls of Next give them.
  void NextDraws(int* out, int n);
  // a + (r mod (b - a + 1)).
  int RandomInt(int a, int b);
  // a + r / 32767 * (b - a).
  double RandomReal(double a, double b);
  // RandomReal(0, 1) < p.
  bool Chance(double p);

  uint32_t state() const { return state_; }
  void Reset(uint32_t state = 1) { state_ = state; }
  // Draws made by this generator since it was constructed.
  uint64_t draws() const { return draws_; }

  // The state n draws lead to from state (no seeding), in O(log n) steps.
  static uint32_t Advance(uint32_t state, uint64_t n);
  // The state the first draw of a process starts from once it has seeded: 4711 advanced once.
  static uint32_t SeededState();

  // The calling thread's generator under the process's seeded flag (state 1 in a new thread).
  static FaceRandom& ForThisThread();
  // The process's flag cleared and the calling thread's generator back to state 1.
  static void ResetProcess();

 private:
  uint32_t state_ = 1;
  uint64_t draws_ = 0;
  std::atomic<bool> ownSeeded_{false};
  std::atomic<bool>* seeded_;
};

// values = {x, y, size}. Byte b = trunc((v - lo) / (hi - lo) * 255), bits least significant first.
void EncodeGenes(FaceGenes& genes, const int values[3]);
// v = trunc(b / 255 * (hi - lo) + lo), clamped into [lo, hi].
void DecodeGenes(const FaceGenes& genes, int values[3]);

// trunc(n * (1 - 0.4)) in extended precision, made odd: 431 for 720.
int SurvivorCount(int populationSize);

// Draws of one complete search: each generation makes its children in pairs, each pair drawing
// two parents, one cut and one mutation chance per gene of both children (295,800 in all).
uint64_t DrawsPerSearch();

// destination := dw x dh resampled bilinearly from the w x h rectangle at (x, y) of source (cut to
// the picture at its right and bottom). False (destination empty) for an empty source or a
// destination that cannot be created.
bool ResampleRect(const C256BitMap& source, int x, int y, int w, int h, C256BitMap& destination,
                  int dw, int dh);

// A 28 x 28 patch minus its least-squares plane g(r, c) = c0 r + c1 c + c2, plus 155, clamped and
// truncated; the two lower corner triangles set to 155. A picture of another size is left alone.
void RemoveIlluminationPlane(C256BitMap& patch);

// Row r * 28 + c (r from the top): the weights of pixel (r, c) in c0, c1 and c2, that is the matrix
// (A^T A)^-1 A^T with A's rows (r, c, 1), rounded to eight significant digits. Computed once.
const std::array<std::array<double, 3>, facesearch::kPatchPixels>& IlluminationPlaneCoefficients();

// 784 grey values, row 0 at the top.
const uint8_t* FaceTemplateValues();

class FaceSearch {
 public:
  // Builds the template and the ranges.
  FaceSearch();
  FaceSearch(const FaceSearch&) = delete;
  FaceSearch& operator=(const FaceSearch&) = delete;

  // The whole search on a grey photo: working picture, search, result scaled back to the photo's
  // pixels. False (outputs untouched) for a photo too small for the search (see the notes).
  bool LocateFace(const C256BitMap& grey, int& x, int& y, int& size, FaceRandom& random);

  // The working picture the next RunFaceSearch scores on (copied); false when it is empty.
  bool SetWorkingPicture(const C256BitMap& working);
  const C256BitMap& WorkingPicture() const { return working_; }

  // One complete search on the working picture; returns the head of the population. Without a
  // working picture every chromosome scores 0.
  FaceIndividual RunFaceSearch(FaceRandom& random);
  // One generation of the 720 individuals.
  void NextGeneration(FaceRandom& random);
  // The memoised score of one chromosome.
  double FaceFitness(const FaceGenes& genes);
  // Every memo entry to "not computed".
  void ClearMemo();

  int SelectParent(FaceRandom& random) const;
  void CrossGenes(int parent1, int parent2, int child1, int child2, FaceRandom& random);
  static void MutateGenes(FaceGenes& genes, FaceRandom& random);

  const C256BitMap& Template() const { return template_; }
  const std::vector<FaceIndividual>& Population() const { return population_; }
  // Scores computed (not taken from the memo) since the memo was last cleared.
  int ComputedScores() const { return computedScores_; }
  const std::array<int, 3>& LastDecoded() const { return lastDecoded_; }

 private:
  C256BitMap template_;
  C256BitMap working_;
  C256BitMap patch_;
  std::vector<FaceIndividual> population_;
  std::vector<double> cumulative_;
  std::vector<double> memo_;
  std::array<int, 3> lastDecoded_{};
  int survivors_ = 0;
  int computedScores_ = 0;
};

// The face search of the calling thread on a grey photo, with the calling thread's generator:
// face centre (x, y) and face size in the photo's pixels. False for a photo too small for the
// search.
bool LocateFace(const C256BitMap& grey, int& x, int& y, int& size);

// The process's search as a freshly started process has it: the seeded flag cleared and the
// calling thread's generator at state 1.
void ResetFaceSearchProcess();

// The process's seeded flag: whether the first draw of the process was made. A caller that hands
// photos to threads of its own sets it as that first draw would.
bool ProcessSeeded();
void SetProcessSeeded(bool seeded);
