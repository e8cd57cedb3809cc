// A title-locating library with all four entries, or with the rotation entry missing.
#include "platform/ordinals.h"

extern "C" {
SUITE_EXPORT int TitleSetTemplateFile(const char*) { return 1; }
SUITE_EXPORT void TitleSetTextCount(int) {}
SUITE_EXPORT int TitleLocateTitle(const char*, struct TitleLocateResult*) { return 0; }
#ifdef FAKE_ALL_ENTRIES
SUITE_EXPORT int TitleRotateFile(const char*, const char*, float) { return 0; }
#endif
}
