// SheetRoad.h - what every road of photoentry shares: the state word of the open sheet, the
// thirty photo slots' names, the batch with its event, result flags and log, and the calls its
// workers make onto the UI thread.
//
//   SheetState, ExtractResultCode, kSlotCount, kThumbCount   the state word and the result codes
//   kWorkFiles, DeleteWorkFiles   the program folder's work files, removed at the program's end
//   RemoveLeftWorkFiles  the temporary files of a killed run
//   MoveReplacing        a sheet moved into ErrorLoc or SucceedProc
//   PhotoNameKey         a photo name as the path layer compares names (letter case aside)
//   WriteFailureMessage, WriteFailureAt, WholeJpegFile   results that could not be written
//   RoadCalls            a worker's calls onto the UI thread (platform/dispatch); a stopped road
//                        releases every worker waiting in one
//   BrowseFlag           the page's browse state, one for all the roads of a window
//   SheetStatus, SheetFiles   what a road reports of its sheet: the state words, the files
//   SheetRoad            the shared state; ExtractResult / CardUnknown (the two result messages),
//                        AppendBatchLog, StepEnded, the batch thread and its stop
//
// Notes
//  1. A road owns its workers. Every worker is joined by the road (Stop, the destructor, the next
//     run of the same kind); none is detached. A worker that waits for the UI thread waits in
//     RoadCalls::Send, which Stop ends, so joining from the UI thread cannot dead-lock.
//  2. Everything the window shows is told through the road's view, always on the UI thread. The
//     road itself never touches a control, so the --batch command runs it with no window.
//  3. The batch thread waits on sheetEvent for the end of each step (locate, head extraction or a
//     failed cut). The step that ends a sheet calls StepEnded, which sets the event only in batch
//     runs; undo and Stop cancel it.
//  4. Result flags start at 1 with each batch run and are only lowered during the run; the
//     summary (ExtractResult with ercBatchFinished) reads them.
//  5. batchSheetsFailed counts every sheet of the run that went to "ErrorLoc" or was left undone;
//     each sheet's open leaves it as it is, so a failed sheet is never forgotten when good sheets
//     follow it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "records/SettingRecord.h"

enum SheetState : int {
  ssExtracted = 0,
  ssExtracting = 996,
  ssOpening = 997,
  ssIdle = 998,
  ssReady = 999,
};

enum ExtractResultCode : int {
  ercNamesUndecoded = 0,
  ercHeadsFailed = 1,
  ercBatchFinished = 2,
  ercBlankMoved = 3,
};

inline constexpr int kSlotCount = 30;
inline constexpr int kThumbCount = 18;

// The work files of the program folder, deleted when the program ends.
extern const char* const kWorkFiles[39];

namespace road {

void DeleteWorkFiles(const std::string& folder);

// Removes the temporary files ("name.~PID-N", written beside a file that is replaced) that a
// process no longer running left in the program folder and its photo folders: a run that was
// killed. Returns how many went.
int RemoveLeftWorkFiles(const std::string& folder);
// The same in one folder alone (the blank-photo folder beside a sheet).
int RemoveLeftWorkFilesIn(const std::string& dir);

// "无法写入<file>：<the system's reason>" for a file of a sheet's results that was not written.
std::string WriteFailureMessage(const std::string& file, int error);
// The errno of a write into path that failed without telling one (a neighbour library's).
int WriteFailureAt(const std::string& path);
// A JPEG file with its start and end markers in place, which no write cut short leaves.
bool WholeJpegFile(const std::string& path);

// A photo's file name (GBK) as the path layer tells names apart: letter case does not count.
std::string PhotoNameKey(const std::string& gbkName);

// Moves a file to another name, replacing what is there: renamed where it can be, else copied and
// removed (nothing is left at `to` by a copy that failed). False when the file was not moved.
bool MoveReplacing(const std::string& from, const std::string& to);

class RoadCalls {
 public:
  RoadCalls();
  RoadCalls(const RoadCalls&) = delete;
  RoadCalls& operator=(const RoadCalls&) = delete;

