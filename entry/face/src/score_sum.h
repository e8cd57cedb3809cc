// score_sum.h - the face score's error of a whole 28 x 28 patch: the sum of its pixels' terms.
#pragma once

#include <cstdint>

#include "imaging/bitmap.h"
#include "score_term.h"

namespace facesearch {

// The sum of ErrorTerm(k, t, p) over the pixels of the template and the patch (both 28 x 28).
// vectorised: four pixels at a time (AVX2) where the processor has it, with the same integers;
// else, and for a factor outside the search's range (k = 0), one pixel after the other.
int64_t PatchError(const C256BitMap& templ, const C256BitMap& patch, const ScaleFactor& k,
                   bool vectorised);
bool PatchErrorVectorised();

}  // namespace facesearch
