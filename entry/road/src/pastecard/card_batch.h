// card_batch.h - the batch over a folder's sheets: the run from sheet to sheet and the look-ahead
// that decodes the next JPEG sheet while the sheet before it is cut.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap.h"
#include "sheet_open.h"

namespace pastecard {

// The next JPEG sheet of a batch decoded on a thread of its own, with its header code read
// after the decode (for an open that holds the sheet as decoded, not turned).
class SheetLookAhead {
 public:
  explicit SheetLookAhead(std::string workFolder) : folder_(std::move(workFolder)) {}
  SheetLookAhead(const SheetLookAhead&) = delete;
  SheetLookAhead& operator=(const SheetLookAhead&) = delete;
  ~SheetLookAhead() { Join(); }

  // Starts on path once the last look-ahead ended; nothing for a path that is no regular file
  // or no JPEG, or when the image kit is not bound.
  void Start(const std::string& path);
  // What was decoded of path (null when it was not, or did not decode), once the decoding ended.
  OpenRequest Take(const std::string& path);

 private:
  void Join();

  std::string folder_;
  std::thread thread_;
  std::string path_;
  std::shared_ptr<C24BitMap> sheet_;
  std::shared_ptr<HeaderRead> header_;
};

// What a batch asks of the road for each sheet.
struct BatchSteps {
  // Opens the sheet and waits for its locate; false when the run was undone or stopped.
  std::function<bool(OpenRequest request)> open;
  // The located sheet's frames pass the batch's check (a sheet that fails was put aside).
  std::function<bool(const std::string& fileName)> framesOk;
  // Cuts the located sheet, waits for its head photos and logs it; false when undone or stopped.
  std::function<bool(const std::string& fileName, bool firstSheet)> cutAndLog;
  std::function<void(const std::string& line)> report;
};

// The batch from first, open and located already, over the folder's sheets `names` in their
// order: entries that are no regular files are passed over (and reported); while a sheet is cut
// the next is decoded beside it. False when the run was undone or stopped.
bool RunCardBatch(const std::string& first, const std::vector<std::string>& names,
                  const std::string& workFolder, const BatchSteps& steps);

}  // namespace pastecard
