// model.h - the jglyph.db file format (reader with validation, writer), the glyph normalisers,
// the feature extraction and the staged search of the Japanese classifier.
//
// Index
//   JglyphContents       the tables of a model, as a trainer builds them
//   WriteJglyphModel     file image of the contents (empty when a table has the wrong size)
//   JglyphModel          a validated file image, read in place
//   ParseJglyphModel     validates a file image; nullopt when refused
//   NormaliseBits / NormaliseBytes   a glyph image -> 64 x 64 0/1 image
//   RawFeatures          peripheral orientation counts and zone densities (768 bytes)
//   ExtractFeatures      thin-stroke thickening, raw features, projection -> 64 bytes
//   Distance / TemplateDistance      squared distances of feature vectors
//   SelectBest / SortPairs           the work-list selection and sort
//   AllRecog, NormalRecog, AllRecogFast, SymbolRecog   the recognisers over a model
//
// Notes
//  1. File layout, 2894252 bytes, every vector 64 unsigned bytes: coarse vectors of the 421
//     symbol classes (6355..6775) at 0; templates at 26944; the 256 cluster centres at 2276096;
//     the 6776 position vectors at 2292480.
//  2. Templates: class c < 6355 has 5 at 320c, class c >= 6355 has 8 at 2033600 + 512 (c - 6355).
//  3. Then 69804 bytes of model tables, and the projection, 64 rows of 768 int16 little-endian,
//     at 2795948.
//  4. The model tables live at the start of the 69804-byte area: "JGTB", a uint32 version (1),
//     the cluster start table and the position-to-class table for all 6776 positions (int16).
//     The rest of the area is zero.
//  5. The cluster start table is 258 int32: cluster k owns positions start[k] .. start[k+1] - 1,
//     start[0] = 0, start[256] = 6693, start[257] = 6776.
//  6. Validation: the file holds all five blocks; the tables are present; the cluster starts
//     are non-decreasing with the fixed ends. Bytes after the five blocks are ignored.
//  7. Validation: positions 0..6692 carry each class 0..6692 exactly once and the vertical group
//     positions carry classes 6693..6775; the 24 largest clusters and the vertical group fit the
//     work list of 1200 entries.
//  8. Projection sums are accumulated in 64 bits and then clamped to 0..255, so no weights can
//     make them wrap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "charlib/records.h"

namespace jglyph {

constexpr int kVector = 64;
constexpr int kRawFeatures = 768;
constexpr int kClassCount = 6776;
constexpr int kFirstSymbol = 6355;
constexpr int kSymbolClasses = 421;
constexpr int kClusterCount = 256;
constexpr int kClusteredPositions = 6693;
constexpr int kPositionCount = 6776;
constexpr int kKanjiTemplates = 5;
constexpr int kSymbolTemplates = 8;
constexpr int kWorkListSize = 1200;
constexpr int kClusterStageCount = 64;
constexpr int kNearestClusters = 24;
// The cluster stage leaves off after a cluster whose centre lies this far behind the nearest one
// (squared distance), once its work list holds kClusterStageCount entries.
constexpr int kClusterMargin = 7000;
// AllRecog and NormalRecog search all of the nearest clusters as well when the best distance
// they found is above this (the distance they report).
constexpr int kWideSearchBound = 120;

constexpr std::size_t kCoarseOffset = 0;
constexpr std::size_t kTemplateOffset = 26944;
constexpr std::size_t kCentreOffset = 2276096;
constexpr std::size_t kPositionOffset = 2292480;
constexpr std::size_t kTablesOffset = 2726144;
constexpr std::size_t kTablesBytes = 69804;
constexpr std::size_t kProjectionOffset = kTablesOffset + kTablesBytes;
constexpr std::size_t kFileBytes = 2894252;
constexpr std::size_t kTemplateBytes = kCentreOffset - kTemplateOffset;

using Vector = std::array<std::uint8_t, kVector>;
using Glyph64 = std::array<std::uint8_t, 64 * 64>;  // row after row, 1 = ink

struct JglyphContents {
  std::vector<std::uint8_t> coarse;          // kSymbolClasses x 64
  std::vector<std::uint8_t> templates;       // kTemplateBytes
  std::vector<std::uint8_t> centres;         // kClusterCount x 64
  std::vector<std::uint8_t> positions;       // kPositionCount x 64
  std::vector<std::int16_t> projection;      // 64 x kRawFeatures, row i for feature i
  std::vector<std::int32_t> clusterStart;    // kClusterCount + 2
  std::vector<std::int16_t> positionClass;   // kPositionCount
};

// Zeroed tables of the right sizes.
JglyphContents EmptyContents();

// Number of templates and byte offset (inside the templates block) of the first one.
int TemplateCount(int cls);
std::size_t TemplateByteOffset(int cls);

std::vector<std::uint8_t> WriteJglyphModel(const JglyphContents& contents);

class JglyphModel {
 public:
  JglyphModel() = default;

