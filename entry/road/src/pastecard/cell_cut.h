// cell_cut.h - the cut of a located sheet: each slot's cell cropped, made a JPEG at quality 100,
// its code read, and the cells committed in cell order under their names (or put aside as blank).
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cut_feed.h"
#include "held_photos.h"
#include "imaging/bitmap.h"
#include "imaging/four_pt.h"

namespace pastecard {

// One cut: the sheet, its slots, the blank-photo option, the part of the sheet it is limited to
// (sheet pixels; left -1 or less: the whole sheet) and the sheet's file, beside which the blank
// photos go.
struct CutRequest {
  std::shared_ptr<const C24BitMap> sheet;
  std::vector<Four_Pt> slots;
  int blankOption = 0;
  int left = -1, top = 0, right = 0, bottom = 0;
  std::string sheetFile;
};

// What the cut tells on its way, from its worker, in cell order.
struct CutEvents {
  std::function<void(int slot, bool named)> slotNamed;  // a thumbnail slot's photo was named
  std::function<void()> stepped;                          // a cell was committed
  std::function<bool()> stopAsked;                        // an undo or a stop ends the cut
};

// How a cut ended, and what it leaves. A cut stopped or failed put its held photos in place as
// far as it could (a write failure removed them instead, and names is empty then).
struct CutOutcome {
  enum class End { kThrough, kStopped, kWriteFailed, kFault };
  End end = End::kThrough;
  std::string message;                // kWriteFailed: the file and the system's reason
  std::vector<std::string> names;     // "PicCut\" + name per slot, empty when not cut
  std::vector<int> unnamed;           // 1 where the slot's code was not read
  // kThrough: the photos held until the sheet is through ({held, own name}), each slot's held
  // file and its photo as its JPEG gives it back.
  Placements held;
  std::vector<std::string> heldFiles;
  std::vector<std::shared_ptr<const C24BitMap>> seen;
};

// The cut, in the program folder, on `workers` threads. runNames: the photo names of this
// extraction or batch (as the folder tells names apart); a code that named a photo already gives
// the later photo a serial name. The cut's work files go when the object does.
class CellCut {
 public:
  CellCut(std::string workFolder, int workers, std::set<std::string>& runNames, CutEvents events);
  ~CellCut();
  CellCut(const CellCut&) = delete;
  CellCut& operator=(const CellCut&) = delete;

  // feed: each committed cell goes to the head extraction beside the cut; may be null.
  CutOutcome Run(const CutRequest& request, CutFeed* feed);

 private:
  std::string Work(const std::string& relativeGbk) const;

  std::string folder_;
  int workers_;
  std::set<std::string>& runNames_;
  CutEvents events_;
  // The cells' JPEG files, found in the folder once for the whole cut.
  std::vector<std::string> cellJpegs_;
};

}  // namespace pastecard
