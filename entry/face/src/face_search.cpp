// face_search.cpp - the gene code, the memoised score and the generations of the face search.
#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "face/face_search.h"
#include "fast_trunc.h"
#include "score_sum.h"
#include "score_term.h"
#include "platform/fp.h"

namespace {

using namespace facesearch;
using platform::extended;

constexpr Range kRanges[3] = {kRangeX, kRangeY, kRangeSize};
constexpr int kGridX = 6, kGridY = 12, kGridSize = 10;
static_assert(kGridX * kGridY * kGridSize == kPopulation);
constexpr double kReplacedShare = 0.4;   // share of a generation replaced by children
constexpr double kMutationChance = 0.01;
constexpr int kBytesPerValue = 8;
constexpr long kTemplateSum = 121667;     // sum of the template the patch is scaled to
constexpr double kScoreScale = 784000;

// The sum of a patch's pixels. A patch's rows have no fill (28 is a multiple of 4), so its bytes
// are summed as one run, sixteen at a time where the processor has SSE2.
long PatchSum(const C256BitMap& patch) {
  if (patch.stride != patch.width) {
    long sum = 0;
    for (int r = 0; r < patch.height; ++r) {
      const uint8_t* row = patch.Row(r);
      for (int c = 0; c < patch.width; ++c) sum += row[c];
    }
    return sum;
  }
  const uint8_t* p = patch.pixels.get();
  const size_t n = patch.ByteSize();
  size_t i = 0;
  uint64_t sum = 0;
#ifdef __SSE2__
  __m128i lanes = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16)
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                              _mm_setzero_si128()));
  sum = uint64_t(_mm_cvtsi128_si64(lanes)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
  for (; i < n; ++i) sum += p[i];
  return long(sum);
}