  const std::uint8_t* Coarse(int symbolIndex) const { return At(kCoarseOffset + std::size_t(symbolIndex) * kVector); }
  const std::uint8_t* Template(int cls, int t) const {
    return At(kTemplateOffset + TemplateByteOffset(cls) + std::size_t(t) * kVector);
  }
  const std::uint8_t* Centre(int k) const { return At(kCentreOffset + std::size_t(k) * kVector); }
  const std::uint8_t* Position(int p) const { return At(kPositionOffset + std::size_t(p) * kVector); }
  std::int16_t Weight(int i, int k) const {
    const std::uint8_t* p = At(kProjectionOffset + 2 * (std::size_t(i) * kRawFeatures + k));
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
  }
  int ClusterStart(int k) const { return clusterStart_[k]; }
  int PositionClass(int p) const { return positionClass_[p]; }

 private:
  friend std::optional<JglyphModel> ParseJglyphModel(std::vector<std::uint8_t> image);
  const std::uint8_t* At(std::size_t offset) const { return image_.data() + offset; }
  std::vector<std::uint8_t> image_;
  std::vector<int> clusterStart_;
  std::vector<int> positionClass_;
};

std::optional<JglyphModel> ParseJglyphModel(std::vector<std::uint8_t> image);

// First normaliser: packed rows of (width + 7) / 8 bytes, most significant bit leftmost.
void NormaliseBits(const std::uint8_t* bits, int width, int height, Glyph64& out);
// Second normaliser: rows of width bytes, non-zero ink.
void NormaliseBytes(const std::uint8_t* bytes, int width, int height, Glyph64& out);

// Thickens the glyph in place when its strokes are thin; true when it did.
bool ThickenThinStrokes(Glyph64& glyph);
// The 512 peripheral bytes followed by the 256 zone counts (no thickening).
std::array<std::uint8_t, kRawFeatures> RawFeatures(const Glyph64& glyph);
// Thickening, raw features and projection, with the model's weights or with a projection table
// of 64 x 768 int16 (row i for feature i).
Vector ExtractFeatures(const JglyphModel& model, Glyph64& glyph);
Vector ExtractFeatures(const std::vector<std::int16_t>& projection, Glyph64& glyph);

int Distance(const std::uint8_t* a, const std::uint8_t* b, int bytes = kVector);
// Smallest distance over the templates of the class, shifted right by 4; -1 outside 0..6775.
int TemplateDistance(const JglyphModel& model, const std::uint8_t* features, int cls);

struct Pair {
  std::int32_t dist;
  std::int32_t cls;
};
// Moves the k smallest distances to the front (Hoare selection with the element at k as pivot).
void SelectBest(Pair* list, int n, int k);
// Quicksort ascending by distance, first element as pivot.
void SortPairs(Pair* list, int n);

constexpr std::int32_t kModeVertical = 'V';
constexpr std::int32_t kModeHorizontal = 'H';

// Each writes class, 0 and the scaled distance into the record and returns the number written.
int AllRecog(const JglyphModel& model, const std::uint8_t* f, int width, int height,
             RECG_CANDIDATES& record, std::int32_t mode);
int NormalRecog(const JglyphModel& model, const std::uint8_t* f, RECG_CANDIDATES& record, std::int32_t mode);
int AllRecogFast(const JglyphModel& model, const std::uint8_t* f, RECG_CANDIDATES& record, std::int32_t mode);
int SymbolRecog(const JglyphModel& model, const std::uint8_t* f, int width, int height,
                RECG_CANDIDATES& record, std::int32_t mode);

// The cluster stage: the best (at most 64) entries of the work list; returns their number. With
// `leaveOff` false every one of the kNearestClusters nearest clusters is opened, however far.
int ClusterStage(const JglyphModel& model, const std::uint8_t* f, std::int32_t mode, Pair* list, bool leaveOff = true);

// True when AllRecog hands a glyph of this shape to the symbol recogniser.
bool GoesToSymbolRecog(int width, int height, std::int32_t mode);

}  // namespace jglyph
