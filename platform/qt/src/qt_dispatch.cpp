// qt_dispatch.cpp - calls onto the Qt application's thread.
#include "platform/qt_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/sanitizer.h"

namespace platform {

namespace {
// Held by a poster while Qt takes its call into the event queue, and taken by the call before it
// touches anything: the hand-over of the call's objects is then ordered by a lock the thread
// checks see, not only by Qt's own queue lock, which they cannot see.
std::mutex gHandOverLock;

void AwaitHandOver() { std::lock_guard<std::mutex> lock(gHandOverLock); }
}  // namespace

bool QtDispatcher::OnUiThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void QtDispatcher::Send(std::function<void()> call) {
  if (!call) return;
  if (OnUiThread()) {
    call();
    return;
  }
  // Posted, then waited for here: the wait is ours (and so visible to the thread checks), and the
  // queued call is run and destroyed on the application's thread alone. A call the application
  // drops unrun (it is going away) releases the waiting worker as well.
  struct Handover {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
    void Finish() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
      }
      finished.notify_all();
    }
  };
  struct Job {
    std::shared_ptr<Handover> handover;
    std::function<void()>* call;
    Job(std::shared_ptr<Handover> h, std::function<void()>* c) : handover(std::move(h)), call(c) {}
    Job(Job&& other) noexcept : handover(std::move(other.handover)), call(other.call) {}
    Job(const Job&) = delete;
    ~Job() {
      if (handover) handover->Finish();
    }
    void operator()() {
      AwaitHandOver();
      HandOverAcquire(QCoreApplication::instance());
      try {
        (*call)();
      } catch (...) {
        handover->error = std::current_exception();
      }
      std::shared_ptr<Handover> h = std::move(handover);
      h->Finish();
    }
  };
  auto handover = std::make_shared<Handover>();
  HandOverRelease(QCoreApplication::instance());
  {
    std::lock_guard<std::mutex> posting(gHandOverLock);
    QMetaObject::invokeMethod(QCoreApplication::instance(), Job(handover, &call), Qt::QueuedConnection);
  }
  std::unique_lock<std::mutex> lock(handover->mutex);
  handover->finished.wait(lock, [&] { return handover->done; });
  if (handover->error) std::rethrow_exception(handover->error);
}

void QtDispatcher::Post(std::function<void()> call) {
  if (!call) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    call();
    return;
  }
  // The application's event queue orders every posted call after what its poster did before.
  HandOverRelease(app);
  std::lock_guard<std::mutex> posting(gHandOverLock);
  QMetaObject::invokeMethod(
      app,
      [app, call = std::move(call)] {
        AwaitHandOver();
        HandOverAcquire(app);
        call();
      },
      Qt::QueuedConnection);
}

}  // namespace platform
