// A scanner SDK that has IO_HasScanner but lacks IO_IdentifyCard_File.
#include "platform/ordinals.h"

extern "C" {
SUITE_EXPORT int IO_HasScanner(const char*, void*) { return 0; }
}
