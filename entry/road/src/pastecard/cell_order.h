// cell_order.h - the cells of a sheet worked on several threads and committed in cell order.
//
//   RunInCellOrder(count, workers, work, commit)
//     work(i, worker) runs for every i in [0, count) on one of `workers` threads (worker is the
//     thread's number, 0 .. workers - 1); commit(i) runs on the calling thread in the order of i,
//     each after its work(i) ended. A commit that returns false ends the run: no further commit
//     runs and no further work starts; work already started is waited for. An exception thrown
//     by work(i) is thrown again from the calling thread in place of commit(i), after the
//     workers ended. With one worker (or one cell) everything runs on the calling thread, work(i)
//     right before commit(i), as a plain loop would.
//   ReturnFreeMemory()
//     Memory the workers freed, given back to the system: each worker thread allocates from an
//     arena of its own, and the arenas would otherwise keep what a sheet's cells used.
//   MapLargeBlocksAlone()
//     Blocks of a megabyte and more (sheets, previews, cells) get mappings of their own, given
//     back when freed: by default the C library raises that limit to the largest block freed so
//     far, and the 26 MB sheets of a batch then stay behind as holes in the threads' arenas.
//     An arena keeps up to 2 MB free at its top (instead of 128 KB) while a step runs, so a
//     worker reuses what its last cell freed instead of having it unmapped and faulted in again
//     for the next cell; ReturnFreeMemory gives it back when the step ends.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace road {

template <class Work, class Commit>
void RunInCellOrder(int count, int workers, Work&& work, Commit&& commit) {
  if (count <= 0) return;
  workers = std::clamp(workers, 1, count);
  if (workers == 1) {
    for (int i = 0; i < count; ++i) {
      work(i, 0);
      if (!commit(i)) return;
    }
    return;
  }

  std::mutex lock;
  std::condition_variable ended;
  std::vector<char> done(static_cast<size_t>(count), 0);
  std::vector<std::exception_ptr> faults(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::atomic<bool> cancelled{false};

  std::vector<std::thread> threads;
  threads.reserve(size_t(workers));
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (;;) {
        if (cancelled) return;
        const int i = next++;
        if (i >= count) return;
        std::exception_ptr fault;
        try {
          work(i, w);
        } catch (...) {
          fault = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(lock);
        faults[size_t(i)] = fault;
        done[size_t(i)] = 1;
        ended.notify_all();
      }
    });
  }
  // Ends the workers however the commits end.
  struct Joiner {
    std::vector<std::thread>& threads;
    std::atomic<bool>& cancelled;
    ~Joiner() {
      cancelled = true;
      for (std::thread& t : threads) t.join();
    }
  } joiner{threads, cancelled};

  for (int i = 0; i < count; ++i) {
    std::exception_ptr fault;
    {
      std::unique_lock<std::mutex> hold(lock);
      ended.wait(hold, [&] { return done[size_t(i)] != 0; });
      fault = faults[size_t(i)];
    }
    if (fault) std::rethrow_exception(fault);
    if (!commit(i)) return;
  }
}

inline void MapLargeBlocksAlone() {
#if defined(__GLIBC__)
  static const bool set = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1 &&
                          mallopt(M_TRIM_THRESHOLD, 2 << 20) == 1;
  (void)set;
#endif
}

inline void ReturnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace road
