// dispatch.h - calls onto the UI thread, and events that a worker waits on.
//
//   Dispatcher          where UI calls run: Send waits for the call (SendMessage, Synchronize),
//                       Post queues it (PostMessage); both run the call on the UI thread, and
//                       Send from the UI thread itself runs the call at once
//   SetUiDispatcher / UiDispatcher   the process's UI dispatcher (the programs install the Qt
//                       one, library tests a LoopDispatcher)
//   LoopDispatcher      a plain loop for code without Qt: the thread that calls Run / RunPending
//                       is its UI thread
//   AutoResetEvent      Set wakes one waiter and resets; Wait with a time-out and a cancel
//   QtDispatcher        platform/qt_dispatch.h (library platform_qt)
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  virtual void Send(std::function<void()> call) = 0;
  virtual void Post(std::function<void()> call) = 0;
  virtual bool OnUiThread() const = 0;
};

void SetUiDispatcher(Dispatcher* dispatcher);
Dispatcher& UiDispatcher();  // a process-wide LoopDispatcher when none was set

class LoopDispatcher : public Dispatcher {
 public:
  LoopDispatcher();  // the constructing thread is the UI thread until Run is called elsewhere
  void Send(std::function<void()> call) override;
  void Post(std::function<void()> call) override;
  bool OnUiThread() const override;

  size_t RunPending();                       // runs what is queued now; returns how many
  void Run();                                // runs calls until Quit
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void Quit();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

enum class WaitResult { kSignaled, kTimeout, kCancelled };

class AutoResetEvent {
 public:
  static constexpr std::chrono::milliseconds kInfinite{-1};
  explicit AutoResetEvent(bool initiallySet = false);
  void Set();
  void Reset();
  void Cancel();        // every waiter, now and later, gets kCancelled until Rearm
  void Rearm();         // clears a cancel (and the set state)
  bool Cancelled() const;
  WaitResult Wait(std::chrono::milliseconds timeout = kInfinite);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
  bool cancelled_ = false;
};

}  // namespace platform
