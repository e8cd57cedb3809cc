// card_locate.h - locating a paste card on its sheet: the card kind printed in the header strip
// and the slots its corner marks and crosses give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/four_pt.h"

namespace pastecard {

// The header codes of the cards (GBK): one-inch, two-inch and generic photos.
const std::string& OneInchCode();
const std::string& TwoInchCode();
const std::string& GenericCode();

// 1 one-inch, 2 two-inch, 3 generic, 0 any other header code.
int CardTypeOf(const std::string& kind);

// The card kind printed in the sheet's header strip (the strip thresholded on its blue byte,
// read by dd.dll from workFolder's Barhead.bmp, or from the strip's pixels in memory where
// dd.dll has the bitmap entry); empty when no code is read.
// inMemoryOnly: nullopt instead of the file road when dd.dll has no bitmap entry.
std::optional<std::string> HeaderKind(const C24BitMap& sheet, const std::string& workFolder,
                                      bool inMemoryOnly = false);

// The slots of a card of the given type on the sheet, from the levelled preview's corner marks
// and the sheet's crosses: true when every mark and cross was found. A type 0 card leaves slots
// as they are.
bool LocateSlots(int type, const C24BitMap& preview, const C24BitMap& sheet, double scale,
                 std::vector<Four_Pt>& slots);

}  // namespace pastecard
