// The thread limit as the OpenMP runtime sees it in a program that loaded the runtime at start
// (this test links it): the program is started again with the limit, or keeps the operator's.
#include "platform/openmp.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kReport = "--report-thread-limit";

// The runtime's limit as this program prints it when started with the given environment
// arguments of env(1).
std::string Report(const std::string& environment) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no executable";
  const std::string command = "env " + environment + " '" + self + "' " + kReport;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return "not started";
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return got ? std::string(line) : "no answer";
}

TEST(OpenMpLimit, SetWhenMissingKeptWhenGiven) {
  struct Case {
    const char* environment;
    const char* limit;
  } cases[] = {{"-u OMP_THREAD_LIMIT", "1"}, {"OMP_THREAD_LIMIT=3", "3"}};
  for (const Case& c : cases) EXPECT_EQ(Report(c.environment), std::string(c.limit) + "\n") << c.environment;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kReport) == 0) {
    platform::LimitOpenMpThreads(argv);
    std::printf("%d\n", omp_get_thread_limit());
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
