// LineRules.h - the per-field score rules of the re-ranking and the fixed corrections of a
// read line.
//
//   FieldScore         the field rules' change to candidate j's score of record i
//   CorrectLineCodes   the fixed corrections of common misreadings, in their order
//
// Notes
//  1. Both run after the pass that read the line; the corrections read the re-ranked scores
//     (in the distance fields) of the records.
//  2. A correction that swaps two candidates swaps their codes and keeps the scores in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "charrec/Recogniser.h"

namespace zdv::charrec {

// prevBest: the best code of the previous record after its re-ranking (-1 for record 0);
// code, j: the candidate; prevScore: the base score of candidate j - 1 and score its own.
int FieldScore(const std::vector<CharRecord>& chars, int i, int j, int code, int score,
               int prevCode, int prevScore, int prevBest, const LineState& state,
               const LineMeasures& m, bool lastFlag);

// isSurname: whether a GBK character is in the single- or double-surname lists.
void CorrectLineCodes(std::vector<CharRecord>& chars, const LineState& state,
                      const LineMeasures& m,
                      const std::function<bool(const std::string&)>& isSurname);

}  // namespace zdv::charrec
