// Work in a child process: its answer comes back whole, and a child past any of its limits
// (processor time, time in all, memory) gives no answer and is gone when the call returns.
#include "platform/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::ChildAnswer;
using platform::ChildLimits;
using platform::RunInChild;

ChildLimits Short() {
  ChildLimits limits;
  limits.cpuSeconds = 1;
  limits.wallSeconds = 3;
  limits.spareBytes = uint64_t(256) << 20;
  return limits;
}

// Runs work in a child and reads an int32 answer; the child's process id comes back as well.
bool Answer(const std::function<bool(int)>& work, int32_t* value, pid_t* child = nullptr) {
  return RunInChild(Short(), work, [&](ChildAnswer& answer) {
    int32_t pid = 0;
    return answer.ReadValue(&pid) && answer.ReadValue(value) && (!child || (*child = pid, true));
  });
}

bool SendPidAnd(int fd, int32_t value) {
  const int32_t pid = getpid();
  return platform::SendAll(fd, &pid, sizeof pid) && platform::SendAll(fd, &value, sizeof value);
}

TEST(ChildProcess, AnswerComesBackAndTheChildsMemoryStaysThere) {
  int32_t changed = 1, value = 0;
  pid_t child = 0;
  ASSERT_TRUE(Answer([&](int fd) { changed = 2; return SendPidAnd(fd, 46); }, &value, &child));
  EXPECT_EQ(value, 46);
  EXPECT_EQ(changed, 1);
  EXPECT_NE(child, getpid());
  EXPECT_NE(kill(child, 0), 0) << "waited for";
}

TEST(ChildProcess, ChildPastItsLimitsGivesNoAnswer) {
  volatile uint64_t spin = 0;
  struct Case {
    const char* name;
    std::function<bool(int)> work;
  } cases[] = {
      {"failed", [](int fd) { return SendPidAnd(fd, 1) && false; }},
      {"half an answer", [](int fd) { const int32_t pid = getpid(); return platform::SendAll(fd, &pid, sizeof pid); }},
      {"processor time", [&](int fd) { for (;;) spin = spin + 1; return SendPidAnd(fd, 1); }},
      {"time in all", [](int fd) { sleep(60); return SendPidAnd(fd, 1); }},
      {"memory", [](int fd) {
         std::vector<uint8_t> big(size_t(1) << 30, 1);
         return SendPidAnd(fd, big[12345]);
       }},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    int32_t value = 0;
    EXPECT_FALSE(Answer(c.work, &value)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
  }
}

}  // namespace
