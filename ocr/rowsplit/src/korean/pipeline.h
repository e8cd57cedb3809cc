// pipeline.h - the steps behind the segmentation entries of RowSplitK.dll.
//
// Index
//   LockedPage              a page handle locked for a call (refused when too small for the page)
//   ClearOutsideBlocks      clamps the caller's blocks to the page and clears every pixel outside
//   GetIdxInContext         blocks to one chain of boxes per block, cut in the given context
//   ReverseVerticalLines    a vertical block's lines right to left (line 0 is the rightmost)
//   BuildSegRegions         chains as regions of lines of boxes in page coordinates
//   FreeLineIndex / FreeSegRegions
#pragma once

#include "frame/bits.h"
#include "charlib/records.h"
#include "cutter.h"
#include "platform/globalmem.h"
#include "rowsplit/records.h"

namespace rowsplit::korean {

class LockedPage {
 public:
  LockedPage(void* handle, int width, int height);
  ~LockedPage();
  LockedPage(const LockedPage&) = delete;
  LockedPage& operator=(const LockedPage&) = delete;
  bool ok() const { return plane_.bits != nullptr; }
  const Plane& plane() const { return plane_; }

 private:
  platform::HGLOBAL h_;
  Plane plane_;
};

void ClearOutsideBlocks(const Plane& page, _recblock* blocks);
LINEINDEX* GetIdxInContext(void* hImage, int width, int height, _recblock* blocks, SplitContext* ctx);
INDEXCHAIN* ReverseVerticalLines(INDEXCHAIN* chain);
_seg_regioninfo* BuildSegRegions(LINEINDEX* list, _recblock* blocks);
void FreeLineIndex(LINEINDEX* list);
void FreeSegRegions(_seg_regioninfo* regions);

}  // namespace rowsplit::korean
