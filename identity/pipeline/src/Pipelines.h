// Pipelines.h - the two card pipelines as the exports call them, and the last touch of a
// successful result.
//
//   FirstGenerationRead   kind 1: slots 1 to 8 and the head photo; 0 or -34
//   SecondGenerationRead  kind 2: the back (slots 5, 6, 9) or the front (1-4, 7, 8, 9, photo)
//   LastTouch             removes a trailing "族" from a nation of at least three bytes
//   FitFrontLineBoxes     the front's line boxes as they are read: low boxes dropped, boxes
//                         taller than the number line by more than 20 rows halved or split
//
// The image is the work image of the call (8-bit grey); the pipelines may change it. The
// output file names may be null.
#pragma once

#include <vector>

#include "CardImage.h"
#include "Primitives.h"
#include "zdv/zdv.h"

namespace zdv {

int FirstGenerationRead(GreyImage& image, const char* normImageFile, const char* headPhotoFile,
                        zdv_card_result* result);
int SecondGenerationRead(GreyImage& image, const char* normImageFile, const char* headPhotoFile,
                         zdv_card_result* result);
void LastTouch(zdv_card_result* result);
// Entry 0 is the number line, then the lines above it from the top of the card.
void FitFrontLineBoxes(std::vector<Rect>& boxes);

}  // namespace zdv
