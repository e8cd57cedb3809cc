// vq_dib.h - saving device-independent bitmaps as image files (stand-in for the outside
// vq_dib.dll that the scanner SDK loads).
//
//   VQ_DibSave   write a bitmap to a file whose form follows the name's extension:
//                ".jpg" / ".jpeg" JPEG (libjpeg-turbo, the given quality), ".bmp" BMP;
//                the extension is compared without regard to case
//   VQ_DibLoad   present for binding; loads nothing and returns null
//   VQ_DibFree   releases what VQ_DibLoad returned (null is accepted)
//
// Bitmap layout: rows stored bottom row first, each padded to a multiple of 4 bytes; 8 bits per
// pixel are grey levels, 24 bits are the bytes blue, green, red.
//
// VQ_DibSave results (VqDibResult): 0 saved; -1 null file name; -2 null bits; -3 width below 1;
// -4 height below 1; -5 bit count other than 8 or 24; -6 a picture too large (JPEG: over 65500
// pixels a side; any: over 2 GiB of rows); -7 an extension of no supported form; -8 the file could
// not be written (a partial file is removed).
#pragma once

#include <cstdint>

#define VQ_DIB_API extern "C" __attribute__((visibility("default")))

enum VqDibResult {
  VQ_DIB_SAVED = 0,
  VQ_DIB_NULL_NAME = -1,
  VQ_DIB_NULL_BITS = -2,
  VQ_DIB_BAD_WIDTH = -3,
  VQ_DIB_BAD_HEIGHT = -4,
  VQ_DIB_BAD_BIT_COUNT = -5,
  VQ_DIB_TOO_LARGE = -6,
  VQ_DIB_NO_FORM = -7,
  VQ_DIB_NOT_WRITTEN = -8,
};

VQ_DIB_API int VQ_DibSave(const char* fileName, const uint8_t* bits, int width, int height,
                          int bitCount, int quality);
VQ_DIB_API void* VQ_DibLoad(const char* fileName, int* width, int* height, int* bitCount);
VQ_DIB_API void VQ_DibFree(void* bits);
