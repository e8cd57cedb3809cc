// jglyph.db: the writer and the validating reader.
#include <algorithm>
#include <cstring>

#include "jglyph/model.h"

namespace jglyph {
namespace {

// Defines the byte layout of the model and converts between it and the in-memory tables. The
// writer checks table sizes, then places each block at its fixed offset; the reader checks the
// marker and version before decoding cluster starts and position classes. Those checks matter
// because the search uses both tables as indices without testing them again. Vectors and weights
// stay in the raw image, which the parsed model takes over.
constexpr char kMagic[4] = {'J', 'G', 'T', 'B'};
constexpr std::uint32_t kTablesVersion = 1;
constexpr std::size_t kClusterStartAt = kTablesOffset + 8;
// The starts take 4 bytes each: one per cluster, the end of the last cluster and the end of all
// positions. The 2-byte classes follow directly.
constexpr std::size_t kPositionClassAt = kClusterStartAt + 4 * (kClusterCount + 2);
static_assert(kPositionClassAt + 2 * kPositionCount <= kTablesOffset + kTablesBytes);
// The projection is the last block, so it must end exactly at the file size.
static_assert(kProjectionOffset + 2 * kVector * kRawFeatures == kFileBytes);
static_assert(kTemplateBytes == std::size_t(kKanjiTemplates) * kVector * kFirstSymbol +
                                    std::size_t(kSymbolTemplates) * kVector * kSymbolClasses);

// Stores the low bytes first whatever the host order; 0x1234 in 2 bytes becomes 34 12. The caller
// keeps at + bytes within the buffer.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

std::uint32_t Get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint32_t(in[at + i]) << (8 * i);
  return v;
}

}  // namespace

int TemplateCount(int cls) { return cls < kFirstSymbol ? kKanjiTemplates : kSymbolTemplates; }

// Classes below kFirstSymbol come first with their own template count, so later offsets start
// after that whole block.
std::size_t TemplateByteOffset(int cls) {
  if (cls < kFirstSymbol) return std::size_t(cls) * kKanjiTemplates * kVector;
  return std::size_t(kFirstSymbol) * kKanjiTemplates * kVector +
         std::size_t(cls - kFirstSymbol) * kSymbolTemplates * kVector;
}

// Gives each table the exact size the writer demands, filled with zeros.
JglyphContents EmptyContents() {
  JglyphContents c;
  c.coarse.assign(std::size_t(kSymbolClasses) * kVector, 0);
  c.templates.assign(kTemplateBytes, 0);
  c.centres.assign(std::size_t(kClusterCount) * kVector, 0);
  c.positions.assign(std::size_t(kPositionCount) * kVector, 0);
  c.projection.assign(std::size_t(kVector) * kRawFeatures, 0);
  c.clusterStart.assign(kClusterCount + 2, 0);
  c.positionClass.assign(kPositionCount, 0);
  return c;
}

// Any table of the wrong size yields an empty result, not a partial file.
std::vector<std::uint8_t> WriteJglyphModel(const JglyphContents& c) {
  if (c.coarse.size() != std::size_t(kSymbolClasses) * kVector || c.templates.size() != kTemplateBytes ||
      c.centres.size() != std::size_t(kClusterCount) * kVector ||
      c.positions.size() != std::size_t(kPositionCount) * kVector ||
      c.projection.size() != std::size_t(kVector) * kRawFeatures ||
      c.clusterStart.size() != std::size_t(kClusterCount) + 2 || c.positionClass.size() != std::size_t(kPositionCount))
    return {};
  std::vector<std::uint8_t> out(kFileBytes, 0);
  std::copy(c.coarse.begin(), c.coarse.end(), out.begin() + kCoarseOffset);
  std::copy(c.templates.begin(), c.templates.end(), out.begin() + kTemplateOffset);
  std::copy(c.centres.begin(), c.centres.end(), out.begin() + kCentreOffset);
  std::copy(c.positions.begin(), c.positions.end(), out.begin() + kPositionOffset);
  std::memcpy(out.data() + kTablesOffset, kMagic, 4);
  Put(out, kTablesOffset + 4, kTablesVersion, 4);
  for (int k = 0; k < kClusterCount + 2; ++k)
    Put(out, kClusterStartAt + 4 * k, static_cast<std::uint32_t>(c.clusterStart[k]), 4);
  for (int p = 0; p < kPositionCount; ++p)
    Put(out, kPositionClassAt + 2 * p, static_cast<std::uint16_t>(c.positionClass[p]), 2);
  // Going through uint16 keeps the bit pattern of negative weights: -1 is stored as FF FF.
  for (std::size_t i = 0; i < c.projection.size(); ++i)
    Put(out, kProjectionOffset + 2 * i, static_cast<std::uint16_t>(c.projection[i]), 2);
  return out;
}

std::optional<JglyphModel> ParseJglyphModel(std::vector<std::uint8_t> image) {
  if (image.size() < kFileBytes) return std::nullopt;
  if (std::memcmp(image.data() + kTablesOffset, kMagic, 4) != 0 || Get(image, kTablesOffset + 4, 4) != kTablesVersion)
    return std::nullopt;
  JglyphModel m;
  m.clusterStart_.resize(kClusterCount + 2);
  for (int k = 0; k < kClusterCount + 2; ++k)
    m.clusterStart_[k] = static_cast<std::int32_t>(Get(image, kClusterStartAt + 4 * k, 4));
  if (m.clusterStart_[0] != 0 || m.clusterStart_[kClusterCount] != kClusteredPositions ||
      m.clusterStart_[kClusterCount + 1] != kPositionCount)
    return std::nullopt;
  std::vector<int> sizes;
  for (int k = 0; k < kClusterCount; ++k) {
    // With the end points fixed above, non-decreasing starts keep each cluster range inside the
    // clustered positions; empty clusters are allowed.
    if (m.clusterStart_[k + 1] < m.clusterStart_[k]) return std::nullopt;
    sizes.push_back(m.clusterStart_[k + 1] - m.clusterStart_[k]);
  }
  // Worst case for the search: the largest clusters are all opened and the unclustered positions
  // added. That total must fit the work list, because ClusterStage drops entries beyond it.
  std::partial_sort(sizes.begin(), sizes.begin() + kNearestClusters, sizes.end(), std::greater<int>());
  int largest = kPositionCount - kClusteredPositions;
  for (int k = 0; k < kNearestClusters; ++k) largest += sizes[k];
  if (largest > kWorkListSize) return std::nullopt;

  m.positionClass_.resize(kPositionCount);
  std::vector<bool> seen(kClusteredPositions, false);
  for (int p = 0; p < kPositionCount; ++p) {
    const int cls = static_cast<std::int16_t>(Get(image, kPositionClassAt + 2 * p, 2));
    if (p < kClusteredPositions) {
      // Distinct classes within range over this many positions mean each clustered class occurs
      // exactly once.
      if (cls < 0 || cls >= kClusteredPositions || seen[cls]) return std::nullopt;
      seen[cls] = true;
    } else if (cls < kClusteredPositions || cls >= kClassCount) {
      return std::nullopt;
    }
    m.positionClass_[p] = cls;
  }
  // A longer image is accepted, but its tail is cut off here.
  image.resize(kFileBytes);
  m.image_ = std::move(image);
  return m;
}

}  // namespace jglyph
