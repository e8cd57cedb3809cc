// DataFiles.h - the recogniser's data files: the character dictionary zdvdic.dat with its
// model block, and the pair lists Dst1.dat / Dst2.dat.
//
//   CharDictionary    templates, projection weights, special templates and class priors
//   PairLists         codes that may follow or precede a code
//   BuildPairLists    the two pair-list files from follow/precede sets
//
// Notes
//  1. zdvdic.dat starts with 2,169,728 template bytes (coarse and fine templates of the Chinese
//     and the letter-and-digit classes). A shorter file fills only the beginning; the rest of
//     the store stays zero.
//  2. The trained constants of the classifier follow the templates as one model block: the tag
//     "ZDVMODEL", a 32-bit version, the projection weights, the 58 Chinese and the 18
//     letter-and-digit special templates, and 6764 signed class priors.
//  3. The projection weights are a plane of low bytes and a plane of high bytes, 64 x 768 each;
//     a weight is 256 x high + low - 32768.
//  4. A file without a whole model block loads (its templates are used) but has no model:
//     HasModel() is false and the recogniser reads nothing with it.
//  5. After loading, the excluded classes carry the prior mark 156 (as an unsigned byte) and the
//     re-admitted classes with a negative prior carry 3.
//  6. Dst2.dat holds one 16-bit position per code into Dst1.dat. An entry of Dst1.dat is k, an
//     unused unit, list 1 (followers) ended by 0xFFFF, and at e + k list 2 (precursors) ended
//     by 0xFFFF.
//  7. A look-alike block may follow the model block: the tag "ZDVRANK1", the input and output
//     sizes (32-bit), the float32 weights and offsets of a second projection of the raw and
//     the fine direction features, a trained flag per Chinese class and the classes' 16-bit
//     templates in that projection (value x 64). Without it the classifier ranks by the
//     feature code alone.
//  8. Both pair-list files are read up to 20,000 bytes. Every look-up is bounded by the stored units: a
//     position or a list outside them reads as empty.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charrec/CodeSpace.h"

namespace zdv::charrec {

constexpr int kFeatureBytes = 64;
constexpr int kRawFeatures = 768;
constexpr int kFineHanzi = 4;
constexpr int kFineAlnum = 8;
constexpr int kHanziSpecials = 58;
constexpr int kAlnumSpecials = 18;
constexpr size_t kCoarseHanziAt = 0;
constexpr size_t kCoarseAlnumAt = 430144;
constexpr size_t kFineHanziAt = 432256;
constexpr size_t kFineAlnumAt = 2152832;
constexpr size_t kTemplateBytes = 2169728;
constexpr char kModelTag[8] = {'Z', 'D', 'V', 'M', 'O', 'D', 'E', 'L'};
constexpr uint32_t kModelVersion = 1;
constexpr size_t kModelBytes = 8 + 4 + 2 * 64 * kRawFeatures + (kHanziSpecials + kAlnumSpecials) * 64 +
                               kPriorCount;
constexpr uint8_t kExcludedMark = 156;
// The look-alike stage: 768 raw feature bytes and 256 fine direction bytes in, 128 out.
constexpr int kFineDirections = 256;
constexpr int kRankInputs = kRawFeatures + kFineDirections;
constexpr int kRankOutputs = 128;
constexpr char kRankTag[8] = {'Z', 'D', 'V', 'R', 'A', 'N', 'K', '1'};
constexpr size_t kRankBytes = 8 + 4 + 4 + 4 * size_t(kRankOutputs) * (kRankInputs + 1) +
                              size_t(kChineseClasses) * (1 + 2 * kRankOutputs);

using Feature = std::array<uint8_t, kFeatureBytes>;

struct ModelConstants {
  std::vector<int16_t> weights = std::vector<int16_t>(64 * kRawFeatures, 0);  // [k][i]
  std::array<Feature, kHanziSpecials> hanziSpecial{};
  std::array<Feature, kAlnumSpecials> alnumSpecial{};
  std::array<int8_t, kPriorCount> prior{};
};

// The look-alike stage's projection (output k = offset[k] + weights[k] . input) and the
// Chinese classes' mean outputs, stored x 64.
struct RankModel {
  std::vector<float> weights = std::vector<float>(size_t(kRankOutputs) * kRankInputs, 0.f);
  std::vector<float> offset = std::vector<float>(kRankOutputs, 0.f);
  std::vector<uint8_t> trained = std::vector<uint8_t>(kChineseClasses, 0);
  std::vector<int16_t> templates = std::vector<int16_t>(size_t(kChineseClasses) * kRankOutputs, 0);
};

// The codes of the special templates, in template order.
const std::array<int, kHanziSpecials>& HanziSpecialCodes();
const std::array<int, kAlnumSpecials>& AlnumSpecialCodes();
// The class lists of the classifier and the loader.
const std::vector<int>& ExcludedCodes();
const std::vector<int>& ReadmittedCodes();
// Priors of a dictionary without model: digits 18, letters 12, everything else 0.
std::array<int8_t, kPriorCount> DefaultPriors();

class CharDictionary {
 public:
  CharDictionary();
  // 0, or 1 when the file cannot be opened (nothing changes then).
  int Load(const std::string& path);
  // Writes the templates and the model block; false when the file cannot be written.
  bool Write(const std::string& path) const;

