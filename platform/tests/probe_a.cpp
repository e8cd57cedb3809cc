// A library bound by name and by number.
#include "platform/ordinals.h"

SUITE_EXPORT int ProbeAdd(int a, int b) { return a + b; }
SUITE_EXPORT const char* ProbeName() { return "probe a"; }

// Number 9 names an entry the library does not export.
SUITE_ORDINALS({1, "ProbeAdd"}, {7, "ProbeName"}, {9, "ProbeAbsent"})
