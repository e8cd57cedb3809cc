// openmp.cpp - OMP_THREAD_LIMIT set before the OpenMP runtime reads it.
#include "platform/openmp.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace platform {

void LimitOpenMpThreads(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT")) return;
  setenv("OMP_THREAD_LIMIT", "1", 0);
  // GCC's runtime (the one Debian's libraries link) and LLVM's.
  for (const char* runtime : {"libgomp.so.1", "libomp.so.5", "libomp.so"}) {
    if (void* loaded = dlopen(runtime, RTLD_LAZY | RTLD_NOLOAD)) {
      dlclose(loaded);
      execv("/proc/self/exe", argv);
      return;  // not started again: the program goes on with the runtime's own limit
    }
  }
}

}  // namespace platform
