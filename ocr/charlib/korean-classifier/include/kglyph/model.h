// model.h - the kglyph.db file format: reader with validation, writer, and the glyph features.
//
// Index
//   KglyphModel          the header values and the tables of a loaded file (owns the image)
//   ParseKglyphModel     validates a file image and builds the model; nullopt when refused
//   WriteKglyphModel     serialises model contents into a file image
//   ComputeGlyphFeatures the 392 feature bytes of an ink image
//   ProjectFeatures      the projected signed-byte vector of a feature vector
//   Classify             the candidate search over a model
//
// Notes
//  1. All numbers little-endian. Header of 24 bytes (ten int16, one int32), then table A,
//     mean (F int16), projection (P x F int16), prototypes (N x P int8), prototype classes
//     (N uint16), cluster centres (C x P int8), cluster ends (C int16).
//  2. The auxiliary table (N int8) follows the cluster ends when hasAuxTable is non-zero.
//  3. The model keeps the file image as loaded and reads its tables in place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "charlib/records.h"

namespace kglyph {

constexpr int kFeatureCount = 392;
constexpr int kHeaderBytes = 24;
constexpr int kMaxSide = 32765;
constexpr int kMaxCandidates = 10;
constexpr int kBestPrototypes = 40;

struct KglyphContents {
  std::int16_t tableARows = 0;
  std::int16_t tableARowBytes = 1;
  std::int16_t projectedCount = 8;
  std::int16_t reserved1 = 0;
  std::int16_t clustersSearched = 1;
  std::int16_t groupSplit = 1;
  std::int32_t reserved2 = 0;
  std::vector<std::uint8_t> tableA;        // tableARows x tableARowBytes
  std::vector<std::int16_t> mean;          // kFeatureCount
  std::vector<std::int16_t> projection;    // projectedCount x kFeatureCount
  std::vector<std::int8_t> prototypes;     // prototypeCount x projectedCount, cluster by cluster
  std::vector<std::uint16_t> classes;      // prototypeCount
  std::vector<std::int8_t> centres;        // clusterCount x projectedCount
  std::vector<std::int16_t> clusterEnds;   // clusterCount
  std::optional<std::vector<std::int8_t>> aux;  // prototypeCount, or no auxiliary table
};

// File image of the contents; counts come from the vector sizes. Header values that do not fit
// their int16 fields are written truncated, as the format stores them.
std::vector<std::uint8_t> WriteKglyphModel(const KglyphContents& contents);

class KglyphModel {
 public:
  int tableARows = 0, tableARowBytes = 0, featureCount = 0, projectedCount = 0;
  int prototypeCount = 0, clusterCount = 0, clustersSearched = 0, groupSplit = 0;
  bool hasAux = false;

  std::int16_t Mean(int i) const { return Read16(mean_ + 2 * i); }
  std::int16_t Projection(int r, int i) const {
    return Read16(projection_ + 2 * (static_cast<std::size_t>(r) * featureCount + i));
  }
  const std::int8_t* Prototype(int p) const {
    return reinterpret_cast<const std::int8_t*>(prototypes_ + static_cast<std::size_t>(p) * projectedCount);
  }
  std::uint16_t Class(int p) const { return static_cast<std::uint16_t>(Read16(classes_ + 2 * p)); }
  const std::int8_t* Centre(int c) const {
    return reinterpret_cast<const std::int8_t*>(centres_ + static_cast<std::size_t>(c) * projectedCount);
  }
  int ClusterEnd(int c) const { return Read16(ends_ + 2 * c); }
  std::int8_t Aux(int p) const { return aux_ ? static_cast<std::int8_t>(aux_[p]) : 0; }

 private:
  friend std::optional<KglyphModel> ParseKglyphModel(std::vector<std::uint8_t> image);
  static std::int16_t Read16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
  }
  std::vector<std::uint8_t> image_;
  const std::uint8_t *mean_ = nullptr, *projection_ = nullptr, *prototypes_ = nullptr,
                     *classes_ = nullptr, *centres_ = nullptr, *ends_ = nullptr, *aux_ = nullptr;

 public:
  KglyphModel() = default;
  KglyphModel(const KglyphModel&) = delete;
  KglyphModel& operator=(const KglyphModel&) = delete;
  KglyphModel(KglyphModel&& other) noexcept { *this = std::move(other); }
  KglyphModel& operator=(KglyphModel&& other) noexcept;
};

std::optional<KglyphModel> ParseKglyphModel(std::vector<std::uint8_t> image);

// Ink image: rows of width bytes, non-zero ink, row 0 on top. False when nothing is inked
// (features then all 0).
bool ComputeGlyphFeatures(const std::uint8_t* ink, int width, int height,
                          std::array<std::uint8_t, kFeatureCount>& features);

// The model's projection of a feature vector (projectedCount signed bytes).
std::vector<std::int8_t> ProjectFeatures(const KglyphModel& model,
                                         const std::array<std::uint8_t, kFeatureCount>& features);

enum class SearchRange { kAll, kFirstGroup, kSecondGroup };

// Candidates of a projected vector: best first, distinct classes, at most 10 entries written to
// out; returns their number. skipJamo leaves out classes 7428 and above.
int Classify(const KglyphModel& model, const std::vector<std::int8_t>& projected,
             SearchRange range, bool skipJamo, RECG_CANDIDATES& out);

// Distance adjustment of the second-group functions for very tall or very wide images; true
// when a distance changed (the list is then re-sorted).
bool ApplyAspectRule(int width, int height, std::int32_t mode, int count, RECG_CANDIDATES& out);

// floor(sqrt(v)) for v >= 0.
std::int64_t IntegerSqrt(std::int64_t v);

}  // namespace kglyph
