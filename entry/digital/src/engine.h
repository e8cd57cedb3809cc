// engine.h - what the cut and the optimisation of the digital-photo engine share: the process-wide
// module state, the bound libraries, a run's control block, record delivery and path helpers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bindings/jpegbmpkit_binding.h"
#include "digital/digital_img.h"
#include "headcut/ff.h"
#include "platform/module.h"

namespace ns_DIGITAL_IMG_CUT::detail {

// ff.dll's entry (bound by ordinal) with the type the library declares.
using HeadCutFn = decltype(&::HeadCutFile);
using FindFaceFn = decltype(&::FindFaceGrey);

// ff.dll is bound at the first head cut or face check that asks for it (the head mode by the skin
// box alone never does), and stays bound as long as the libraries are held.
struct Libraries {
  bindings::JpegBmpKitLibrary kit;
  std::string folder;  // the program folder ff.dll is loaded from
  // ff.dll's head cut, loaded on the first call; null when the library or its entry is missing.
  HeadCutFn HeadCut() const;
  // ff.dll's face finder on grey pictures in memory, the same way.
  FindFaceFn FindFace() const;

 private:
  void Bind() const;
  mutable std::once_flag ffBound;
  mutable platform::ModulePtr ff;
  mutable HeadCutFn headCut = nullptr;
  mutable FindFaceFn findFace = nullptr;
};

struct Module {
  std::mutex mutex;
  DigitalImgParam param;
  std::string programFolder;  // GBK, ending in '/'
  std::weak_ptr<Libraries> libraries;
  int hourlyLimit = 0;
};
Module& TheModule();

// The libraries bound from the program folder, shared while anyone holds them.
std::shared_ptr<Libraries> AcquireLibraries();
// The program folder as GBK text ending in '/'.
std::string ProgramFolderGbk();

int64_t Tick();
void Sleep(int64_t ms);

}  // namespace ns_DIGITAL_IMG_CUT::detail

namespace ns_DIGITAL_IMG_CUT {

// One run's control block, shared by the engine, its worker and the queued deliveries.
struct RunControl {
  std::shared_ptr<detail::Libraries> libraries;
  std::string programFolder;  // GBK, ending in '/'
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{true};
  // Delivery state, under mutex.
  std::mutex mutex;
  std::condition_variable cv;
  bool cancelled = false;
  int deliveryState = 0;  // 0 none, 1 queued, 2 running on the UI thread
  uint64_t deliverySequence = 0;

  bool Stopping() const { return stopRequested.load(); }
};

}  // namespace ns_DIGITAL_IMG_CUT

namespace ns_DIGITAL_IMG_CUT::detail {

// Hands record to p->notifyWindow on the UI thread and waits; false when it was not delivered
// (no receiver, or the run was cancelled).
bool Deliver(const std::shared_ptr<RunControl>& control, const DigitalImgParam* p, DigitalImgProgress& record);

// A GBK path of the system as a file-system path ('\\' -> '/', UTF-8, case resolved).
std::string Fs(const std::string& gbk);
// A GBK path as the outside libraries take it (GBK with '/').
std::string Dll(const std::string& gbk);
// folder + name, with a separator between when folder lacks one.
std::string JoinFolder(const std::string& folder, const std::string& name);
// The full GBK paths of folder + pattern, sorted.
std::vector<std::string> FindPhotos(const std::string& folder, const char* pattern);
bool CopyFileOver(const std::string& fromGbk, const std::string& toGbk);
void RemoveGbk(const std::string& gbk);
// A temporary name beside a GBK path.
std::string PartName(const std::string& gbk);
// Renames the file-system path temporary onto the GBK target; removes it on failure.
bool Commit(const std::string& temporaryGbk, const std::string& targetGbk);

}  // namespace ns_DIGITAL_IMG_CUT::detail
