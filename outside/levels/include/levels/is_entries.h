// is_entries.h - the exports of IS.dll, declared once for the library and for the programs
// that bind it (see is.h for what they do).
#pragma once

#include "platform/ordinals.h"

using IsImageHandle = void*;

SUITE_EXPORT IsImageHandle IS_LoadImageByType(const char* path, int type);
SUITE_EXPORT int IS_FilterAutoColorLevel(IsImageHandle handle);
SUITE_EXPORT int IS_SaveImageByType(IsImageHandle handle, const char* path, int type);
SUITE_EXPORT void IS_CloseImage(IsImageHandle handle);
SUITE_EXPORT int IS_FilterAutoColorLevelBitmap(unsigned char* pixels, int width, int height);
