// segment.h - the Korean segmentation as a C++ call of the library's core, for the tools and
// benchmarks that look at its boxes.
//
//   SegmentKorean   blocks of a page handle to regions of lines of boxes, as KX_KR40_SegImg
//                   gives them; with a classifier the cutter consults it for its cut decisions
//                   (the cut of the recognising entry), without one it cuts by geometry alone
//
// The result is released with KX_KR40_FreeSegInfo (or FreeSegRegions of the core).
#pragma once

#include "charlib/records.h"
#include "kglyph/kglyph.h"
#include "rowsplit/records.h"

namespace rowsplit {

_seg_regioninfo* SegmentKorean(void* hImage, int width, int height, _recblock* blocks, KGLYPH_HANDLE* classifier);
void FreeSegmentation(_seg_regioninfo* regions);

}  // namespace rowsplit
