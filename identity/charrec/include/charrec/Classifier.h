// Classifier.h - the cell classifier: a range of cells to ranked candidate codes.
//
//   CharImage          the 64 x 64 two-level character image (1 ink, empty border)
//   NormaliseCells     the pixels of a label range inside a window, stretched to 62 x 62
//   ThickenThinStrokes dilates thin strokes once (no cascade)
//   RawFeatures        512 direction bytes and 256 density bytes, each 0..32
//   ProjectFeatures    the 64-byte feature code from the raw features and the weights
//   FineDirections     256 bytes: contour directions over 8 x 8 overlapping zones
//   RankInputOf        raw features and fine directions of a thickened image
//   Candidates         up to ten codes with their distances, best first
//   ClassifyContext    what the classifier reads of the line being read
//   Classifier         hanzi, letter-and-digit and combined classification over a dictionary
//
// Notes
//  1. Distances are sums of squared byte differences; reported distances are (d + 32) >> 6
//     for the Chinese classes and d >> 6 for the letters and digits, so a reported distance is
//     the mean squared difference per feature byte.
//  2. Excluded classes get 1,000,000 in the coarse stage and never reach the fine stage. The
//     fine stage takes the hundred nearest classes the coarse stage leaves (in class order).
//  3. Candidate lists are sorted by an ascending quicksort whose pivot is the first element
//     of a range; equal distances keep the order that sort gives.
//  4. With a look-alike stage in the dictionary (CharDictionary::HasRank), the first
//     kRankCandidates Chinese candidates that read within kRankMargin of the first are
//     measured again in the stage's projection of the raw features and the fine directions:
//     score = squared distance to the class's template + kRankLeadWeight x how far the
//     candidate reads behind the first. The best score comes first, with the first's
//     distance, when it beats the first's score by more than kRankGain; look-alikes such as
//     佘 and 余, which the 64-byte code hardly tells apart, differ more there.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "charrec/DataFiles.h"
#include "charrec/LineCells.h"

namespace zdv::charrec {

using CharImage = std::array<uint8_t, 64 * 64>;
using RawVector = std::array<uint8_t, kRawFeatures>;
using RankInput = std::array<uint8_t, kRankInputs>;

constexpr int kRankCandidates = 5;
constexpr int kRankMargin = 30;       // reported distance units
constexpr float kRankLeadWeight = 1.0f;
constexpr float kRankGain = 20.0f;

bool NormaliseCells(const LineLabels& line, const Box& window, int first, int last,
                    CharImage& image);
// The same from a plain binary picture (non-zero = ink), for training.
bool NormaliseBinary(const uint8_t* pixels, int width, int height, int stride, CharImage& image);
void ThickenThinStrokes(CharImage& image);
void RawFeatures(const CharImage& image, RawVector& raw);
void ProjectFeatures(const RawVector& raw, const std::vector<int16_t>& weights, Feature& out);
void FineDirections(const CharImage& thickened, uint8_t* out);
// The raw features followed by the fine directions, of an image already thickened.
void RankInputOf(const CharImage& thickened, RankInput& input);
// Squared distance of an input to a class in the look-alike projection; -1 when the class
// has no look-alike template.
float RankDistance(const RankModel& model, const std::array<float, kRankOutputs>& projected,
                   int code);
void ProjectRank(const RankModel& model, const RankInput& input,
                 std::array<float, kRankOutputs>& out);

struct Candidate {
  int code = 0;
  int dist = 0;
};

struct Candidates {
  int count = 0;
  std::array<Candidate, 10> c{};
  int best() const { return count ? c[0].dist : 500; }
  int code(int i) const { return i < count ? c[i].code : -1; }
  int dist(int i) const { return i < count ? c[i].dist : 500; }
};

struct ClassifyContext {
  int lineIndex = 0;
  int charCount = 0;     // characters of the line emitted so far
  int prevCode = -1;     // code of the last emitted character, -1 when none
  bool secondPass = false;
  bool bracketFlag = false;
  int runWidth = 0;
};

void SortCandidates(std::vector<Candidate>& list);

class Classifier {
 public:
  explicit Classifier(const CharDictionary& dictionary) : dict_(dictionary) {}

  Feature Code(const CharImage& image) const;
  // rank, when given, is the look-alike input of the same image (note 4).
  Candidates Hanzi(const Feature& f, int width, const ClassifyContext& ctx,
                   const RankInput* rank = nullptr) const;
  Candidates Alnum(const Feature& f, int mode, int width, const ClassifyContext& ctx) const;
  Candidates Combined(const Feature& f, int width, const ClassifyContext& ctx,
                      const RankInput* rank = nullptr) const;

  // Classifies the cells first..last inside the window: 1 classified, 0 not classifiable
  // (too large, no normalisation; best 500), -1 nothing in the window or a solid block.
  // image and feature, when given, receive the normalised character image and its code.
  int ClassifyCells(const LineLabels& line, int first, int last, const Box& window,
                    const ClassifyContext& ctx, Candidates& out, Box* box = nullptr,
                    CharImage* image = nullptr, Feature* feature = nullptr) const;
  // The number-line variant: letters and digits only, in the given mode.
  int ClassifyCellsDigit(const LineLabels& line, int first, int last, const Box& window,
                         int mode, const ClassifyContext& ctx, Candidates& out,
                         Box* box = nullptr, CharImage* image = nullptr,
                         Feature* feature = nullptr) const;

 private:
  Candidate MatchSpecial(const Feature& f, bool alnumSet, const ClassifyContext& ctx) const;
  int Prepare(const LineLabels& line, int first, int last, const Box& window, Feature& f,
              Box& box, CharImage* imageOut, RankInput* rank = nullptr) const;
  void ReRank(std::vector<Candidate>& list, const RankInput& rank) const;
  const CharDictionary& dict_;
};

}  // namespace zdv::charrec
