// SheetRoad.cpp - the shared state of photoentry's roads, the two result messages, the batch log
// and the worker calls onto the UI thread.
#include "road/SheetRoad.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/prompt.h"

namespace fs = std::filesystem;

// Keeps a sheet's slot names, states and batch flags, and carries work from other threads to the
// UI thread. RoadCalls queues closures there; its stopped flag and generation counter let Stop
// refuse new calls, drop queued ones and release waiting senders. The batch body runs on a thread
// of its own, and in batch mode several results just lower flags, which ercBatchFinished later
// turns into notices. Shutting down has a fixed order: stop the calls, cancel the event, then
// join. File helpers around this move finished or failed sheets and clear leftover work files.
const char* const kWorkFiles[39] = {
    "tt.dat",          "tttt.bmp",         "Barhead.bmp",      "Barhead2.bmp",
    "Cir1.bmp",        "Cir2.bmp",         "Cir3.bmp",         "Cir4.bmp",
    "Cross1.bmp",      "Cross2.bmp",       "Cross3.bmp",       "Cross4.bmp",
    "disp.bmp",        "drawpoly.bmp",     "kk.bmp",           "kk.jpg",
    "res.bmp",         "resbmp.bmp",       "tempJpCutBmp.bmp", "test.bmp",
    "test2.bmp",       "tempOut.bmp",      "tempOutA.bmp",     "TempCut.bmp",
    "tempCut.dat",     "ll.bmp",           "l2.bmp",           "EptVery.bmp",
    "src.bmp",         "temp.bmp",         "tempCutFile.bmp",  "digitalimg.bmp",
    "digitalimg1.bmp", "cutdgwhitebg.bmp", "cutdgwhitebg1.bmp", "jpgpictobmp.bmp",
    "jpgpictobmp1.bmp", "cutsmallpic.bmp", "cutsmallpic1.bmp"};

namespace road {

int RemoveLeftWorkFiles(const std::string& folder) {
  int removed = 0;
  // The empty entry stands for the folder itself; deeper folders are not searched.
  for (const char* sub : {"", "PicCut", "SavePic", "UnitPic", "IdCardPic", "SaveData"})
    removed += RemoveLeftWorkFilesIn(*sub ? platform::JoinPath(folder, sub) : folder);
  return removed;
}

// A folder that cannot be read sets ec and ends the loop, so the count so far is returned instead
// of an exception.
int RemoveLeftWorkFilesIn(const std::string& dir) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // "name.~PID-N": the process id, a dash, a counter, nothing after.
    const std::string name = it->path().filename().string();
    const size_t mark = name.rfind(".~");
    if (mark == std::string::npos) continue;
    const std::string tail = name.substr(mark + 2);
    const size_t dash = tail.find('-');
    // For "kk.bmp.~1234-5" the tail is "1234-5" and dash is 4. More than nine digits before the
    // dash are refused, so stol below cannot throw for range.
    if (dash == 0 || dash == std::string::npos || dash + 1 == tail.size() ||
        tail.find_first_not_of("0123456789-") != std::string::npos ||
        tail.find('-', dash + 1) != std::string::npos || dash > 9)
      continue;
    const long pid = std::stol(tail.substr(0, dash));
    // Signal 0 only probes. ESRCH alone proves that the process is gone; a refusal for lack of
    // rights means it still exists. Ids of 0 or less would address process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    std::error_code gone;
    if (it->is_regular_file(gone) && fs::remove(it->path(), gone)) ++removed;
  }
  return removed;
}

std::string WriteFailureMessage(const std::string& file, int error) {
  return "无法写入" + file + "：" + platform::WriteFailureReason(error);
}

int WriteFailureAt(const std::string& path) {
  return platform::WriteFailureError(platform::FolderOf(path));
}

// Checks the JPEG start marker FF D8 and end marker FF D9, which a file cut short normally lacks.
// The data between them is not decoded, and bytes after the end marker make the answer false.
bool WholeJpegFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  // Below four bytes the two markers would overlap; a failed tellg, -1, ends here too.
  if (size < 4) return false;
  unsigned char head[2] = {}, tail[2] = {};
  in.seekg(0);
  in.read(reinterpret_cast<char*>(head), 2);
  in.seekg(size - 2);
  in.read(reinterpret_cast<char*>(tail), 2);
  return in && head[0] == 0xFF && head[1] == 0xD8 && tail[0] == 0xFF && tail[1] == 0xD9;
}

