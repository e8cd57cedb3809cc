// A library that leaves a mark when it is loaded: its start-up code writes the file that
// CARDPRINT_MARKER_FILE names. Tests name it as an ODBC driver to see that it is never loaded.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
  const char* path = std::getenv("CARDPRINT_MARKER_FILE");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "w")) {
    std::fputs("loaded\n", f);
    std::fclose(f);
  }
}

}  // namespace
