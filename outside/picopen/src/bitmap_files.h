// bitmap_files.h - the image library's 24-bit bitmaps to and from picture files.
#pragma once

#include <string>

#include "imaging/bitmap.h"

namespace picopen {

// Any readable picture file (GBK path) into bitmap; false (bitmap emptied) when unreadable.
bool LoadBitmap(const std::string& gbkPath, C24BitMap& bitmap);
// JPEG (quality 100) for ".jpg"/".jpeg" targets, else 24-bit BMP.
bool SaveBitmap(const C24BitMap& bitmap, const std::string& gbkPath);
// The reduction of picopenkit.h note 7.
bool Reduce(const C24BitMap& source, int width, int height, C24BitMap& destination);

}  // namespace picopen