std::string PhotoNameKey(const std::string& gbkName) {
  // The conversion comes before the lowering: the second byte of a GBK character can equal an
  // ASCII letter, while in UTF-8 the bytes of such a character are all 0x80 or higher.
  std::string key = platform::GbkPathToUtf8(gbkName);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
    return static_cast<char>(c < 0x80 ? std::tolower(c) : c);
  });
  return key;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  // A rename keeps the file as it is (a sparse file stays sparse) and costs nothing; a copy
  // followed by the removal serves where the two folders lie on different file systems.
  if (platform::RenameFile(from, to)) return true;
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  // With the source missing, nothing was copied, so a file already at the target is kept.
  if (ec) {
    // What a copy that ran out of room or failed half-way left is no copy.
    if (platform::FileExists(from)) fs::remove(to, ec);
    return false;
  }
  // The result is that of the removal, so false can also come with a complete copy at the target.
  return platform::RemoveFile(from);
}

void DeleteWorkFiles(const std::string& folder) {
  // The folder is read once for all the names, not once for each name that is not there.
  for (const std::string& path :
       platform::JoinPaths(folder, std::vector<std::string>(std::begin(kWorkFiles), std::end(kWorkFiles)))) {
    // Errors are dropped: a name that is not there is normal, and a file that cannot be deleted
    // does not hold up the rest.
    std::error_code ec;
    fs::remove(path, ec);
  }
}

// ------------------------------------------------------------------------------------------------
// RoadCalls

struct RoadCalls::Shared {
  // Guards the fields below and the done and error fields of each Send's ticket.
  std::mutex mutex;
  // Shared by all waiting Sends, so each wake-up goes to all and each rechecks its own ticket.
  std::condition_variable cv;
  bool stopped = false;
  uint64_t generation = 0;  // raised by every Stop: calls queued before it never run
};

// Queued closures hold their own reference to this block, so they can still check it after the
// RoadCalls object is gone.
RoadCalls::RoadCalls() : shared_(std::make_shared<Shared>()) {}

// Runs call on the UI thread and waits for it. True means it ran; false means that a Stop came
// first or during the wait. An exception from call is thrown again in the caller.
bool RoadCalls::Send(std::function<void()> call) {
  platform::Dispatcher& ui = platform::UiDispatcher();
  // Posting from the UI thread and then waiting would block the very thread that has to run the
  // call.
  if (ui.OnUiThread()) {
    if (Stopped()) return false;
    call();
    return true;
  }
  struct Ticket {
    bool done = false;
    std::exception_ptr error;
  };
  // Shared because a Send released by Stop returns while its closure may still sit in the queue.
  auto ticket = std::make_shared<Ticket>();
  std::shared_ptr<Shared> shared = shared_;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->stopped) return false;
    generation = shared->generation;
  }
  ui.Post([shared, ticket, generation, call = std::move(call)] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      // Both tests are needed: after Stop and Restart the flag is down again, but a call queued at
      // generation 0 now meets 1 and is dropped.
      if (shared->stopped || shared->generation != generation) return;
    }
    std::exception_ptr error;
    try {
      // Runs without the lock, so call may itself use Send, Post or Stop. What it throws is kept
      // for the sender instead of reaching the UI loop.
      call();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      ticket->done = true;
      ticket->error = error;
    }
    shared->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  // Waits on the generation, not on stopped, because a quick Restart could lower that flag before
  // this thread wakes.
  shared->cv.wait(lock, [&] { return ticket->done || shared->generation != generation; });
  // A call that passed its check just before Stop may still be running when this returns false.
  if (!ticket->done) return false;
  if (ticket->error) std::rethrow_exception(ticket->error);
  return true;
}

