// KoreanMode.h - the trainer of kglyph.db, the model of the Korean single-character classifier.
//
// Index
//   KoreanTrainClasses  the classes trained and the character each shows
//   KoreanTrainer       the steps of the trainer, for the tool and its tests
//   MakeKoreanMode      the "korean" entry of the mode table
//
// Notes
//  1. Every class of the class table whose code is the first class of that code is trained
//     (several symbol classes share one code; the first stands for them). Reduced models keep
//     the Hangul syllables, the ASCII classes, the symbols and the jamo and leave the Hanja out.
//  2. Features are the classifier's own (kglyph::ComputeGlyphFeatures); the projection is a
//     linear discriminant of the square-rooted feature bytes, as the classifier transforms them.
//  3. The projection scale is chosen so that the median distance the classifier reports (squared
//     distance >> 5) between a training sample and the nearest prototype of its own class is
//     `target` (setting, 32 by default).
//  4. The character library's thresholds (re-search above 100, split above 85 / 105) then
//     separate sound matches from doubtful ones.
//  5. The second cluster group holds the prototypes of classes whose glyphs are small or
//     extreme in shape next to the em size (punctuation, narrow letters, lone jamo), which the
//     library searches first for such boxes.
#pragma once

#include <memory>
#include <vector>

#include "trainglyph/Mode.h"

namespace trainglyph {

std::vector<ClassGlyph> KoreanTrainClasses(bool reduced);

std::unique_ptr<TrainMode> MakeKoreanMode();

}  // namespace trainglyph