  // Runs call on the UI thread and waits for it (at once when called there). False when the road
  // was stopped before the call ran; an exception of the call is thrown again here.
  bool Send(std::function<void()> call);
  // Queues call for the UI thread; a call still queued when the road stops is dropped.
  void Post(std::function<void()> call);
  // Releases every waiting Send and drops what is queued; later calls are refused until Restart.
  void Stop();
  void Restart();
  bool Stopped() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Whether the photo page shows all finished photos rather than the sheet's. The window's roads
// share one flag (ShareWith), so each road's undo sees what the page shows whichever road set it.
class BrowseFlag {
 public:
  BrowseFlag() : value_(std::make_shared<std::atomic<int>>(0)) {}
  BrowseFlag(const BrowseFlag&) = delete;
  BrowseFlag& operator=(const BrowseFlag&) = delete;
  BrowseFlag& operator=(int value) {
    value_->store(value);
    return *this;
  }
  operator int() const { return value_->load(); }
  void ShareWith(const BrowseFlag& other) { value_ = other.value_; }

 private:
  std::shared_ptr<std::atomic<int>> value_;
};

// A road's state words, read in one piece; any thread.
struct SheetStatus {
  int state = ssIdle;     // SheetState
  bool browsing = false;  // the photo page shows all finished photos
  int batchCardOk = 0;    // the open sheet's card is known (the batch's summary reads it too)
  int batchAllNamed = 0;
  int batchAllHeads = 0;
  int batchFramesOk = 0;
  int batchSheetsFailed = 0;
  bool batchRunning = false;
};

// The open sheet's files and its slots' photo names.
struct SheetFiles {
  std::string sheetPath;      // the open sheet
  std::string chosenFile;     // the picture the operator chose
  std::string sheetBaseName;  // its name without extension
  std::string batchFolder;    // the folder of the chosen picture, with a trailing '/'
  std::vector<std::string> cutNames;       // "PicCut\" + name per slot, empty when not cut
  std::vector<std::string> finishedNames;  // "SavePic\" + name per slot
  std::vector<int> slotUnnamed;            // 1 where the slot's code was not read
};

class SheetRoad {
 public:
  // folder: the program folder, without a trailing separator.
  explicit SheetRoad(std::string folder);
  virtual ~SheetRoad();
  SheetRoad(const SheetRoad&) = delete;
  SheetRoad& operator=(const SheetRoad&) = delete;

  const std::string& Folder() const { return folder_; }
  // A file of the program folder by its relative name (GBK, backslashes).
  std::string Work(std::string_view relativeGbk) const;

  // --- Commands ---------------------------------------------------------------------------
  // The settings the road's next commands and their workers use (setting.dat as the window
  // holds it); a record equal to the one held is not written again, so a worker reading it
  // meanwhile is undisturbed.
  void SetSettings(const records::SettingRecord& value);
  const records::SettingRecord& Settings() const { return settings; }
  // Told each finished sheet of a batch (the command line prints it).
  void SetBatchReport(std::function<void(const std::string&)> report) { batchReport = std::move(report); }
  // The photo page shows all finished photos (on) or the sheet's.
  void SetBrowsing(bool on) { browsing = on ? 1 : 0; }
  // This road's browse state becomes other's: one for all the roads of a window.
  void ShareBrowsing(const SheetRoad& other) { browsing.ShareWith(other.browsing); }
  // The sheet the road names until it opens one (the last one opened before the program started).
  void NameSheet(const std::string& path) { sheetPath = path; }
  // Every slot without a photo name.
  void ClearSlots();
  // The slot's photo took another name (name, GBK, without folder) in both photo folders.
  void RenameSlot(int slot, const std::string& name);
  // The slot's photo carries a name now (the operator named it), or not.
  void MarkSlotNamed(int slot, bool named = true);