// Passes the same two checks as Send but does not wait, so the caller never learns whether the
// call was dropped, and an exception goes to the dispatcher.
void RoadCalls::Post(std::function<void()> call) {
  std::shared_ptr<Shared> shared = shared_;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->stopped) return;
    generation = shared->generation;
  }
  platform::UiDispatcher().Post([shared, generation, call = std::move(call)] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->stopped || shared->generation != generation) return;
    }
    call();
  });
}

void RoadCalls::Stop() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopped = true;
    // Raised under the same lock as the flag, so no sender can see one change without the other.
    ++shared_->generation;
  }
  shared_->cv.notify_all();
}

// Leaves the generation as it is, so calls queued before the Stop stay dead.
void RoadCalls::Restart() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->stopped = false;
}

bool RoadCalls::Stopped() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->stopped;
}

// ------------------------------------------------------------------------------------------------
// SheetRoad

SheetRoad::SheetRoad(std::string folder) : folder_(std::move(folder)) {
  // The three lists start with equal length, and one index means the same slot in each.
  cutNames.assign(kSlotCount, std::string());
  finishedNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
}

// Calls are stopped and the event cancelled before the join, since the batch thread may be waiting
// on either. A thread still joinable at destruction would end the process.
SheetRoad::~SheetRoad() {
  stopping_ = true;
  calls_.Stop();
  if (sheetEvent) sheetEvent->Cancel();
  JoinBatchThread();
}

// The comparison is by bytes, so differing padding costs no more than one needless assignment.
void SheetRoad::SetSettings(const records::SettingRecord& value) {
  if (std::memcmp(&settings, &value, sizeof value) != 0) settings = value;
}

void SheetRoad::ClearSlots() {
  cutNames.assign(kSlotCount, std::string());
  finishedNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
}

// The seven characters of "PicCut\" are what AppendBatchLog later cuts off again. A slot outside
// the lists is ignored, and the unnamed mark is left to MarkSlotNamed.
void SheetRoad::RenameSlot(int slot, const std::string& name) {
  if (slot < 0) return;
  const size_t i = size_t(slot);
  if (i < finishedNames.size()) finishedNames[i] = "SavePic\\" + name;
  if (i < cutNames.size()) cutNames[i] = "PicCut\\" + name;
}

// The stored flag is the reverse of the argument: 1 marks a slot still without a proper name.
void SheetRoad::MarkSlotNamed(int slot, bool named) {
  if (slot >= 0 && size_t(slot) < slotUnnamed.size()) slotUnnamed[size_t(slot)] = named ? 0 : 1;
}

// Copies the two names but not the unnamed mark, and skips a list in which either side lacks the
// slot.
void SheetRoad::FollowSlot(const SheetRoad& other, int slot) {
  if (slot < 0) return;
  const size_t i = size_t(slot);
  if (i < cutNames.size() && i < other.cutNames.size()) cutNames[i] = other.cutNames[i];
  if (i < finishedNames.size() && i < other.finishedNames.size()) finishedNames[i] = other.finishedNames[i];
}

void SheetRoad::FollowSlots(const SheetRoad& other, bool unnamedToo) {
  cutNames = other.cutNames;
  finishedNames = other.finishedNames;
  if (unnamedToo) slotUnnamed = other.slotUnnamed;
}

// Fields are read one after another with no common lock, so a running batch can change some of
// them between the reads.
SheetStatus SheetRoad::Status() const {
  SheetStatus s;
  s.state = sheetState;
  s.browsing = browsing != 0;
  s.batchCardOk = batchCardOk;
  s.batchAllNamed = batchAllNamed;
  s.batchAllHeads = batchAllHeads;
  s.batchFramesOk = batchFramesOk;
  s.batchSheetsFailed = batchSheetsFailed;
  s.batchRunning = batchRunning;
  return s;
}

SheetFiles SheetRoad::Files() const {
  // Values are matched to fields by position, so the order here must follow that of SheetFiles.
  return {sheetPath, chosenFile, sheetBaseName, batchFolder, cutNames, finishedNames, slotUnnamed};
}

