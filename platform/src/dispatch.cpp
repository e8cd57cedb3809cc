// dispatch.cpp - the process's UI dispatcher, a plain call loop, and auto-reset events.
//
//   SetUiDispatcher / UiDispatcher
//   LoopDispatcher   Send / Post / OnUiThread / RunPending / Run / RunUntil / Quit
//   AutoResetEvent   Set / Reset / Cancel / Rearm / Cancelled / Wait
#include "platform/dispatch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace platform {
namespace {

// Queues calls for one thread to run and lets other threads wait for their outcome. Send and Post
// feed a queue that Run, RunPending and RunUntil drain, each first claiming its caller as the UI
// thread. The queue, that thread's id and the quit flag share one mutex, which is released while a
// call runs, so the call can itself post more. AutoResetEvent is independent of the loop: a flag
// that one waiter consumes, plus a cancellation that holds until Rearm.
constexpr auto kRunUntilSlice = std::chrono::milliseconds(5);

std::atomic<Dispatcher*> g_dispatcher{nullptr};

// What a blocked sender waits on. The ticket travels inside the queued call; when the call has
// run, or is dropped unrun with the loop, the ticket's end wakes the sender.
struct SendState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;

  // The first call wins: when the ticket's destructor calls this again after a run, an error
  // already stored stays in place.
  void Finish(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    error = std::move(e);
    done = true;
    cv.notify_all();
  }
};

// Cannot be copied, so its end is signalled once. Send holds it by shared_ptr because
// std::function needs a copyable closure.
struct SendTicket {
  explicit SendTicket(std::shared_ptr<SendState> s) : state(std::move(s)) {}
  SendTicket(const SendTicket&) = delete;
  SendTicket& operator=(const SendTicket&) = delete;
  ~SendTicket() { state->Finish(nullptr); }
  std::shared_ptr<SendState> state;
};

}  // namespace

// The pointer is stored without ownership, so the dispatcher must outlive its use. Null brings
// back the fallback loop.
void SetUiDispatcher(Dispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

Dispatcher& UiDispatcher() {
  if (Dispatcher* d = g_dispatcher.load()) return *d;
  // Built on first use, so its UI thread is whichever thread gets here first, until a run method
  // claims another.
  static LoopDispatcher fallback;
  return fallback;
}

struct LoopDispatcher::Impl {
  mutable std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  std::thread::id uiThread;
  bool quit = false;

  void BecomeUiThread() {
    std::lock_guard<std::mutex> lock(mutex);
    uiThread = std::this_thread::get_id();
  }

  // Takes the next call; false when none is queued.
  bool Take(std::function<void()>& call) {
    std::lock_guard<std::mutex> lock(mutex);
    if (queue.empty()) return false;
    call = std::move(queue.front());
    queue.pop_front();
    return true;
  }
};

LoopDispatcher::LoopDispatcher() : impl_(std::make_shared<Impl>()) {
  impl_->uiThread = std::this_thread::get_id();
}

void LoopDispatcher::Send(std::function<void()> call) {
  if (!call) return;
  // Waiting here for a queue that this same thread has to drain would never end, so the call runs
  // directly and its exceptions pass straight through.
  if (OnUiThread()) {
    call();
    return;
  }
  auto state = std::make_shared<SendState>();
  auto ticket = std::make_shared<SendTicket>(state);
  Post([call = std::move(call), ticket]() {
    try {
      call();
      ticket->state->Finish(nullptr);
    } catch (...) {
      ticket->state->Finish(std::current_exception());
    }
  });
  // Leaves the queued closure as the ticket's last holder. If this reference stayed, a call
  // dropped unrun would not wake the wait below.
  ticket.reset();
  std::unique_lock<std::mutex> lock(state->mutex);
  state->cv.wait(lock, [&] { return state->done; });
  // An exception thrown by the call on the UI thread surfaces here, in the sender.
  if (state->error) std::rethrow_exception(state->error);
}

void LoopDispatcher::Post(std::function<void()> call) {
  if (!call) return;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->queue.push_back(std::move(call));
  impl_->cv.notify_all();
}

bool LoopDispatcher::OnUiThread() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->uiThread == std::this_thread::get_id();
}

// Runs no more calls than were queued at entry: with three queued, the first of which posts a
// fourth, it returns 3 and leaves the fourth for the next round. The quit flag is not looked at.
size_t LoopDispatcher::RunPending() {
  impl_->BecomeUiThread();
  size_t queued;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    queued = impl_->queue.size();
  }
  size_t ran = 0;
  std::function<void()> call;
  while (ran < queued && impl_->Take(call)) {
    call();
    // Frees what the call captured, a SendTicket for instance, before the next one is taken.
    call = nullptr;
    ++ran;
  }
  return ran;
}

void LoopDispatcher::Run() {
  impl_->BecomeUiThread();
  while (true) {
    std::function<void()> call;
    {
      std::unique_lock<std::mutex> lock(impl_->mutex);
      impl_->cv.wait(lock, [&] { return impl_->quit || !impl_->queue.empty(); });
      // Quit goes ahead of queued calls, which stay for a later run. Clearing the flag lets the
      // loop be started again; a Quit made before Run ends that Run at once.
      if (impl_->quit) {
        impl_->quit = false;
        return;
      }
      call = std::move(impl_->queue.front());
      impl_->queue.pop_front();
    }
    call();
  }
}

bool LoopDispatcher::RunUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  impl_->BecomeUiThread();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Evaluated without the mutex, so the condition may use this dispatcher. With an empty done
    // the loop ends by timeout or Quit and returns false.
    if (done && done()) return true;
    std::function<void()> call;
    {
      std::unique_lock<std::mutex> lock(impl_->mutex);
      // done may turn true on another thread without a call: look again every slice.
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      // A 12 ms timeout on an idle queue looks at about 0, 5, 10 and 12 ms, the last slice being
      // cut to the deadline.
      const auto until = std::min(deadline, now + kRunUntilSlice);
      if (!impl_->cv.wait_until(lock, until,
                                [&] { return impl_->quit || !impl_->queue.empty(); })) {
        continue;
      }
      if (impl_->quit) {
        impl_->quit = false;
        break;
      }
      call = std::move(impl_->queue.front());
      impl_->queue.pop_front();
    }
    call();
  }
  // A stop by deadline or Quit still gives true if the condition holds by now.
  return done && done();
}

void LoopDispatcher::Quit() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->quit = true;
  impl_->cv.notify_all();
}

AutoResetEvent::AutoResetEvent(bool initiallySet) : set_(initiallySet) {}

// The flag does not count: two calls with no Wait between them release one waiter, which is why
// waking one is enough.
void AutoResetEvent::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  cv_.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

void AutoResetEvent::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  cv_.notify_all();
}

// Clears the signal as well, so one left from before the cancellation cannot satisfy the next
// Wait.
void AutoResetEvent::Rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = false;
  set_ = false;
}

bool AutoResetEvent::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

// A negative timeout waits without limit and zero just polls. The flags are tested before
// sleeping, so an earlier Set is not missed.
WaitResult AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [&] { return set_ || cancelled_; };
  if (timeout < std::chrono::milliseconds::zero()) {
    cv_.wait(lock, ready);
  } else {
    cv_.wait_for(lock, timeout, ready);
  }
  // Cancellation outranks a pending signal and leaves it unconsumed.
  if (cancelled_) return WaitResult::kCancelled;
  if (!set_) return WaitResult::kTimeout;
  set_ = false;
  return WaitResult::kSignaled;
}

}  // namespace platform