// The eight gene bytes of a value as its bits, bit 0 first (only each byte's lowest bit counts).
int GeneByte(const uint8_t* bits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Byte i's low bit lies at bit 8i; the product moves it to bit 56 + i, with nothing else
  // reaching or carrying into the top byte.
  uint64_t word;
  std::memcpy(&word, bits, 8);
  return int(((word & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
#else
  int b = 0;
  for (int bit = 0; bit < kBytesPerValue; ++bit) b |= (bits[bit] & 1) << bit;
  return b;
#endif
}

int MemoIndex(const int v[3]) {
  const int spanY = kRangeY.hi - kRangeY.lo + 1, spanSize = kRangeSize.hi - kRangeSize.lo + 1;
  return ((v[0] - kRangeX.lo) * spanY + (v[1] - kRangeY.lo)) * spanSize + (v[2] - kRangeSize.lo);
}

}  // namespace

void EncodeGenes(FaceGenes& genes, const int values[3]) {
  // The byte of every value inside each range, made once by the same expression.
  constexpr int kMaxSpan = 32;
  static_assert(kRangeX.hi - kRangeX.lo < kMaxSpan && kRangeY.hi - kRangeY.lo < kMaxSpan &&
                kRangeSize.hi - kRangeSize.lo < kMaxSpan);
  struct Table {
    int byte[3][kMaxSpan];
    Table() {
      for (int k = 0; k < 3; ++k)
        for (int d = 0; d <= kRanges[k].hi - kRanges[k].lo; ++d)
          byte[k][d] = platform::TruncInt(extended(d) / (kRanges[k].hi - kRanges[k].lo) * 255);
    }
  };
  static const Table table;
  for (int k = 0; k < 3; ++k) {
    const Range& range = kRanges[k];
    const int d = values[k] - range.lo;
    const int b = d >= 0 && d <= range.hi - range.lo
                      ? table.byte[k][d]
                      : platform::TruncInt(extended(d) / (range.hi - range.lo) * 255);
    for (int bit = 0; bit < kBytesPerValue; ++bit)
      genes[k * kBytesPerValue + bit] = uint8_t((b >> bit) & 1);
  }
}

void DecodeGenes(const FaceGenes& genes, int values[3]) {
  // The value of every byte of each range, made once by the same expression.
  struct Table {
    int value[3][256];
    Table() {
      for (int k = 0; k < 3; ++k) {
        const Range& range = kRanges[k];
        for (int b = 0; b < 256; ++b) {
          const int v = platform::TruncInt(extended(b) / 255 * (range.hi - range.lo) + range.lo);
          value[k][b] = std::clamp(v, range.lo, range.hi);
        }
      }
    }
  };
  static const Table table;
  static_assert(kBytesPerValue == 8);
  for (int k = 0; k < 3; ++k) values[k] = table.value[k][GeneByte(genes.data() + k * kBytesPerValue)];
}

int SurvivorCount(int populationSize) {
  // 1 - 0.4 is formed from the double 0.4 in extended precision: 720 * 0.59999... < 432.
  int k = platform::TruncInt(populationSize * (extended(1) - extended(kReplacedShare)));
  if (k % 2 == 0) ++k;
  return k;
}

FaceSearch::FaceSearch() {
  template_.Create(kTemplateSide, kTemplateSide);
  const uint8_t* values = FaceTemplateValues();
  for (int r = 0; r < kTemplateSide; ++r)
    for (int c = 0; c < kTemplateSide; ++c) template_.SetPixel(c, r, values[r * kTemplateSide + c]);
  memo_.assign(kMemoSize, -1.0);
  IlluminationPlaneCoefficients();  // built once, before the first score
}

void FaceSearch::ClearMemo() {
  std::fill(memo_.begin(), memo_.end(), -1.0);
  computedScores_ = 0;
}

bool FaceSearch::SetWorkingPicture(const C256BitMap& working) {
  if (working.Empty()) return false;
  working_.Assign(working);
  return !working_.Empty();
}

double FaceSearch::FaceFitness(const FaceGenes& genes) {
  int v[3];
  DecodeGenes(genes, v);
  lastDecoded_ = {v[0], v[1], v[2]};
  double& memo = memo_[MemoIndex(v)];
  if (memo != -1.0) return memo;

  const int half = v[2] / 2;
  if (!ResampleRect(working_, v[0] - half, v[1] - half, v[2], v[2], patch_, kTemplateSide,
                    kTemplateSide))
    return memo = 0.0;  // no working picture: nothing scores
  RemoveIlluminationPlane(patch_);
  const long sum = PatchSum(patch_);
  // A black patch cannot be scaled to the template: k = 0 gives it the worst error.
  const double k = sum > 0 ? double(extended(kTemplateSum) / sum) : 0.0;
  const facesearch::ScaleFactor factor(k);
  const long error =
      long(facesearch::PatchError(template_, patch_, factor, facesearch::PatchErrorVectorised()));
  // A patch equal to the scaled template (E = 0) gets the best score, that of E = 1.
  memo = double(extended(kScoreScale) / std::max(error, 1L));
  ++computedScores_;
  return memo;
}

int FaceSearch::SelectParent(FaceRandom& random) const {
  const int k = survivors_;
  const double r = random.RandomReal(0, cumulative_[k - 1]);
  // The first of the k - 1 running sums beyond r. Fitness is never negative, so the sums never
  // fall and a binary search finds what a scan from the front would.
  const auto end = cumulative_.begin() + (k - 1);
  const auto found = std::upper_bound(cumulative_.begin(), end, r);
  return found == end ? k - 2 : int(found - cumulative_.begin());
}

void FaceSearch::CrossGenes(int parent1, int parent2, int child1, int child2, FaceRandom& random) {
  const int cut = random.RandomInt(1, kGeneCount - 1);
  const FaceGenes a = population_[parent1].genes, b = population_[parent2].genes;
  FaceGenes& c = population_[child1].genes;
  FaceGenes& d = population_[child2].genes;
  for (int i = 0; i < kGeneCount; ++i) {
    c[i] = i < cut ? a[i] : b[i];
    d[i] = i < cut ? b[i] : a[i];
  }
}

void FaceSearch::MutateGenes(FaceGenes& genes, FaceRandom& random) {
  // Chance(0.01) is true for the draws below a threshold (RandomReal rises with the draw):
  // found once from the same expression.
  static const int threshold = [] {
    int n = 0;
    while (n <= 32767 && double(extended(n) / 32767 * (extended(1) - 0)) < kMutationChance) ++n;
    return n;
  }();
  int draws[kGeneCount];
  random.NextDraws(draws, kGeneCount);
  for (int i = 0; i < kGeneCount; ++i)
    if (draws[i] < threshold) genes[size_t(i)] ^= 1;
}

void FaceSearch::NextGeneration(FaceRandom& random) {
  std::stable_sort(population_.begin(), population_.end(),
                   [](const FaceIndividual& a, const FaceIndividual& b) { return a.fitness > b.fitness; });
  const int n = int(population_.size());
  survivors_ = SurvivorCount(n);
  double running = 0;
  for (int j = 0; j < survivors_; ++j) {
    running = double(extended(running) + population_[j].fitness);
    cumulative_[j] = running;
  }
  for (int i = survivors_; i < n; i += 2) {
    const int a = SelectParent(random);
    const int b = SelectParent(random);
    CrossGenes(a, b, i - 1, i, random);
    MutateGenes(population_[i - 1].genes, random);
    MutateGenes(population_[i].genes, random);
    population_[i - 1].fitness = FaceFitness(population_[i - 1].genes);
    population_[i].fitness = FaceFitness(population_[i].genes);
  }
}

FaceIndividual FaceSearch::RunFaceSearch(FaceRandom& random) {
  ClearMemo();
  population_.clear();
  population_.reserve(kPopulation);
  for (int q = 0; q < kGridX; ++q)
    for (int j = 0; j < kGridY; ++j)
      for (int i = 0; i < kGridSize; ++i) {
        const int values[3] = {
            platform::TruncInt(kRangeX.lo + extended(q * (kRangeX.hi - kRangeX.lo + 1)) / kGridX),
            platform::TruncInt(kRangeY.lo + extended(j * (kRangeY.hi - kRangeY.lo + 1)) / kGridY),
            platform::TruncInt(kRangeSize.lo +
                               extended(i * (kRangeSize.hi - kRangeSize.lo + 1)) / kGridSize)};
        FaceIndividual individual;
        EncodeGenes(individual.genes, values);
        population_.push_back(individual);
      }
  for (FaceIndividual& individual : population_) individual.fitness = FaceFitness(individual.genes);
  cumulative_.assign(population_.size(), 0.0);
  for (int g = 0; g < kGenerations; ++g) NextGeneration(random);
  return population_.front();
}

bool FaceSearch::LocateFace(const C256BitMap& grey, int& x, int& y, int& size, FaceRandom& random) {
  if (grey.Empty()) return false;
  const double factor = double(extended(kWorkWidth) / grey.width);
  const extended rows = grey.height * extended(factor);
  if (rows < kMinWorkHeight) return false;  // too small for the search (or far wider than tall)
  const int workHeight = platform::TruncInt(rows);
  if (!ResampleRect(grey, 0, 0, grey.width, grey.height, working_, kWorkWidth, workHeight))
    return false;
  const FaceIndividual best = RunFaceSearch(random);
  int v[3];
  DecodeGenes(best.genes, v);
  x = platform::TruncInt(v[0] / extended(factor));
  y = platform::TruncInt(v[1] / extended(factor));
  size = platform::TruncInt(v[2] / extended(factor));
  return true;
}

uint64_t DrawsPerSearch() {
  const int survivors = SurvivorCount(kPopulation);
  const uint64_t pairs = (kPopulation - survivors + 1) / 2;
  return uint64_t(kGenerations) * pairs * (2 + 1 + 2 * kGeneCount);
}

bool LocateFace(const C256BitMap& grey, int& x, int& y, int& size) {
  thread_local FaceSearch search;
  return search.LocateFace(grey, x, y, size, FaceRandom::ForThisThread());
}

void ResetFaceSearchProcess() { FaceRandom::ResetProcess(); }
