// qt_dispatch.h - the UI dispatcher of the Qt programs.
//
//   QtDispatcher   Send runs the call on the application's thread and waits for it (at once
//                  when already there); Post queues it on the application's event loop
//
// Notes
//  1. The application object (QCoreApplication or QApplication) must exist before a call is
//     made; without one, calls run at once on the calling thread.
//  2. Send from a worker blocks until the event loop has run the call; an exception thrown by
//     the call comes back to the sender.
#pragma once

#include <functional>

#include "platform/dispatch.h"

namespace platform {

class QtDispatcher : public Dispatcher {
 public:
  void Send(std::function<void()> call) override;
  void Post(std::function<void()> call) override;
  bool OnUiThread() const override;
};

}  // namespace platform
