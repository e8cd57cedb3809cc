// SheetImage.h - reading a sheet picture into a colour bitmap.
//
//   LoadSheetImage   chooses the reader by the path's last three characters
//   LoadSheetBmp     uncompressed 24-bit BMP, bottom-up or top-down
//   LoadSheetJpeg    JPEG through libjpeg, any component count libjpeg can turn into RGB
//
// Notes
//  1. Every reader returns false, with the bitmap left as it was, for a picture it cannot read
//     (see the limits in fitting.h); a failed read never ends the process.
//  2. The BMP reader takes the pixel rows straight behind the 54 header bytes. A negative height
//     (a top-down file) is made positive and the rows are still taken as bottom-up rows, so such
//     a sheet comes out upside down.
//  3. The JPEG reader writes "Open file error!" to standard output when the file cannot be
//     opened; libjpeg's warnings about damaged data are not errors (libjpeg fills the rest).
#pragma once

#include <string>

#include "imaging/bitmap.h"

namespace fitting {

bool LoadSheetImage(const std::string& pathGbk, C24BitMap& sheet);
bool LoadSheetBmp(const std::string& path, C24BitMap& sheet);
bool LoadSheetJpeg(const std::string& path, C24BitMap& sheet);

}  // namespace fitting
