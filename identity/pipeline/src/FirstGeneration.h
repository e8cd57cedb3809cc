// FirstGeneration.h - the steps of the first-generation pipeline that work on boxes and fields.
//
//   RepairBoxes      joins, drops and thins the layout's line boxes (four or more)
//   MergeNameLabel   a short name label on the line of the name joins the name's box
//   FieldScore       plausibility points of parsed fields (3 or more pass)
//   HeadPhoto        the head-photo rectangle from the field positions, or the photo box
#pragma once

#include <vector>

#include "CardRecords.h"
#include "Primitives.h"

namespace zdv {

std::vector<Rect> RepairBoxes(const std::vector<Rect>& boxes);
void MergeNameLabel(std::vector<Rect>& boxes);
int FieldScore(const CardFields& fields);
Rect HeadPhoto(const CardFields& fields, const Rect& photoBox, int inputWidth, int inputHeight,
               int normHeight);

}  // namespace zdv
