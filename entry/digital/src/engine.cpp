// engine.cpp - module state, library binding, the clock, record delivery and path helpers of the
// digital-photo engine.
#include "engine.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "imaging/file_enum.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace ns_DIGITAL_IMG_CUT {
namespace {

// The steady clock does not jump when the system time is changed, so the pace measured between two
// ticks holds.
class SteadyClock : public DigitalClock {
 public:
  int64_t TickMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMs(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

// Null selects the built-in steady clock. The pointer is not owned, so a clock set here must live
// until it is replaced.
std::atomic<DigitalClock*> g_clock{nullptr};

DigitalClock& CurrentClock() {
  static SteadyClock steady;
  DigitalClock* c = g_clock.load();
  return c ? *c : steady;
}

}  // namespace

void SetDigitalClock(DigitalClock* clock) { g_clock.store(clock); }

void ResetDigitalImgModule() {
  detail::Module& m = detail::TheModule();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.param = DigitalImgParam{};
  m.hourlyLimit = 0;
  // Drops just the module's own reference. Objects that still hold the libraries keep them, and
  // the next AcquireLibraries loads a new set.
  m.libraries.reset();
  g_clock.store(nullptr);
}

namespace detail {

Module& TheModule() {
  static Module module;
  return module;
}

std::string ProgramFolderGbk() {
  std::string folder = platform::Utf8PathToGbk(platform::ProgramFolder());
  // The trailing slash lets callers append a file name directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The module does not keep the libraries alive: they are shared while someone holds them and
// loaded again after the last holder is gone. Loading under the lock keeps two threads from doing
// it twice.
std::shared_ptr<Libraries> AcquireLibraries() {
  Module& m = TheModule();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (auto held = m.libraries.lock()) return held;
  auto libraries = std::make_shared<Libraries>();
  const std::string folder = platform::ProgramFolder();
  libraries->kit.Load(folder);
  libraries->folder = folder;
  m.libraries = libraries;
  return libraries;
}

void Libraries::Bind() const {
  // Runs at the first request for an entry point. A missing ff.dll is remembered as well: both
  // pointers stay null and this object does not try again.
  std::call_once(ffBound, [this] {
    ff.reset(platform::LoadModule(folder, "ff.dll"));
    if (!ff) return;
    headCut = platform::GetProcOrdinalAs<HeadCutFn>(ff.get(), kHeadCutOrdinal);
    findFace = platform::GetProcOrdinalAs<FindFaceFn>(ff.get(), kFindFaceOrdinal);
  });
}

HeadCutFn Libraries::HeadCut() const {
  Bind();
  return headCut;
}

FindFaceFn Libraries::FindFace() const {
  Bind();
  return findFace;
}

int64_t Tick() { return CurrentClock().TickMs(); }
void Sleep(int64_t ms) { CurrentClock().SleepMs(ms); }

namespace {

// What a queued delivery carries to the UI thread. When the dispatcher drops the call unrun,
// the destructor still wakes the worker.
struct DeliveryTicket {
  std::shared_ptr<RunControl> control;
  uint64_t sequence = 0;
  ~DeliveryTicket() {
    std::lock_guard<std::mutex> lock(control->mutex);
    // State 1 is queued, 2 is the receiver running, 0 is done. The sequence check keeps a ticket
    // that dies late from ending a newer delivery.
    if (control->deliverySequence == sequence && control->deliveryState == 1) {
      control->deliveryState = 0;
      control->cv.notify_all();
    }
  }
};

}  // namespace

// On the UI thread the receiver is called directly; from another thread the call is posted and the
// worker waits, so record can be passed by address. False means no receiver or a cancelled run.
bool Deliver(const std::shared_ptr<RunControl>& control, const DigitalImgParam* p,
             DigitalImgProgress& record) {
  ProgressReceiver* receiver = p ? p->notifyWindow : nullptr;
  if (!receiver || !control) return false;
  const uint32_t message = p->message;
  platform::Dispatcher& ui = platform::UiDispatcher();
  if (ui.OnUiThread()) {
    {
      std::lock_guard<std::mutex> lock(control->mutex);
      if (control->cancelled) return false;
    }
    receiver->OnProgress(message, &record);
    return true;
  }
  auto ticket = std::make_shared<DeliveryTicket>();
  ticket->control = control;
  {
    std::lock_guard<std::mutex> lock(control->mutex);
    if (control->cancelled) return false;
    // Set before Post, because the UI thread may run the call before Post returns.
    control->deliveryState = 1;
    ticket->sequence = ++control->deliverySequence;
  }
  DigitalImgProgress* const target = &record;
  ui.Post([ticket, receiver, message, target] {
    RunControl& c = *ticket->control;
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      // Dropped by a cancel: the worker no longer waits and target is gone.
      if (c.deliverySequence != ticket->sequence || c.deliveryState != 1) return;
      c.deliveryState = 2;
    }
    try {
      // The mutex is not held here, since the receiver may destroy the engine, whose destructor
      // locks it. An exception is swallowed so that the worker is still woken below.
      receiver->OnProgress(message, target);
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    c.deliveryState = 0;
    c.cv.notify_all();
  });
  // Leaves the queued call as the ticket's sole owner, so that dropping it runs the destructor. It
  // must happen before the lock below, which that destructor takes too.
  ticket.reset();
  RunControl& c = *control;
  std::unique_lock<std::mutex> lock(c.mutex);
  // Once the receiver is running, even a cancel has to wait, as it is still using record.
  c.cv.wait(lock, [&] { return c.deliveryState == 0 || (c.cancelled && c.deliveryState == 1); });
  if (c.deliveryState == 1) {  // cancelled before the UI thread took it
    // A queued call that runs after this finds the state changed and returns without touching
    // record.
    c.deliveryState = 0;
    return false;
  }
  return true;
}

std::string Fs(const std::string& gbk) { return platform::JoinPath("", gbk); }

std::string Dll(const std::string& gbk) { return platform::Utf8PathToGbk(Fs(gbk)); }

// "D:/photos" and "a.jpg" give "D:/photos/a.jpg"; an empty folder gives the name alone.
std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + '/' + name;
}

std::vector<std::string> FindPhotos(const std::string& folder, const char* pattern) {
  std::vector<std::string> photos;
  if (folder.empty()) return photos;
  CFileEnum files;
  if (files.Search(Fs(JoinFolder(folder, pattern))) <= 0) return photos;
  files.Sort();
  for (const std::string& full : files.Names()) {
    const std::string name = platform::FileNameOf(full);
    if (name == "." || name == "..") continue;
    std::error_code ec;
    // A folder can match the pattern by name, so entries that are not regular files are left out.
    if (!std::filesystem::is_regular_file(full, ec)) continue;
    photos.push_back(JoinFolder(folder, platform::Utf8PathToGbk(name)));
  }
  return photos;
}

bool CopyFileOver(const std::string& fromGbk, const std::string& toGbk) {
  std::error_code ec;
  return std::filesystem::copy_file(Fs(fromGbk), Fs(toGbk),
                                    std::filesystem::copy_options::overwrite_existing, ec) &&
         !ec;
}

void RemoveGbk(const std::string& gbk) {
  if (!gbk.empty()) platform::RemoveFile(Fs(gbk));
}

std::string PartName(const std::string& gbk) { return platform::TemporaryName(gbk); }

bool Commit(const std::string& temporaryGbk, const std::string& targetGbk) {
  if (platform::RenameFile(Fs(temporaryGbk), Fs(targetGbk))) return true;
  // A failed rename must not leave the temporary file behind.
  RemoveGbk(temporaryGbk);
  return false;
}

}  // namespace detail
}  // namespace ns_DIGITAL_IMG_CUT
