// Cells worked on several threads and committed in cell order: the order of the commits, a
// commit that ends the run, and a fault of one cell's work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cell_order.h"

namespace {

TEST(CellOrder, CommitsInCellOrderWhateverOrderTheWorkEnds) {
  for (const int workers : {1, 2, 7, 40}) {
    SCOPED_TRACE(workers);
    std::vector<int> results(25, -1), committed;
    std::mutex lock;
    std::vector<int> threadsSeen;
    road::RunInCellOrder(
        25, workers,
        [&](int i, int worker) {
          // Early cells take longest, so later ones end first.
          std::this_thread::sleep_for(std::chrono::microseconds((25 - i) * 200));
          results[size_t(i)] = i * i;
          std::lock_guard<std::mutex> hold(lock);
          threadsSeen.push_back(worker);
        },
        [&](int i) {
          EXPECT_EQ(results[size_t(i)], i * i);  // its work has ended
          committed.push_back(i);
          return true;
        });
    std::vector<int> expected(25);
    for (int i = 0; i < 25; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(committed, expected);
    for (const int w : threadsSeen) EXPECT_LT(w, std::min(workers, 25));
  }
}

TEST(CellOrder, ACommitThatSaysStopEndsTheRunAndTheWorkStarted) {
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    std::atomic<int> running{0}, worked{0};
    std::atomic<bool> stopSaid{false};
    std::vector<int> committed;
    road::RunInCellOrder(
        100, workers,
        [&](int i, int) {
          ++running;
          // Cells from 10 on wait for the stop, and then long enough for the run to take it in,
          // so that a loaded machine, where the committing thread gets no time, cannot let the
          // workers finish every cell before the stop is said.
          if (i >= 10) {
            for (int k = 0; k < 5000 && !stopSaid; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          std::this_thread::sleep_for(std::chrono::microseconds(300));
          ++worked;
          --running;
        },
        [&](int i) {
          committed.push_back(i);
          if (i >= 5) stopSaid = true;
          return i < 5;
        });
    EXPECT_EQ(committed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(running, 0);  // every work started has ended
    EXPECT_LT(worked, 100);
  }
}

TEST(CellOrder, AFaultOfOneCellIsThrownInPlaceOfItsCommit) {
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    std::vector<int> committed;
    EXPECT_THROW(road::RunInCellOrder(
                     12, workers,
                     [&](int i, int) {
                       if (i == 7) throw std::runtime_error("cell 7");
                     },
                     [&](int i) {
                       committed.push_back(i);
                       return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(committed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  }
  // No cells: nothing runs.
  road::RunInCellOrder(0, 4, [](int, int) { FAIL(); }, [](int) { return false; });
}

}  // namespace
