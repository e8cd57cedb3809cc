// Model contents from labelled feature vectors.
#include "jglyph/builder.h"

#include <algorithm>
#include <limits>

namespace jglyph {
namespace {

// Turns labelled 64-byte vectors into the tables that the model writer stores. Samples are grouped
// by class, and each group yields a rounded mean and a spread of templates. The means then order
// the clustered classes into a chain, which is cut into clusters of nearly equal size, each with a
// centre. The search reads positions by cluster, so class order, position vectors and cluster
// starts must all come from the same chain. A class without samples keeps zero vectors.
Vector Mean(const std::vector<const Vector*>& vs) {
  Vector m{};
  if (vs.empty()) return m;
  for (int k = 0; k < kVector; ++k) {
    long sum = 0;
    for (const Vector* v : vs) sum += (*v)[k];
    m[k] = static_cast<std::uint8_t>((sum + long(vs.size()) / 2) / long(vs.size()));
  }
  return m;
}

}  // namespace

std::vector<std::int16_t> ZoneProjection() {
  std::vector<std::int16_t> w(std::size_t(kVector) * kRawFeatures, 0);
  for (int i = 0; i < kVector; ++i) {
    const int br = i / 8, bc = i % 8;
    // Each output covers a 2 by 2 block of zone counts: i = 9 takes raw features 546, 547, 562 and
    // 563. A fully inked block sums to 64 * 16383, which the 14-bit shift in Project turns into
    // 63, giving 191 after the offset of 128.
    for (int zr = 2 * br; zr < 2 * br + 2; ++zr)
      for (int zc = 2 * bc; zc < 2 * bc + 2; ++zc) w[std::size_t(i) * kRawFeatures + 512 + 16 * zr + zc] = 16383;
  }
  return w;
}

JglyphContents BuildContents(const std::vector<std::int16_t>& projection, const std::vector<LabelledVector>& samples) {
  JglyphContents c = EmptyContents();
  // A projection of the wrong size is ignored and the weights stay zero.
  if (projection.size() == c.projection.size()) c.projection = projection;
  std::vector<std::vector<const Vector*>> byClass(kClassCount);
  for (const auto& s : samples)
    if (s.cls >= 0 && s.cls < kClassCount) byClass[s.cls].push_back(&s.v);

  std::vector<Vector> means(kClassCount);
  for (int cls = 0; cls < kClassCount; ++cls) {
    const auto& vs = byClass[cls];
    if (vs.empty()) continue;
    means[cls] = Mean(vs);
    // Templates.
    const int count = TemplateCount(cls);
    std::vector<const Vector*> chosen;
    if (int(vs.size()) <= count) {
      chosen = vs;
    } else {
      // Farthest-point choice: best[i] is the distance to the nearest reference so far, the mean
      // first and then each pick. One-dimensional samples 0, 4, 10 with mean 5 give 0 first (the
      // earlier of a tie), then 10.
      std::vector<int> best(vs.size(), std::numeric_limits<int>::max());
      const Vector* ref = &means[cls];
      for (int t = 0; t < count; ++t) {
        int pick = 0, far = -1;
        for (std::size_t i = 0; i < vs.size(); ++i) {
          best[i] = std::min(best[i], Distance(vs[i]->data(), ref->data()));
          if (best[i] > far) far = best[i], pick = int(i);
        }
        chosen.push_back(vs[pick]);
        ref = vs[pick];
      }
    }
    for (int t = 0; t < count; ++t) {
      // With too few samples the last one fills the remaining slots, which leaves the minimum over
      // templates unchanged, where a zero vector could match by itself.
      const Vector& v = *chosen[std::min<std::size_t>(t, chosen.size() - 1)];
      std::copy(v.begin(), v.end(), c.templates.begin() + TemplateByteOffset(cls) + std::size_t(t) * kVector);
    }
    if (cls >= kFirstSymbol)
      std::copy(means[cls].begin(), means[cls].end(), c.coarse.begin() + std::size_t(cls - kFirstSymbol) * kVector);
  }

  // Position order of the clustered classes: a nearest-neighbour chain over the classes with
  // samples, then the others in class order.
  std::vector<int> order, rest;
  std::vector<int> present;
  for (int cls = 0; cls < kClusteredPositions; ++cls) (byClass[cls].empty() ? rest : present).push_back(cls);
  std::vector<bool> used(present.size(), false);
  for (std::size_t n = 0, at = 0; n < present.size(); ++n) {
    used[at] = true;
    order.push_back(present[at]);
    int next = -1, nearest = std::numeric_limits<int>::max();
    for (std::size_t j = 0; j < present.size(); ++j) {
      if (used[j]) continue;
      const int d = Distance(means[present[at]].data(), means[present[j]].data());
      if (d < nearest) nearest = d, next = int(j);
    }
    if (next < 0) break;
    at = std::size_t(next);
  }
  order.insert(order.end(), rest.begin(), rest.end());
  for (int cls = kClusteredPositions; cls < kPositionCount; ++cls) order.push_back(cls);

  for (int p = 0; p < kPositionCount; ++p) {
    const int cls = order[p];
    c.positionClass[p] = static_cast<std::int16_t>(cls);
    std::copy(means[cls].begin(), means[cls].end(), c.positions.begin() + std::size_t(p) * kVector);
  }
  // The first extra clusters take one more position, so 10 positions in 4 clusters would split 3,
  // 3, 2, 2.
  const int base = kClusteredPositions / kClusterCount, extra = kClusteredPositions % kClusterCount;
  int start = 0;
  for (int k = 0; k < kClusterCount; ++k) {
    c.clusterStart[k] = start;
    const int size = base + (k < extra ? 1 : 0);
    std::vector<const Vector*> members;
    // Classes without samples are left out, since their zero means would drag the centre towards
    // zero.
    for (int p = start; p < start + size; ++p)
      if (!byClass[order[p]].empty()) members.push_back(&means[order[p]]);
    const Vector centre = Mean(members);
    std::copy(centre.begin(), centre.end(), c.centres.begin() + std::size_t(k) * kVector);
    start += size;
  }
  c.clusterStart[kClusterCount] = kClusteredPositions;
  c.clusterStart[kClusterCount + 1] = kPositionCount;
  return c;
}

}  // namespace jglyph
