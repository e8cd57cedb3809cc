// An image-saving library that lacks VQ_DibFree, an entry the SDK binds but never calls.
#include <cstdint>

#include "platform/ordinals.h"

SUITE_EXPORT void* VQ_DibLoad(const char*, int*, int*, int*) { return nullptr; }
SUITE_EXPORT int VQ_DibSave(const char*, const uint8_t*, int, int, int, int) { return -8; }
