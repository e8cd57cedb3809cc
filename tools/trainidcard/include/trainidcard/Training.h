// Training.h - builds the ID-card recogniser's data files from rendered glyphs.
//
//   TrainingOptions   classes, fonts, variants per font, seed
//   RenderGlyph       one class in one font, degraded as a copied card degrades it
//   Train             renders, computes the classifier's features, fits the projection
//                     (linear discriminants, whitened within classes), the templates and
//                     the look-alike stage
//   BuildWordPairs    follow/precede lists from a word list (UTF-8, words split by blanks)
//
// Notes
//  1. Distances are calibrated so that a sample's reported distance to its own class is about
//     targetDistance (the median over the training samples): the recogniser's fixed limits
//     (90 for a confident digit, 20 and 25 for a short field) keep their meaning.
//  2. The projection's output offset (+128) is fixed: the weights subtract each output's mean
//     through a direction along which every sample's raw features project to about 1.
//  3. Classes not in the set keep zero templates, which the classifier treats as untrained.
//  4. Samples are kept as their 768 raw feature bytes; the scatter matrices come from exact
//     integer sums of them, so that the whole class set trains in a few hundred megabytes.
//  5. The projection and the distance scale are fitted on the first chineseVariants samples
//     of each font; the Chinese templates are the means and centres of those and of
//     templateVariants more, so that more samples sharpen the templates without moving the
//     distances on which the reading rules set their limits.
//  6. The look-alike stage is fitted on every Chinese sample: linear discriminants of the raw
//     features and the fine directions (1,024 values), whitened within classes, its first 128
//     outputs kept; a class's template is the mean output of its samples. The raw features and
//     the fine directions of all samples are held at once (1 KB a sample).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charrec/Classifier.h"
#include "charrec/DataFiles.h"

namespace trainidcard {

struct TrainingOptions {
  std::vector<int> chineseClasses;  // codes below 6721 (or the two extra ones)
  std::vector<std::string> chineseFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC",
                                           "AR PL UKai CN", "AR PL UMing CN"};
  std::vector<std::string> alnumFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC",
                                         "DejaVu Sans Mono", "OCR B", "DejaVu Sans",
                                         "AR PL UMing CN"};
  int chineseVariants = 6;
  int alnumVariants = 12;
  // More samples of each Chinese class and font that feed the templates only (note 5).
  int templateVariants = 6;
  uint32_t seed = 1;
  double targetDistance = 40;
};

struct TrainingReport {
  int classes = 0;
  int samples = 0;
  double medianOwnDistance = 0;
  double trainingAccuracy = 0;
  double clippedWeights = 0;
};

// A binary glyph picture (1 ink), width x height, row-major.
struct Glyph {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
};
Glyph RenderGlyph(const std::string& utf8, const std::string& font, uint32_t seed);

TrainingReport Train(const TrainingOptions& options, zdv::charrec::CharDictionary& dict);

std::map<int, std::pair<std::set<int>, std::set<int>>> BuildWordPairs(
    const std::vector<std::string>& utf8Words);

std::string Utf8OfGbk(const std::string& gbk);
std::string GbkOfUtf8(const std::string& utf8);

}  // namespace trainidcard
