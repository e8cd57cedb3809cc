// Projection, the two-stage nearest-prototype search and the aspect rule.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charlib/korean_classes.h"
#include "kglyph/model.h"

namespace kglyph {
namespace {

// Projects the 392 features to a short signed-byte vector and finds the nearest prototypes in two
// stages. ProjectFeatures comes first and must use the same model as Classify, which compares its
// result with that model's centres. Classify ranks the clusters of the requested range in one
// BestList, ranks the prototypes of the chosen clusters in a second, and folds those into distinct
// classes. ApplyAspectRule is a separate later step on the finished candidates. The model is only
// read, and no state is kept between calls.
constexpr std::int64_t kDummyDistance = 100000000;

// An index of -1 marks a placeholder that no real entry has displaced yet.
struct Entry {
  std::int64_t distance;
  int index;
};

// A fixed-length list sorted by distance; a new entry goes after every entry whose distance is
// smaller or equal, and the last entry drops out.
class BestList {
 public:
  // Rising placeholder distances make the list sorted from the start, as the binary search in
  // Offer requires. A real distance not below the last placeholder is turned away.
  explicit BestList(int length) {
    for (int i = 0; i < length; ++i) entries_.push_back({kDummyDistance + i, -1});
  }
  // The list has length 0 when the second group has no clusters; -1 then avoids reading the back
  // of an empty vector.
  std::int64_t Worst() const { return entries_.empty() ? -1 : entries_.back().distance; }
  void Offer(std::int64_t distance, int index) {
    if (entries_.empty() || distance >= Worst()) return;
    auto pos = std::upper_bound(entries_.begin(), entries_.end(), distance,
                                [](std::int64_t d, const Entry& e) { return d < e.distance; });
    entries_.insert(pos, {distance, index});
    entries_.pop_back();
  }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Sum of squared differences. Eight bytes a step where the vector unit allows (projected
// vectors are a multiple of 8 long); the plain loop gives the same sums. A sum of up to 32767
// squares of at most 254 x 254 fits 32 bits per lane.
std::int64_t Distance(const std::int8_t* a, const std::int8_t* b, int length) {
  std::int64_t sum = 0;
  int i = 0;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (; i + 8 <= length; i += 8) {
    // Loads exactly eight bytes, so the last step does not read beyond the vector.
    const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i));
    // Sign-extend the bytes to 16 bits: interleave each with its sign mask.
    const __m128i wa = _mm_unpacklo_epi8(va, _mm_cmpgt_epi8(_mm_setzero_si128(), va));
    const __m128i wb = _mm_unpacklo_epi8(vb, _mm_cmpgt_epi8(_mm_setzero_si128(), vb));
    const __m128i d = _mm_sub_epi16(wa, wb);
    // Squares the eight differences and adds them in pairs, so each of the four lanes receives two
    // squares a step.
    acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
  }
  alignas(16) std::int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  sum = std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; i < length; ++i) {
    const int d = a[i] - b[i];
    sum += d * d;
  }
  return sum;
}

}  // namespace

std::vector<std::int8_t> ProjectFeatures(const KglyphModel& model,
                                         const std::array<std::uint8_t, kFeatureCount>& features) {
  std::array<std::int64_t, kFeatureCount> x{};
  // The root is rounded down before scaling: feature 200 gives 64 x 14 = 896, from which the mean
  // is taken.
  for (int i = 0; i < kFeatureCount; ++i) x[i] = 64 * IntegerSqrt(features[i]) - model.Mean(i);
  std::vector<std::int8_t> out(model.projectedCount);
  for (int r = 0; r < model.projectedCount; ++r) {
    std::int64_t sum = 0;
    for (int i = 0; i < kFeatureCount; ++i) sum += x[i] * model.Projection(r, i);
    // Both limits keep the shifted value within -127..127: 0x800000 >> 16 would be 128, and
    // anything below -0x7F0000 would reach -128 or less. Distance relies on this for its bound of
    // 254 per difference.
    if (sum < -0x7F0000) out[r] = -127;
    else if (sum >= 0x800000) out[r] = 127;
    else out[r] = static_cast<std::int8_t>(sum >> 16);
  }
  return out;
}

