// The staged search of the Japanese classifier: cluster centres, position vectors, templates,
// and the symbol recogniser with its fixed class lists.
#include <algorithm>
#include <utility>
#include <vector>

#include "jglyph/model.h"

namespace jglyph {
namespace {

constexpr int kL1[] = {6586, 6587, 6588, 6589, 6590, 6622, 6623};
constexpr int kL2[] = {75, 2985, 3497, 6612, 6613, 6617, 6620, 6621, 6645, 6688, 6689};
constexpr int kL3[] = {75, 2985, 3102, 3497, 6612, 6613, 6614, 6617, 6620, 6621, 6645, 6688, 6689};
constexpr int kL4[] = {6524, 6525, 6526, 6527, 6528, 6529, 6530, 6531, 6532, 6533, 6542, 6543, 6565,
                       6568, 6569, 6571, 6579, 6591, 6592, 6594, 6615, 6619, 6626, 6627, 6628, 6629,
                       6630, 6631, 6638, 6639, 6640, 6641, 6642, 6643};
constexpr int kL5[] = {6390, 6410, 6493, 6696, 6697, 6698, 6699, 6700, 6701, 6702, 6703, 6704, 6705,
                       6706, 6707, 6708, 6709, 6710, 6711, 6712, 6713};
constexpr int kVerticalTall[] = {6693, 6694, 6695};

constexpr int kSymbolPenalty = 320;

int Write(const Pair* list, int count, int shift, RECG_CANDIDATES& record) {
  const int n = std::min(count, 10);
  for (int i = 0; i < n; ++i) {
    record.cls[i] = static_cast<std::uint16_t>(list[i].cls);
    record.aux[i] = 0;
    record.dist[i] = static_cast<std::uint16_t>(std::min(list[i].dist >> shift, 0xFFFF));
  }
  return n;
}

// Selects and sorts the best ten of n entries; returns how many there are.
int BestTen(Pair* list, int n) {
  SelectBest(list, n, 10);
  const int count = std::min(n, 10);
  SortPairs(list, count);
  return count;
}

bool PenaltyExempt(int cls) { return (cls >= 6608 && cls <= 6611) || (cls >= 6662 && cls <= 6687); }

template <std::size_t N>
void Append(std::vector<Pair>& list, const int (&classes)[N]) {
  for (int c : classes) list.push_back({0, c});
}

}  // namespace

int Distance(const std::uint8_t* a, const std::uint8_t* b, int bytes) {
  int sum = 0;
  for (int k = 0; k < bytes; ++k) {
    const int d = int(a[k]) - int(b[k]);
    sum += d * d;
  }
  return sum;
}

int TemplateDistance(const JglyphModel& model, const std::uint8_t* features, int cls) {
  if (cls < 0 || cls >= kClassCount) return -1;
  int best = Distance(features, model.Template(cls, 0));
  for (int t = 1; t < TemplateCount(cls); ++t) best = std::min(best, Distance(features, model.Template(cls, t)));
  return best >> 4;
}

void SelectBest(Pair* a, int n, int k) {
  if (k <= 0 || n <= k) return;
  int l = 0, r = n - 1;
  while (l < r) {
    const int x = a[k].dist;
    int i = l, j = r;
    do {
      while (a[i].dist < x) ++i;
      while (x < a[j].dist) --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j < k) l = i;
    if (k < i) r = j;
  }
}

void SortPairs(Pair* a, int n) {
  // Explicit stack of ranges, the smaller one handled first so that it stays shallow.
  std::vector<std::pair<int, int>> ranges;
  if (n > 1) ranges.push_back({0, n - 1});
  while (!ranges.empty()) {
    const auto [l, r] = ranges.back();
    ranges.pop_back();
    const int x = a[l].dist;
    int i = l, j = r;
    do {
      while (a[i].dist < x) ++i;
      while (x < a[j].dist) --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) ranges.push_back({l, j});
    if (i < r) ranges.push_back({i, r});
  }
}

bool GoesToSymbolRecog(int w, int h, std::int32_t mode) {
  return w + 2 >= 3 * h || h + 2 >= 3 * w || (w < 8 && h < 8) || (mode == kModeVertical && w + 1 > 2 * h);
}

int ClusterStage(const JglyphModel& model, const std::uint8_t* f, std::int32_t mode, Pair* list, bool leaveOff) {
  Pair centres[kClusterCount];
  for (int k = 0; k < kClusterCount; ++k) centres[k] = {Distance(f, model.Centre(k)), k};
  for (int i = 0; i < kNearestClusters; ++i)
    for (int j = i + 1; j < kClusterCount; ++j)
      if (centres[j].dist < centres[i].dist) std::swap(centres[i], centres[j]);
  int n = 0;
  auto add = [&](int p) {
    if (n < kWorkListSize) list[n++] = {Distance(f, model.Position(p)), model.PositionClass(p)};
  };
  for (int k = 0; k < kNearestClusters; ++k) {
    const int c = centres[k].cls;
    for (int p = model.ClusterStart(c); p < model.ClusterStart(c + 1); ++p) add(p);
    if (leaveOff && centres[k].dist - centres[0].dist >= kClusterMargin && n >= kClusterStageCount) break;
  }
  if (mode == kModeVertical)
    for (int p = kClusteredPositions; p < kPositionCount; ++p) add(p);
  SelectBest(list, n, kClusterStageCount);
  return std::min(n, kClusterStageCount);
}

namespace {

// The cluster stage again with every one of the nearest clusters opened; the entries whose classes
// are not among list[0, n) yet are appended to the list. The new count.
int WideStage(const JglyphModel& model, const std::uint8_t* f, std::int32_t mode, Pair* list, int n) {
  Pair wide[kWorkListSize];
  const int m = ClusterStage(model, f, mode, wide, false);
  const int first = n;
  for (int i = 0; i < m && n < kWorkListSize; ++i) {
    bool known = false;
    for (int k = 0; k < first && !known; ++k) known = list[k].cls == wide[i].cls;
    if (!known) list[n++] = wide[i];
  }
  return n;
}

// Template distances of list[from, to); the smallest of list[0, to).
template <typename Score>
int ScoreRange(Pair* list, int from, int to, int best, Score score) {
  for (int i = from; i < to; ++i) {
    list[i].dist = score(list[i].cls);
    best = std::min(best, list[i].dist);
  }
  return best;
}

// The staged search, then, when its best match is still poor (a result distance above
// kWideSearchBound), the search again through all of the nearest clusters: grain and blur can
// carry a glyph of small print far from the trained shapes of its class, so that the clusters
// opened before the search leaves off do not hold it (す read as 寸 at 216, its own class at 65).
template <typename Score>
int SearchAndScore(const JglyphModel& model, const std::uint8_t* f, std::int32_t mode, Pair* list, Score score) {
  int n = ClusterStage(model, f, mode, list);
  const int best = ScoreRange(list, 0, n, 1 << 30, score);
  if ((best >> 2) > kWideSearchBound) {
    const int before = n;
    n = WideStage(model, f, mode, list, n);
    ScoreRange(list, before, n, best, score);
  }
  return n;
}

}  // namespace

int AllRecog(const JglyphModel& model, const std::uint8_t* f, int w, int h, RECG_CANDIDATES& record,
             std::int32_t mode) {
  if (GoesToSymbolRecog(w, h, mode)) return SymbolRecog(model, f, w, h, record, mode);
  Pair list[kWorkListSize];
  const int n = SearchAndScore(model, f, mode, list, [&](int cls) { return TemplateDistance(model, f, cls); });
  return Write(list, BestTen(list, n), 2, record);
}

int NormalRecog(const JglyphModel& model, const std::uint8_t* f, RECG_CANDIDATES& record, std::int32_t mode) {
  Pair list[kWorkListSize];
  const int n = SearchAndScore(model, f, mode, list, [&](int cls) {
    const int d = TemplateDistance(model, f, cls);
    return cls >= 6585 && !PenaltyExempt(cls) ? d + kSymbolPenalty : d;
  });
  return Write(list, BestTen(list, n), 2, record);
}

int AllRecogFast(const JglyphModel& model, const std::uint8_t* f, RECG_CANDIDATES& record, std::int32_t mode) {
  Pair list[kWorkListSize];
  const int n = ClusterStage(model, f, mode, list);
  for (int i = 0; i < n; ++i)
    if (list[i].cls >= 6585) list[i].dist += kSymbolPenalty;
  return Write(list, BestTen(list, n), 6, record);
}

int SymbolRecog(const JglyphModel& model, const std::uint8_t* f, int w, int h, RECG_CANDIDATES& record,
                std::int32_t mode) {
  const int ref = record.cls[4];
  const bool vertical = mode == kModeVertical;
  const bool small = ref != 0 && 3 * h < ref && 3 * w < ref;
  std::vector<Pair> list;
  if (!small) {
    const bool odd = w + 2 >= 3 * h || h + 2 >= 3 * w || (w < 8 && h < 8) || (vertical && w + 1 > 2 * h);
    if (!odd) {
      // Ordinary shape: every symbol class by the half-length coarse distance first.
      const int n = vertical ? kSymbolClasses : kClusteredPositions - kFirstSymbol;
      std::vector<Pair> coarse(n);
      for (int k = 0; k < n; ++k) coarse[k] = {Distance(f, model.Coarse(k), 32), kFirstSymbol + k};
      SelectBest(coarse.data(), n, kClusterStageCount);
      const int m = std::min(n, kClusterStageCount);
      for (int i = 0; i < m; ++i) coarse[i].dist = TemplateDistance(model, f, coarse[i].cls);
      return Write(coarse.data(), BestTen(coarse.data(), m), 2, record);
    }
    if (w < 8 && h < 8)
      Append(list, kL1);
    else if (w + 3 >= 4 * h)
      Append(list, kL2);
    else if (w + 2 >= 3 * h)
      Append(list, kL3);
    else if (h + 2 >= 3 * w)
      Append(list, kL4);
  } else {
    Append(list, kL1);
  }
  if (vertical) {
    if (w + 1 >= 2 * h) Append(list, kL5);
    if (h + 2 >= 3 * w) Append(list, kVerticalTall);
  }
  for (Pair& p : list) p.dist = TemplateDistance(model, f, p.cls);
  const int n = static_cast<int>(list.size());
  return Write(list.data(), BestTen(list.data(), n), 2, record);
}

}  // namespace jglyph
