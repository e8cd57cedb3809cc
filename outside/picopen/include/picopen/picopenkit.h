// picopenkit.h - PicOpenKit.dll: pictures kept open behind handles, their size, rectangle crops
// and reduced copies.
//
// Index
//   Init / Release                a new empty picture handle; its release
//   LoadImg                       the handle now holds a picture file
//   GetPicWidth / GetPicHeight    pixel size of the picture last loaded (0 when none)
//   CropImg                       a rectangle of the loaded picture into a file
//   GetSmallImage                 a reduced copy of a picture file
//
// Notes
//  1. Paths are NUL-terminated GBK; every picture is read by its magic bytes (BMP of any depth,
//     JPEG, PNG, TIFF, ...).
//  2. Files are written as JPEG (quality 100) when the target ends in ".jpg" or ".jpeg" (any
//     case), otherwise as 24-bit BMP, through a temporary file and a rename.
//  3. The int entries return 1 when done and 0 when not (GetSmallImage: 0 = failure).
//  4. A handle holds a C24BitMap of the image library and serves one thread at a time. LoadImg of
//     a file that cannot be read leaves the handle empty (sizes 0): no stale size is reported.
//  5. CropImg writes the pixels left..right-1 x top..bottom-1; parts outside the picture repeat
//     its nearest edge pixels; an empty rectangle or an empty handle writes nothing.
//  6. GetSmallImage: when width or height is 0 that side follows the picture's aspect ratio
//     (truncated, at least 1); both 0 or a negative side fail.
//  7. GetSmallImage's reduction averages blocks of k x k pixels first (k the whole part of the
//     smaller scale factor), then samples bilinearly to the exact size: thin lines survive.
#pragma once

#include "platform/ordinals.h"

using PicHandle = void*;

SUITE_EXPORT PicHandle Init();
SUITE_EXPORT void Release(PicHandle handle);
SUITE_EXPORT int LoadImg(PicHandle handle, const char* path);
SUITE_EXPORT int GetPicWidth(PicHandle handle);
SUITE_EXPORT int GetPicHeight(PicHandle handle);
SUITE_EXPORT int CropImg(PicHandle handle, const char* targetPath, int left, int top, int right, int bottom);
SUITE_EXPORT int GetSmallImage(const char* sourcePath, const char* targetPath, int width, int height);
