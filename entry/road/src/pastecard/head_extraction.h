// head_extraction.h - the head photos of a sheet's cut photos: each made by the digital-photo
// engine on several threads, the cut photo rewritten by the kit's Mix2, and the cells committed
// in cell order with the face search's generator run on as on one thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cut_feed.h"
#include "records/SettingRecord.h"

namespace bindings {
class JpegBmpKitLibrary;
}

namespace pastecard {

// What the head extraction tells on its way, from its worker, in cell order.
struct HeadEvents {
  std::function<void()> stepped;     // a cell's head photo was committed
  std::function<bool()> stopAsked;   // an undo or a stop ends the extraction
};

// How the head extraction ended. kCutUnfinished: the cut beside it did not end (it told the
// view); nothing is to be told. A write failure removed the sheet's photos; a stop or a fault
// put what was made in place as far as it could.
struct HeadOutcome {
  enum class End { kThrough, kStopped, kCutUnfinished, kWriteFailed, kFault };
  End end = End::kThrough;
  std::string message;                // kWriteFailed: the file and the system's reason
  std::vector<std::string> finished;  // "SavePic\" + name per slot
  int extracted = 0;
  bool headFailed = false;            // a photo's head was not found
};

// The head extraction of a sheet in the program folder, on `workers` threads. settings and
// hourlyLimit are read as each photo is made; mixKit: the kit whose Mix2 rewrites each cut photo
// (may be null).
class HeadExtraction {
 public:
  HeadExtraction(std::string workFolder, int workers, const records::SettingRecord& settings,
                 const int& hourlyLimit, const bindings::JpegBmpKitLibrary* mixKit, HeadEvents events)
      : folder_(std::move(workFolder)),
        workers_(workers),
        settings_(settings),
        hourlyLimit_(hourlyLimit),
        mixKit_(mixKit),
        events_(std::move(events)) {}

  // Takes the cells from feed as the cut commits them; every photo takes its own name when the
  // sheet is through.
  HeadOutcome Run(CutFeed& feed) const;

 private:
  std::string Work(const std::string& relativeGbk) const;
  // The mixed cut photo made from its decoded pixels into target: 0; -1 when it was not (no
  // pixels, no kit bound), and the file road makes it; else the errno of its write.
  int MixedInMemory(const C24BitMap* decoded, const std::string& target) const;

  std::string folder_;
  int workers_;
  const records::SettingRecord& settings_;
  const int& hourlyLimit_;
  const bindings::JpegBmpKitLibrary* mixKit_;
  HeadEvents events_;
};

}  // namespace pastecard
