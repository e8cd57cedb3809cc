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
// Reads the line boxes of a normalised first-generation card in order through the installed
// recogniser, adjusting each box's edges by the card's layout rules; the records of the lines
// read are left in records. Answers the number of lines read.
int RecogniseLines(const GreyImage& image, std::vector<Rect>& boxes,
                   std::vector<LineRecord>& records);
Rect HeadPhoto(const CardFields& fields, const Rect& photoBox, int inputWidth, int inputHeight,
               int normHeight);

}  // namespace zdv
