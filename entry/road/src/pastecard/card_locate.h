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

// What locating a sheet found: its size, its header code and card type, the slots.
struct LocateResult {
  int width = 0, height = 0;
  bool measured = false;
  std::string kind;
  int type = 0;  // 1 one-inch, 2 two-inch, 3 generic, 0 unknown
  bool marksFound = false;  // every corner mark and cross of the card was found
  std::vector<Four_Pt> quads;
  std::string writeFailure;  // the preview the locate reads could not be written: why
};

// Locates the sheet: a sheet that is null, empty or outside the picture limits is not measured
// (every slot empty). kind: the header's code when it was read already, else read here
// (HeaderKind); levelled: the levelled preview when the open holds it, else workFolder's
// test.bmp is read.
LocateResult MeasureSheet(const C24BitMap* sheet, const std::string& workFolder,
                          const std::string* kind = nullptr, const C24BitMap* levelled = nullptr);

// The batch's check of a located card's frames on a W x H sheet: the corner frames lie on the
// sheet and span at least 0.8 of it. Frames computed from marks that were not all found (a sheet
// cut short, smudged crosses) are guesses and fail. cardSize: the last header read, 1 one-inch.
bool FramesInPlace(const std::vector<Four_Pt>& quads, bool marksFound, double W, double H, int cardSize);

}  // namespace pastecard
