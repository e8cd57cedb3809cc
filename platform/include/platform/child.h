// child.h - work that outside libraries may never finish (Poppler's renderer, Tesseract's
// layout analysis) run in a child process held to limits, its answer sent back through a pipe.
//
//   ChildLimits      processor seconds, seconds in all, and bytes of memory beyond what the
//                    process held when it forked
//   RunInChild       forks; the child runs `work`, the parent `take`; true when the child sent
//                    its whole answer and ended well within the limits
//   ChildAnswer      the parent's reader of the answer: Read fails at the end of the answer or
//                    when the time is up
//   SendAll          the child's writer of its answer
//
// Notes
//  1. The child ends with _exit, without running the process's exit handlers; a child that
//     overruns a limit or has not ended when `take` returns is killed and waited for.
//  2. Only the forking thread lives on in the child: its OpenMP parallel regions keep to that
//     thread (the parent's OpenMP threads do not exist there), and it makes no new thread.
//  3. Whatever the child changes in memory stays in the child; the caller takes back what the
//     answer carries. A child that did not start gives false.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

struct ChildLimits {
  unsigned cpuSeconds = 10;
  unsigned wallSeconds = 30;
  uint64_t spareBytes = uint64_t(512) << 20;
};

class ChildAnswer {
 public:
  ChildAnswer(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  bool Read(void* data, size_t size);
  template <class T>
  bool ReadValue(T* value) {
    return Read(value, sizeof *value);
  }

 private:
  int fd_;
  std::chrono::steady_clock::time_point deadline_;
};

bool SendAll(int fd, const void* data, size_t size);

// `work` gets the pipe's writing end and answers whether it sent all; `take` reads the answer.
bool RunInChild(const ChildLimits& limits, const std::function<bool(int fd)>& work,
                const std::function<bool(ChildAnswer& answer)>& take);

}  // namespace platform
