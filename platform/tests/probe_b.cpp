// A library that lacks ProbeName and has no numbered exports.
#include "platform/ordinals.h"

SUITE_EXPORT int ProbeAdd(int a, int b) { return 100 + a + b; }
