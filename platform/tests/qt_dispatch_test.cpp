/*
 * Checks how calls reach the application's thread: Send runs a callable there and waits for it,
 * while Post only queues it. In the first test a worker thread makes the calls while the main
 * thread serves them from an event loop; in the second the application's thread calls the
 * dispatcher itself.
 */
#include "platform/qt_dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kHangGuardMs = 20000;  // keeps a broken build from hanging, nothing more

TEST(QtDispatcher, WorkerCallsRunOnTheApplicationThread) {
  platform::QtDispatcher dispatcher;
  EXPECT_TRUE(dispatcher.OnUiThread());
  QThread* const ui = QThread::currentThread();
  std::vector<std::string> order;  // touched on the application's thread only
  QThread* sentOn = nullptr;
  bool workerOnUi = true;
  bool seenAfterSend = false;
  bool caught = false;
  QEventLoop loop;
  std::thread worker([&] {
    workerOnUi = dispatcher.OnUiThread();
    dispatcher.Post([&] { order.push_back("post"); });
    int value = 0;
    dispatcher.Send([&] {
      sentOn = QThread::currentThread();
      order.push_back("send");
      value = 7;
    });
    // Holds only if Send waited for its callable to finish, since value was 0 before the call.
    seenAfterSend = value == 7;
    try {
      dispatcher.Send([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    // Queued last, so the loop ends with 0 only after the earlier calls have been served; the
    // guard timer ends it with 1.
    dispatcher.Post([&] { loop.quit(); });
  });
  QTimer::singleShot(kHangGuardMs, &loop, [&] { loop.exit(1); });
  EXPECT_EQ(loop.exec(), 0) << "the worker's calls were not served";
  // Joining first makes the worker's writes to the flags visible to the checks below.
  worker.join();
  EXPECT_FALSE(workerOnUi);
  EXPECT_EQ(sentOn, ui);
  EXPECT_TRUE(seenAfterSend);
  EXPECT_TRUE(caught);
  EXPECT_EQ(order, (std::vector<std::string>{"post", "send"}));
}

TEST(QtDispatcher, OnTheApplicationThreadSendIsInlinePostIsQueued) {
  platform::QtDispatcher dispatcher;
  std::vector<int> order;
  dispatcher.Post([&] { order.push_back(2); });
  dispatcher.Send([&] { order.push_back(1); });
  // The Post came first but has not run yet; it needs the processEvents call below.
  EXPECT_EQ(order, (std::vector<int>{1}));
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the tests run, as Qt delivers queued calls through it.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