  bool HasModel() const { return hasModel_; }
  void SetModel(const ModelConstants& model);
  const ModelConstants& Model() const { return model_; }
  bool HasRank() const { return hasRank_; }
  void SetRank(RankModel rank);
  const RankModel& Rank() const { return rank_; }

  const uint8_t* CoarseHanzi(int c) const { return store_.data() + kCoarseHanziAt + 64 * size_t(c); }
  const uint8_t* CoarseAlnum(int k) const { return store_.data() + kCoarseAlnumAt + 64 * size_t(k); }
  const uint8_t* FineHanzi(int c, int j) const {
    return store_.data() + kFineHanziAt + 256 * size_t(c) + 64 * size_t(j);
  }
  const uint8_t* FineAlnum(int k, int j) const {
    return store_.data() + kFineAlnumAt + 512 * size_t(k) + 64 * size_t(j);
  }
  uint8_t* MutableStore() { return store_.data(); }
  const std::vector<uint8_t>& Store() const { return store_; }

  // Prior byte of a code after the load adjustments; 0 outside the table.
  int8_t Prior(int code) const { return code >= 0 && code < kPriorCount ? prior_[code] : 0; }
  bool Excluded(int code) const {
    return code >= 0 && code < kPriorCount && static_cast<uint8_t>(prior_[code]) == kExcludedMark;
  }

 private:
  void ApplyClassLists();
  std::vector<uint8_t> store_;
  ModelConstants model_;
  RankModel rank_;
  std::array<int8_t, kPriorCount> prior_{};
  bool hasModel_ = false;
  bool hasRank_ = false;
};

class PairLists {
 public:
  static constexpr size_t kMaxBytes = 20000;
  // 0, or 1 when either file cannot be opened.
  int Load(const std::string& dst1, const std::string& dst2);
  void Set(std::vector<uint8_t> dst1, std::vector<uint8_t> dst2);
  // Codes that may follow (list 1) or precede (list 2) a code; empty when unknown.
  std::vector<int> Followers(int code) const { return List(code, false); }
  std::vector<int> Precursors(int code) const { return List(code, true); }

 private:
  std::vector<int> List(int code, bool second) const;
  uint16_t Unit1(size_t i) const;
  std::vector<uint8_t> dst1_, dst2_;
};

// Builds the two files. Codes without lists share one empty entry at position 0. Entries that
// do not fit the 20,000 bytes of Dst1.dat are left out (their codes read as empty); the
// number of codes that got an entry is returned.
int BuildPairLists(const std::map<int, std::pair<std::set<int>, std::set<int>>>& lists,
                   std::vector<uint8_t>& dst1, std::vector<uint8_t>& dst2);

bool ReadFileBytes(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zdv::charrec
