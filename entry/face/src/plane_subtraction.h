// plane_subtraction.h - the subtraction of a fitted brightness plane from a 28 x 28 patch.
#pragma once

#include "imaging/bitmap.h"

// Every pixel p at row r, column c becomes trunc(clamp(p - (c0 r + c1 c + c2) + 155, 0, 255)),
// to the bit of the extended-precision evaluation.
void SubtractIlluminationPlane(C256BitMap& patch, double c0, double c1, double c2);

// The same with its double pass four pixels at a time (AVX2) or one at a time; the vectorised
// way is taken only where the processor has it. SubtractIlluminationPlane takes it there.
void SubtractIlluminationPlaneWith(C256BitMap& patch, double c0, double c1, double c2,
                                   bool vectorised);
bool PlaneSubtractionVectorised();
