// kglyph.db: validation of a file image and its writer.
#include <cstring>

#include "kglyph/model.h"

namespace kglyph {
namespace {

// Reads little-endian and signed, so FF FF gives -1. There is no bounds check: the caller must
// know that at + 1 lies inside the buffer.
std::int16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// Keeps the low 16 bits. A count of 40000 would be written without complaint and read back as
// -25536, which the parser refuses.
void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>((u >> s) & 0xFF));
}

}  // namespace

KglyphModel& KglyphModel::operator=(KglyphModel&& other) noexcept {
  // Without this test a self-move would end with the table pointers set to null.
  if (this == &other) return *this;
  tableARows = other.tableARows;
  tableARowBytes = other.tableARowBytes;
  featureCount = other.featureCount;
  projectedCount = other.projectedCount;
  prototypeCount = other.prototypeCount;
  clusterCount = other.clusterCount;
  clustersSearched = other.clustersSearched;
  groupSplit = other.groupSplit;
  hasAux = other.hasAux;
  // The table pointers point into the image buffer, which moves without reallocating.
  image_ = std::move(other.image_);
  mean_ = other.mean_;
  projection_ = other.projection_;
  prototypes_ = other.prototypes_;
  classes_ = other.classes_;
  centres_ = other.centres_;
  ends_ = other.ends_;
  aux_ = other.aux_;
  // The source no longer owns the buffer, so its pointers are cleared rather than left pointing
  // into memory that now belongs to this object.
  other.mean_ = other.projection_ = other.prototypes_ = other.classes_ = other.centres_ =
      other.ends_ = other.aux_ = nullptr;
  return *this;
}

std::optional<KglyphModel> ParseKglyphModel(std::vector<std::uint8_t> image) {
  // Must come before the Get16 calls, which trust their offsets.
  if (image.size() < static_cast<std::size_t>(kHeaderBytes)) return std::nullopt;
  KglyphModel m;
  m.tableARows = Get16(image, 0);
  m.tableARowBytes = Get16(image, 2);
  m.featureCount = Get16(image, 4);
  m.projectedCount = Get16(image, 6);
  // The field at offset 8 is skipped; the writer stores reserved1 there.
  m.prototypeCount = Get16(image, 10);
  m.clusterCount = Get16(image, 12);
  m.clustersSearched = Get16(image, 14);
  m.groupSplit = Get16(image, 16);
  m.hasAux = Get16(image, 18) != 0;

  if (m.tableARows < 0 || m.tableARowBytes <= 0 || m.featureCount != kFeatureCount) return std::nullopt;
  if (m.projectedCount <= 0 || m.projectedCount % 8 != 0) return std::nullopt;
  if (m.prototypeCount <= 0 || m.clusterCount <= 0) return std::nullopt;
  // Enforces 1 <= clustersSearched <= groupSplit <= clusterCount, so the first group holds at
  // least as many clusters as are searched.
  if (m.clustersSearched < 1 || m.clustersSearched > m.groupSplit || m.groupSplit > m.clusterCount)
    return std::nullopt;

  // Widened to 64 bits because several of the products below can come near 2^30, and their sum
  // would not fit a 32-bit int.
  const std::int64_t P = m.projectedCount, F = m.featureCount, N = m.prototypeCount, C = m.clusterCount;
  // Table sizes in bytes, in file order; WriteKglyphModel must append in this same order. Two
  // prototypes, two clusters, P = 8 and a 6-byte table A give 24 + 6 + 784 + 6272 + 16 + 4 + 16 +
  // 4 + 2 = 7128 bytes.
  const std::int64_t sizes[] = {std::int64_t{m.tableARows} * m.tableARowBytes, 2 * F, 2 * P * F, P * N,
                                2 * N, P * C, 2 * C, m.hasAux ? N : 0};
  std::int64_t offsets[8];
  std::int64_t at = kHeaderBytes;
  for (int t = 0; t < 8; ++t) {
    offsets[t] = at;
    at += sizes[t];
  }
  // A file may be longer than its tables, and extra bytes at the end are ignored.
  if (at > static_cast<std::int64_t>(image.size())) return std::nullopt;

  // The buffer moves into the model before base is taken, so the pointers refer to the storage the
  // model owns.
  m.image_ = std::move(image);
  const std::uint8_t* base = m.image_.data();
  m.mean_ = base + offsets[1];
  m.projection_ = base + offsets[2];
  m.prototypes_ = base + offsets[3];
  m.classes_ = base + offsets[4];
  m.centres_ = base + offsets[5];
  m.ends_ = base + offsets[6];
  m.aux_ = m.hasAux ? base + offsets[7] : nullptr;

  // Each end is exclusive and doubles as the start of the next cluster, so equal neighbours mean
  // an empty cluster. Starting from 0 also refuses a negative first end.
  int previous = 0;
  for (int c = 0; c < m.clusterCount; ++c) {
    const int end = m.ClusterEnd(c);
    if (end < previous) return std::nullopt;
    previous = end;
  }
  // The last cluster must stop exactly at the prototype count, so every prototype belongs to one
  // cluster.
  if (previous != m.prototypeCount) return std::nullopt;
  return m;
}

// Takes the counts from the vector lengths and checks nothing. Contents that do not fit together
// show up when the result is parsed.
std::vector<std::uint8_t> WriteKglyphModel(const KglyphContents& c) {
  std::vector<std::uint8_t> out;
  Put16(out, c.tableARows);
  Put16(out, c.tableARowBytes);
  Put16(out, static_cast<int>(c.mean.size()));
  Put16(out, c.projectedCount);
  Put16(out, c.reserved1);
  Put16(out, static_cast<int>(c.classes.size()));
  Put16(out, static_cast<int>(c.clusterEnds.size()));
  Put16(out, c.clustersSearched);
  Put16(out, c.groupSplit);
  Put16(out, c.aux ? 1 : 0);
  Put32(out, c.reserved2);
  out.insert(out.end(), c.tableA.begin(), c.tableA.end());
  for (auto v : c.mean) Put16(out, v);
  for (auto v : c.projection) Put16(out, v);
  for (auto v : c.prototypes) out.push_back(static_cast<std::uint8_t>(v));
  for (auto v : c.classes) Put16(out, v);
  for (auto v : c.centres) out.push_back(static_cast<std::uint8_t>(v));
  for (auto v : c.clusterEnds) Put16(out, v);
  if (c.aux)
    for (auto v : *c.aux) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace kglyph
