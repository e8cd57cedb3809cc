// CardRules.h - small rules of the paste-card road that need no sheet: the slots from four
// cross centres picked by hand, the serial names of photos whose code was not read, and whether
// a slot meets the operator's drag selection.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "imaging/four_pt.h"

namespace pastecard {

// The 30 slots from four cross centres (top-left, top-right, bottom-left, bottom-right) in whole
// sheet pixels, for card type 1 (6 x 5) or 2 (5 x 4), on the marks library's card frame with its
// top corners in integer arithmetic.
std::vector<Four_Pt> HandLocateQuads(const std::array<std::array<int, 2>, 4>& crosses,
                                     int cardType);

// The next serial after the greatest of names ("UNKNOWPIC012.jpg" -> 13), reading the three
// characters after prefix; names whose three characters are not digits are passed over; 1 when
// no name qualifies.
int NextSerial(std::vector<std::string> names, const std::string& prefix);
std::string SerialText(int serial);  // 1 -> "001", 1000 -> "1000"

// Does the slot meet the selection (the drag rectangle of the preview, in sheet pixels)?
bool SlotMeetsSelection(const Four_Pt& slot, int left, int top, int right, int bottom);

}  // namespace pastecard
