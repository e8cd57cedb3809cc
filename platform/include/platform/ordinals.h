// ordinals.h - export numbers for libraries that callers bind by number.
//
// A library lists its numbered entries once, at namespace scope in one source file:
//
//   SUITE_ORDINALS({1, "DecodePdf417Image"}, {2, "OtherEntry"})
//
// and exports each named function with SUITE_EXPORT. platform::GetProcOrdinal finds the
// name for a number through the exported table and looks that name up.
#pragma once

#define SUITE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
struct SuiteOrdinal {
  int ordinal;
  const char* name;
};
}

#define SUITE_ORDINALS(...)                                                        \
  SUITE_EXPORT const SuiteOrdinal* SuiteOrdinalTable(int* count) {                 \
    static const SuiteOrdinal table[] = {__VA_ARGS__};                             \
    if (count) *count = static_cast<int>(sizeof(table) / sizeof(table[0]));        \
    return table;                                                                  \
  }
