// A worker's calls onto the UI thread: they run there, in order, and a stopped road releases a
// worker waiting in one, so that the UI thread can join it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/dispatch.h"
#include "platform/files.h"
#include "program_folder.h"
#include "road/SheetRoad.h"

namespace {

struct LoopAsUi {
  platform::LoopDispatcher loop;
  LoopAsUi() { platform::SetUiDispatcher(&loop); }
  ~LoopAsUi() { platform::SetUiDispatcher(nullptr); }
};

}  // namespace

TEST(RoadCalls, SendAndPostRunOnTheUiThreadInOrder) {
  LoopAsUi ui;
  road::RoadCalls calls;
  const std::thread::id uiThread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> sent{false};
  bool onUi = false;
  std::thread worker([&] {
    calls.Post([&] { order.push_back(1); });
    sent = calls.Send([&] {
      order.push_back(2);
      onUi = std::this_thread::get_id() == uiThread;
    });
    calls.Post([&] { order.push_back(3); });
  });
  ASSERT_TRUE(ui.loop.RunUntil([&] { return order.size() == 3; }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(onUi);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RoadCalls, StopReleasesAWaitingWorkerAndDropsWhatIsQueued) {
  LoopAsUi ui;
  road::RoadCalls calls;
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] {
    calls.Post([&] { ran = true; });
    result = calls.Send([&] { ran = true; }) ? 1 : 0;
  });
  // The UI thread does not run its loop: the worker waits in Send until the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  calls.Stop();
  worker.join();  // no dead-lock
  EXPECT_EQ(result, 0);
  ui.loop.RunPending();
  EXPECT_FALSE(ran);
  // Refused while stopped; accepted again after a restart.
  EXPECT_FALSE(calls.Send([&] { ran = true; }));
  calls.Restart();
  EXPECT_TRUE(calls.Send([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(RoadCalls, AnExceptionOfTheCallReachesTheWorker) {
  LoopAsUi ui;
  road::RoadCalls calls;
  std::atomic<bool> caught{false}, done{false};
  std::thread worker([&] {
    try {
      calls.Send([] { throw std::runtime_error("no"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    done = true;
  });
  ASSERT_TRUE(ui.loop.RunUntil([&] { return done.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_TRUE(caught);
}

// The temporary files a killed run left go (those named as the process names them too); those
// of a running process, and other names, stay.
TEST(LeftWorkFiles, OnlyThoseOfProcessesNoLongerRunningGo) {
  namespace fs = std::filesystem;
  shelltest::ProgramFolder folder;
  for (const char* d : {"PicCut", "SavePic"}) fs::create_directories(folder.File(d));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ofstream(platform::TemporaryName(folder.File("SavePic/D.jpg"))) << "part";
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(getpid());
  const std::set<std::string> gone = {"headcell3.jpg.part.~" + dead + "-7",
                                      "PicCut/A.jpg.~" + dead + "-0"};
  const std::set<std::string> kept = {"SavePic/B.jpg.~" + alive + "-1", "PicCut/C.jpg",
                                      "x.~12ab-1", "y.~" + dead + "-", "z.~" + dead + "-1.jpg"};
  for (const auto* names : {&gone, &kept})
    for (const std::string& n : *names) std::ofstream(folder.File(n)) << "part";
  EXPECT_EQ(road::RemoveLeftWorkFiles(folder.Path()), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("SavePic")), fs::directory_iterator()), 1);  // B's
  for (const std::string& n : gone) EXPECT_FALSE(fs::exists(folder.File(n))) << n;
  for (const std::string& n : kept) EXPECT_TRUE(fs::exists(folder.File(n))) << n;
}
