// CardLayouts.h - cardprint's five printed products and the fixed pictures they carry.
//
//   CardKindPicture     the card-kind DataMatrix of a paste card's header: 74 x 74 pixels, 16 x 16
//                       modules of 4 pixels with a 5-pixel margin, the GBK bytes of "岚拓1证照" or
//                       "岚拓2证照" in Base256
//   PhotoFramePicture   113 x 158, white with a one-pixel black border
//   RingMarkPicture     374 x 373: a black disc in a white, a black, a white and an outer black
//                       ring; along the middle row the runs are white 6, black 23, white 22,
//                       black 46, white 22, black 137, white 22, black 46, white 22, black 23, white 5
//   DiagonalPicture     118 x 40, one bit: a black line from the top-left to the bottom-right
//   OneInchCard ... CollectionForm3    the report layouts, in millimetres, A4 portrait
//
// Captions the print run sets by name (Caption names below): the footer line, the page count
// and the remark texts. The group band of the paste cards and of forms 1 and 2 groups by the
// row's field Fld5; the print run turns it on.
//
// Data fields of a row: Fld0 the code, Fld1 the name, Fld2 the sex, Fld3 .. Fld5 the auxiliary
// texts, Barcode the row's code picture.
#pragma once

#include <QImage>

#include "report/BandReport.h"

namespace report {

enum class CardType { kOneInch, kTwoInch, kForm1, kForm2, kForm3 };

inline constexpr const char* kOneInchKindCode = "岚拓1证照";  // UTF-8; printed as GBK
inline constexpr const char* kTwoInchKindCode = "岚拓2证照";

// The seven lines of the notice on collection form 3, each ended by a line feed.
QString Form3Notice();

QImage CardKindPicture(int inches);  // 1 or 2; a null picture otherwise
QImage PhotoFramePicture();
QImage RingMarkPicture();
QImage DiagonalPicture();

BandReport OneInchCard();      // QuickRep1
BandReport TwoInchCard();      // QuickRep2
BandReport CollectionForm1();  // QuickRep3
BandReport CollectionForm2();  // QuickRep4
BandReport CollectionForm3();  // QuickRep5
BandReport LayoutOf(CardType type);
// "重复记录": the duplicate-code list, A4 landscape, a row per person (Fld0 .. Fld4).
BandReport DuplicateList();  // qrReport2

}  // namespace report
