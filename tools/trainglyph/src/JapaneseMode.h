// JapaneseMode.h - the trainer of jglyph.db, the model of the Japanese single-character
// classifier, and of jcpost.db, the character-pair table of the Japanese character library.
//
// Index
//   JapaneseTrainClasses  the classes trained and the character each shows
//   WordClassSequences    the words of a dictionary folder as class sequences
//   JapanesePairs         the most frequent followers of every character, as jcpost.db lists
//   JapaneseClusters      the clusters of the class means, where the search reaches each class
//   MakeJapaneseMode      the "japanese" entry of the mode table
//
// Notes
//  1. Classes: every class whose code is the first class of that code, from the class table.
//     The one-byte digits and letters learn their full-width shapes too (two glyphs for one class).
//  2. The vertical forms (6693..6713) are the glyphs of their characters turned a quarter
//     clockwise, as they stand in a vertical line.
//  3. The second Latin set (6714..6775) is left untrained: the library gives it to pieces of cut
//     boxes itself.
//  4. Reduced models keep the kana, Latin, symbol and vertical classes and the `kanji` (setting,
//     1000) most frequent kanji of the word list (the first ones in JIS order without one).
//  5. Features are the classifier's own (normalisation, thickening, the 768 peripheral and zone
//     bytes); the projection is a linear discriminant of them, made orthogonal to their mean so
//     that the classifier's fixed offset of 128 centres it.
//  6. The projection is scaled so that the median distance the recognisers report between a
//     sample and its own class is `target` (setting, 30): the library's thresholds (doubtful
//     above 80, a good piece below 85) then separate sound matches from doubtful ones.
//  7. Templates: k-means within each class (5 for kanji, 8 for the others); position and coarse
//     vectors: the class means; clusters of at most 46 positions (JapaneseClusters), untrained
//     classes in clusters of their own with an all-zero centre.
//  8. With `--set words=DIR` (dictionary CSV files in EUC-JP whose first field is the word, as
//     mecab-ipadic ships them) the trainer also writes jcpost.db beside the model: for every
//     character the `pairs` (setting, 8) characters that follow it most often inside a word.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "jglyph/model.h"
#include "trainglyph/Mode.h"

namespace trainglyph {

std::vector<ClassGlyph> JapaneseTrainClasses(bool reduced, const std::vector<std::vector<int>>& words, int kanji);

std::vector<std::vector<int>> WordClassSequences(const std::string& folder);

// jcpost.db image.
std::vector<std::uint8_t> JapanesePairs(const std::vector<std::vector<int>>& words, int perCharacter);

// The classifier opens clusters in the order of their centres' distances and leaves off behind the
// nearest by jglyph::kClusterMargin: a class whose cluster centre lies farther from its glyphs is
// never compared with them. From k-means over the class means (`means`, kVector values a class),
// capped at `cap` members by moving the members that lose least, then refined on the samples of
// each class (`samplesOf`, in the order of the means): each class goes to the cluster the search
// opens for most of its samples. Returns a cluster (0 .. clusters - 1) per class.
std::vector<int> JapaneseClusters(const std::vector<float>& means,
                                  const std::vector<std::vector<const jglyph::Vector*>>& samplesOf, int clusters, int cap,
                                  int threads, std::ostream* log = nullptr);

std::unique_ptr<TrainMode> MakeJapaneseMode();

}  // namespace trainglyph
