// A stand-in database driver: DllRegisterServer appends a line to the file that
// SYDAASE_RECORD names and answers the number in SYDAASE_RESULT (0 when unset).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
  if (const char* record = std::getenv("SYDAASE_RECORD")) {
    if (std::FILE* f = std::fopen(record, "a")) {
      std::fputs("registered\n", f);
      std::fclose(f);
    }
  }
  const char* result = std::getenv("SYDAASE_RESULT");
  return result ? static_cast<std::int32_t>(std::strtol(result, nullptr, 0)) : 0;
}