int Classify(const KglyphModel& model, const std::vector<std::int8_t>& projected, SearchRange range,
             bool skipJamo, RECG_CANDIDATES& out) {
  int first = 0, last = model.clusterCount;
  int searched = model.clustersSearched;
  if (range == SearchRange::kFirstGroup) last = model.groupSplit;
  if (range == SearchRange::kSecondGroup) {
    first = model.groupSplit;
    // The second group may hold fewer clusters than the file asks to search. With none at all the
    // list is empty and the result is 0 candidates.
    searched = std::min(searched, model.clusterCount - model.groupSplit);
  }
  const int P = model.projectedCount;
  BestList clusters(searched);
  for (int c = first; c < last; ++c) clusters.Offer(Distance(projected.data(), model.Centre(c), P), c);

  BestList prototypes(kBestPrototypes);
  for (const Entry& cluster : clusters.Entries()) {
    if (cluster.index < 0) continue;
    // Ends are cumulative: with ends 3 and 7, cluster 1 holds prototypes 3..6. Two equal ends make
    // an empty cluster.
    const int begin = cluster.index == 0 ? 0 : model.ClusterEnd(cluster.index - 1);
    const int end = model.ClusterEnd(cluster.index);
    for (int p = begin; p < end; ++p) {
      // Skipped before Offer, so that jamo prototypes take none of the 40 places.
      if (skipJamo && model.Class(p) >= charlib::kKoreanFirstJamo) continue;
      prototypes.Offer(Distance(projected.data(), model.Prototype(p), P), p);
    }
  }

  RECG_CANDIDATES found{};
  int n = 0;
  for (const Entry& e : prototypes.Entries()) {
    if (e.index < 0 || n == kMaxCandidates) break;
    const std::uint16_t cls = model.Class(e.index);
    // Entries come nearest first, so the first prototype of a class sets its distance and
    // auxiliary value, and later ones are dropped.
    if (std::find(found.cls, found.cls + n, cls) != found.cls + n) continue;
    found.cls[n] = cls;
    // Widened with its sign before the unsigned store: -1 becomes 0xFFFF, not 0x00FF.
    found.aux[n] = static_cast<std::uint16_t>(static_cast<std::int16_t>(model.Aux(e.index)));
    found.dist[n] = static_cast<std::uint16_t>(e.distance >> 5);
    ++n;
  }
  std::copy(found.cls, found.cls + n, out.cls);
  std::copy(found.aux, found.aux + n, out.aux);
  std::copy(found.dist, found.dist + n, out.dist);
  return n;
}

bool ApplyAspectRule(int width, int height, std::int32_t mode, int count, RECG_CANDIDATES& out) {
  bool changed = false;
  // Changes only the first match at or after from, which is enough because Classify yields
  // distinct classes.
  auto adjust = [&](int from, int cls, auto&& change) {
    for (int i = from; i < count; ++i) {
      if (out.cls[i] != cls) continue;
      out.dist[i] = static_cast<std::uint16_t>(change(int{out.dist[i]}));
      changed = true;
      return;
    }
  };
  // Strict comparison: a width of 10 needs a height of at least 51.
  if (5 * width < height) {
    if (mode == 'V') {
      // Starts at 1 because a hyphen already in first place needs no help. A distance of 100 drops
      // to 75, while the vertical line's 100 rises to 116.
      adjust(1, charlib::kClassFullHyphen, [](int d) { return d - d / 4; });
      adjust(0, charlib::kClassFullVerticalLine, [](int d) { return d + d / 6; });
    } else {
      adjust(0, charlib::kClassFullHyphen, [](int d) { return 2 * d; });
      adjust(0, charlib::kClassJamoI, [](int d) { return d + d / 6; });
    }
  } else if (5 * height < width) {
    adjust(0, charlib::kClassJamoEu, [](int d) { return d + d / 6; });
  }
  if (!changed) return false;
  // Class, auxiliary value and distance move together, so each candidate stays whole. Equal
  // distances cause no swap.
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (out.dist[j] < out.dist[i]) {
        std::swap(out.cls[i], out.cls[j]);
        std::swap(out.aux[i], out.aux[j]);
        std::swap(out.dist[i], out.dist[j]);
      }
    }
  }
  return true;
}

}  // namespace kglyph
