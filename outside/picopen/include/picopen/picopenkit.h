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
//     JPEG, PNG, TIFF, ...). Files are written as JPEG (quality 100) when the target ends in
//     ".jpg" or ".jpeg" (any case), otherwise as 24-bit BMP, through a temporary file and a
//     rename. The int entries return 1 when done and 0 when not (GetSmallImage: 0 = failure).
//  2. A handle holds a C24BitMap of the image library. LoadImg of a file that cannot be read
//     leaves the handle empty (sizes 0), so no stale size is reported. A handle serves one
//     thread at a time.
//  3. CropImg writes the pixels left..right-1 x top..bottom-1; parts outside the picture repeat
//     its nearest edge pixels (the bitmaps' clamped access); an empty rectangle or an empty
//     handle writes nothing.
//  4. GetSmallImage: when width or height is 0 that side follows the picture's aspect ratio
//     (truncated, at least 1); both 0 or a negative side fail. Our reduction: blocks of k x k
//     pixels are averaged first (k the whole part of the smaller scale factor), then the image
//     library's bilinear sampler gives the exact size, so thin lines of a sheet survive.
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