void SheetRoad::SetFilesForTesting(const SheetFiles& files) {
  sheetPath = files.sheetPath;
  chosenFile = files.chosenFile;
  sheetBaseName = files.sheetBaseName;
  batchFolder = files.batchFolder;
  cutNames = files.cutNames;
  finishedNames = files.finishedNames;
  slotUnnamed = files.slotUnnamed;
}

// Leaves the sheet state, browsing and batchRunning untouched.
void SheetRoad::SetBatchFlagsForTesting(const SheetStatus& status) {
  batchCardOk = status.batchCardOk;
  batchAllNamed = status.batchAllNamed;
  batchAllHeads = status.batchAllHeads;
  batchFramesOk = status.batchFramesOk;
  batchSheetsFailed = status.batchSheetsFailed;
}

std::string SheetRoad::Work(std::string_view relativeGbk) const {
  return platform::JoinPath(folder_, relativeGbk);
}

void SheetRoad::Report(const std::string& line) const {
  if (batchReport) batchReport(line);
}

// True tells the caller to carry out the undo, which has then been counted in undoCount.
bool SheetRoad::BeginUndo(int& undoCount) {
  // Read once, so that all checks below judge the same state.
  const int state = sheetState;
  if (state == ssIdle || browsing) return false;
  if (undoCount == 0) {
    // An undo during extraction cancels it and goes back to ready. There are no results to remove
    // yet, so it returns false and is not counted.
    if (state == ssExtracting && undoRequested == 0) {
      undoRequested = 1;
      sheetState = ssReady;
      if (sheetEvent) sheetEvent->Cancel();
      return false;
    }
    if (state != ssExtracted) {
      platform::Notice("尚未提取头像!");
      return false;
    }
    if (platform::ShowPrompt("提示信息", "确定删除本次所提取像片？", platform::PromptButtons::kYesNo,
                             platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes)
      return false;
  } else {
    // A repeated undo shows this notice, then is counted and returns true like the first.
    platform::Notice("撤销操作已经执行!");
  }
  ++undoCount;
  return true;
}

// Names are cleared along with the files, so a second call removes nothing. The lists keep their
// length.
void SheetRoad::RemoveSlotPhotos() {
  for (size_t i = 0; i < cutNames.size() && i < finishedNames.size(); ++i) {
    if (!cutNames[i].empty()) platform::RemoveFile(Work(cutNames[i]));
    if (!finishedNames[i].empty()) platform::RemoveFile(Work(finishedNames[i]));
    cutNames[i].clear();
    finishedNames[i].clear();
  }
}

void SheetRoad::StepEnded() {
  if (settings.batch && sheetEvent) sheetEvent->Set();
}

// Stopping the calls first frees workers blocked in Send; joining from the UI thread before that
// could wait forever. Calls are allowed again and stopping_ is lowered only after both joins, so
// no old thread sees the road as running.
void SheetRoad::Stop() {
  stopping_ = true;
  calls_.Stop();
  if (sheetEvent) sheetEvent->Cancel();
  JoinBatchThread();
  JoinWorkers();
  calls_.Restart();
  stopping_ = false;
}

bool SheetRoad::StartBatchThread(std::function<void()> body) {
  // The exchange tests and sets in one step, so of two starts at the same time just one goes on.
  if (batchRunning.exchange(true)) return false;
  JoinBatchThread();  // the previous run has ended; its thread is collected here
  // An exception leaving body would end the process, as nothing catches it on this thread.
  batchThread_ = std::thread([this, body = std::move(body)] {
    body();
    // Lowered before the wake-up call, so the woken loop already finds the batch ended.
    batchRunning = false;
    // A UI loop waiting for the batch's end is woken by a call instead of its next look.
    calls_.Post([] {});
  });
  return true;
}

// Must not be called on the batch thread, which cannot join itself.
void SheetRoad::JoinBatchThread() {
  if (batchThread_.joinable()) batchThread_.join();
}

// Blocks until ExtractResult has run on the UI thread; after a Stop the code is dropped.
void SheetRoad::SendExtractResult(int code) {
  calls_.Send([this, code] { ExtractResult(code); });
}

void SheetRoad::SendCardUnknown() {
  calls_.Send([this] { CardUnknown(); });
}

void SheetRoad::ExtractResult(int code) {
  const bool batch = settings.batch != 0;
  switch (code) {
    case ercNamesUndecoded:
      if (batch)
        batchAllNamed = 0;
      else
        platform::Notice("部分像片名解码有误，请修改红色显示的像片名！");
      break;
    case ercHeadsFailed:
      if (batch)
        batchAllHeads = 0;
      else
        platform::Notice("部分像片无法自动提取头像，请手工提取！");
      break;
    case ercBatchFinished:
      if (!batch) break;
    {
      // Names are left out of this test. A failed sheet together with undecoded names brings two
      // notices, undecoded names alone bring one, and the completion notice needs everything in
      // order.
      const bool allThrough = batchCardOk != 0 && batchAllHeads != 0 && batchFramesOk != 0 &&
                              batchSheetsFailed == 0;
      if (!allThrough)
        platform::Notice("部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!");
      if (batchAllNamed == 0)
        platform::Notice("部分像片名解码有误,请修改包含UNKNOWNPIC字样的文件名!");
      else if (allThrough)
        platform::Notice("批量处理完成，请人工核对!");
      break;
    }
    case ercBlankMoved:
      platform::Notice(
          "可能有部分照片进入当前图片目录下的\"空白或非脸照片\"文件夹中，请人工核对!");
      break;
    default:
      break;
  }
}

// The flag is lowered outside a batch too; just the notice depends on the mode.
void SheetRoad::CardUnknown() {
  batchCardOk = 0;
  if (settings.batch == 0)
    platform::Notice("非本系统粘贴卡片或图片有问题!请放弃或手工定位后继续!");
}

// Lists the sheet's finished photos, then moves the sheet to SucceedProc. False means that the log
// could not be opened or written, or that the move failed; in the last case the entry is already
// in the log.
bool SheetRoad::AppendBatchLog(const std::string& logPath) {
  std::ofstream log(logPath, std::ios::binary | std::ios::app);
  if (!log) return false;
  const std::string sheetName = platform::FileNameOf(sheetPath);
  const std::string sheetNameGbk = platform::Utf8ToGbkLossy(sheetName);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // "%d年%d月%d日%d时%d分%d秒" in GBK.
  char stamp[128];
  std::snprintf(stamp, sizeof stamp, "%d\xc4\xea%d\xd4\xc2%d\xc8\xd5%d\xca\xb1%d\xb7\xd6%d\xc3\xeb",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  log << "---" << stamp << " " << sheetNameGbk << "---\r\n";
  for (int i = 0; i < kSlotCount && i < static_cast<int>(cutNames.size()); ++i) {
    // "PicCut\" alone has seven characters, so this skips empty slots and keeps substr within
    // range.
    if (cutNames[i].size() <= 7) continue;
    const std::string name = cutNames[i].substr(7);  // after "PicCut\"
    if (!platform::FileExists(Work("SavePic\\" + name))) continue;
    log << name << "\t" << sheetNameGbk << "\r\n";
  }
  log << "\r\n";
  log.close();
  // Tested after close, because buffered text may fail to reach the disk only then.
  const bool logged = !log.fail();
  // The sheet is moved even when the writing failed. batchFolder is joined without a separator, so
  // it must end with one.
  if (platform::FileExists(sheetPath) &&
      !MoveReplacing(sheetPath, batchFolder + "SucceedProc/" + sheetName))
    return false;
  return logged;
}

bool SheetRoad::PutSheetAside(const std::string& fileName) {
  // Counted before anything can fail, so the closing notice covers a sheet that could not be moved
  // as well.
  ++batchSheetsFailed;
  const std::string from = batchFolder + fileName;
  const std::string errorFolder = batchFolder + "ErrorLoc";
  platform::MakeDirectories(errorFolder);
  // A sheet that is not there gives false without a report line; a failed move is reported with
  // its reason.
  if (!platform::FileExists(from)) return false;
  if (MoveReplacing(from, errorFolder + "/" + fileName)) return true;
  Report(fileName + "\tcannot be moved into " + errorFolder + ": " +
         platform::WriteFailureReason(platform::WriteFailureError(errorFolder)));
  return false;
}

}  // namespace road
