// ChipReader.h - the identity-card chip reader: switching it, finding and selecting a card,
// reading the card's data block into IDResult and decoding its photo through WltRS.dll.
//
//   StartRfid / StopRfid         1 done, 0 otherwise
//   SearchCard / SelectCard      0, -2004 / -2005, -3000, -2000
//   ReadCard / SsReadCard        0, -2006, -2009, -3000, -2000 (and the search and select codes)
//   FillFromCardBlock            the identity-card fields of a record from a card block
//   ReadG2Info                   colour image to a file, then a chip read into IDInfo
//
// Notes
//  1. The identity-card fields (name, sex, birth date, nation, validity, address, number,
//     authority) of the caller's record are cleared before each fill, so a reused record never
//     keeps a previous person's values; the other fields are left as they were.
//  2. Texts are converted from UCS-2 to GBK ('?' for what GBK lacks); padding is kept.
//  3. The photo bytes are written to "Picture.wlt" in the current folder and decoded by the
//     GetBmp entry of WltRS.dll (loaded from the SDK folder for each read and freed after it);
//     a missing library or entry, or a refused photo, gives -2009 with the record filled.
#pragma once

#include <cstdint>
#include <vector>

#include "SdkState.h"
#include "scanlink/ScanLink.h"

namespace scanlink {

int StartRfid(SdkState& sdk);
int StopRfid(SdkState& sdk);
int SearchCard(SdkState& sdk);
int SelectCard(SdkState& sdk);
int ReadCard(SdkState& sdk, IDResult* result);
int SsReadCard(SdkState& sdk, IDResult* result);
void FillFromCardBlock(const std::vector<uint8_t>& block, IDResult& result);
int ReadG2Info(SdkState& sdk, IDInfo* info, const char* imageFile, bool withPauses);

}  // namespace scanlink
