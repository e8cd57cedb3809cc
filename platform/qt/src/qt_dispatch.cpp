// qt_dispatch.cpp - calls onto the Qt application's thread.
#include "platform/qt_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace platform {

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
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&call, &error] {
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void QtDispatcher::Post(std::function<void()> call) {
  if (!call) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    call();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace platform
