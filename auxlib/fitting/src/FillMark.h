// FillMark.h - reading one round fill-in mark from the blue channel of a sheet.
//
//   MarkReadable      a position and diameter the reading can work with (see fitting.h)
//   RefineMarkCentre  the darkness-weighted centroid of the square of side diameter around it
//   MeanInCircle      the mean blue byte inside the circle of that diameter (NaN when the circle
//                     holds no pixel centre)
//   ReadFillMark      three refinements, then filled (1) when the mean is at most the threshold
#pragma once

#include "imaging/bitmap.h"

namespace fitting {

bool MarkReadable(const C24BitMap& sheet, double px, double py, int diameter);
void RefineMarkCentre(const C24BitMap& sheet, double& px, double& py, int diameter);
double MeanInCircle(const C24BitMap& sheet, double px, double py, int diameter);
// 1 or 0; px and py receive the refined position (left as passed when the mark is unreadable,
// which reads as 0).
int ReadFillMark(const C24BitMap& sheet, double& px, double& py, int diameter, int threshold);

}  // namespace fitting