  // A window shows one sheet whichever road holds it; the paste-card road keeps that page's
  // state word, card flag, sheet and photo names, and the window follows the road of another
  // mode into it with these.
  void MarkState(SheetState state) { sheetState = state; }
  void MarkCardOk(bool ok) { batchCardOk = ok ? 1 : 0; }
  void FollowState(const SheetRoad& other) { sheetState = other.sheetState.load(); }
  void FollowSheet(const SheetRoad& other) { sheetPath = other.sheetPath; }
  // Slot's cut and finished names, or every slot's (with the unread flags when unnamedToo).
  void FollowSlot(const SheetRoad& other, int slot);
  void FollowSlots(const SheetRoad& other, bool unnamedToo);

  // --- Status -------------------------------------------------------------------------------
  SheetStatus Status() const;
  // The open sheet's files and names; on the UI thread.
  SheetFiles Files() const;

  // Tests start a road from a state no short run of commands reaches: the files and names of a
  // sheet, or a batch's result words (state and browsing are left as they are).
  void SetFilesForTesting(const SheetFiles& files);
  void SetBatchFlagsForTesting(const SheetStatus& status);

  // The result messages; on the UI thread.
  void ExtractResult(int code);
  void CardUnknown();

  // Appends the current sheet's record to the log at logPath and moves the sheet into
  // "SucceedProc" of the batch folder. False when the record could not be written whole (the
  // sheet is moved all the same) or the sheet could not be moved.
  bool AppendBatchLog(const std::string& logPath);

  // Moves the batch folder's sheet fileName into its "ErrorLoc" and counts it in
  // batchSheetsFailed; false when it could not be moved (it is counted all the same).
  bool PutSheetAside(const std::string& fileName);

  // The end of a sheet's step: a batch waiting for it goes on.
  void StepEnded();

  // Ends the batch and every worker and waits for them; the road can be used again afterwards.
  void Stop();

 protected:
  void Report(const std::string& line) const;

  records::SettingRecord settings{};
  std::atomic<int> sheetState{ssIdle};
  std::atomic<int> undoRequested{0};
  std::shared_ptr<platform::AutoResetEvent> sheetEvent;
  std::atomic<int> batchCardOk{0};
  std::atomic<int> batchAllNamed{0};
  std::atomic<int> batchAllHeads{0};
  std::atomic<int> batchFramesOk{0};
  std::atomic<int> batchSheetsFailed{0};
  std::atomic<bool> batchRunning{false};
  std::string sheetPath;      // the open sheet
  std::string chosenFile;     // the picture the operator chose
  std::string sheetBaseName;  // its name without extension
  std::string batchFolder;    // the folder of the chosen picture, with a trailing '/'
  BrowseFlag browsing;        // the photo page shows all finished photos
  std::vector<std::string> cutNames;       // "PicCut\" + name per slot, empty when not cut
  std::vector<std::string> finishedNames;  // "SavePic\" + name per slot
  std::vector<int> slotUnnamed;            // 1 where the slot's code was not read
  std::function<void(const std::string&)> batchReport;

  // The start the undo command of every road shares: a step still running is cancelled (a batch
  // waiting for it stops waiting); a first undo of an extracted sheet asks the operator, a later
  // one says it was done already. True, with undoCount counted, when the photos are to go.
  bool BeginUndo(int& undoCount);
  // Removes the cut and the finished photo of every slot and forgets their names.
  void RemoveSlotPhotos();
  // Runs body on the batch thread (nothing when a batch runs already).
  bool StartBatchThread(std::function<void()> body);
  void JoinBatchThread();
  // Joins the road's own workers (Stop has asked them to end).
  virtual void JoinWorkers() {}
  // A worker's send of ExtractResult / CardUnknown.
  void SendExtractResult(int code);
  void SendCardUnknown();

  RoadCalls calls_;
  std::atomic<bool> stopping_{false};  // Stop runs: workers end at their next step

 private:
  std::string folder_;
  std::thread batchThread_;
};

}  // namespace road
