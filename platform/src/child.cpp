// child.cpp - a child process under processor, time and memory limits, answering through a pipe.
#include "platform/child.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

// The address space this process holds, in bytes; 0 when it cannot be read.
uint64_t AddressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long pages = 0;
  const int got = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  return got == 1 ? uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

void KeepOpenMpToThisThread() {
  // Looked up, not linked: the runtime is there only when a library of the process brought it.
  using SetLevels = void (*)(int);
  if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
}

[[noreturn]] void BeChild(const ChildLimits& limits, int fd, const std::function<bool(int)>& work) {
  const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  const rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);  // no core file when the processor limit ends it
  if (const uint64_t inUse = AddressSpaceInUse()) {
    const rlimit memory{rlim_t(inUse + limits.spareBytes), rlim_t(inUse + limits.spareBytes)};
    setrlimit(RLIMIT_AS, &memory);
  }
  KeepOpenMpToThisThread();
  bool sent = false;
  try {
    sent = work(fd);
  } catch (...) {
    sent = false;
  }
  _exit(sent ? 0 : 1);
}

}  // namespace

bool ChildAnswer::Read(void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, int(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = read(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool SendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool RunInChild(const ChildLimits& limits, const std::function<bool(int fd)>& work,
                const std::function<bool(ChildAnswer& answer)>& take) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    BeChild(limits, fds[1], work);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  ChildAnswer answer(fds[0], std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds));
  bool taken = take(answer);
  close(fds[0]);
  // A child that sent all ends by itself at once; any other is ended here, and so is one that
  // has not ended by the deadline.
  if (!taken) kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, taken ? WNOHANG : 0);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return false;
    if (ended == 0) {
      if (std::chrono::steady_clock::now() < deadline) {
        usleep(1000);
      } else {
        kill(pid, SIGKILL);
        taken = false;
      }
    }
  }
  return taken && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
