// sheet_open.h - the sheet pictures the paste-card road opens: the check of a chosen file, the
// decoding of a JPEG sheet into the held bitmap, and the levelled preview's file.
#pragma once

#include <functional>
#include <string>

#include "imaging/bitmap.h"

namespace pastecard {

// A regular file (following links), told without opening it: a named pipe or a device would
// block the reader that opens it.
bool IsRegularFile(const std::string& path);

// Told, before row y of a sheet is decoded, the sheet with its rows above y complete.
using RowsDone = std::function<void(const C24BitMap& sheet, int y)>;

// A JPEG sheet as the kit's conversion to a 24-bit bitmap file (JpgToBmp) gives it back when
// that file is read: decoded with the kit's codec and settings straight into the bitmap's rows,
// 2835 pixels a metre and the image size filled in. False (sheet untouched) for a file that is
// no JPEG, does not decode or is too large for a bitmap.
bool DecodeSheetJpeg(const std::string& path, C24BitMap& sheet, const RowsDone& rowsDone = nullptr);

// A readable sheet picture: a JPEG that decodes (into decoded, when it fits a bitmap), or a BMP
// whose size the sheet opening can use.
bool ReadablePicture(const std::string& path, C24BitMap& decoded, const RowsDone& rowsDone);

// The levelled preview written as IS.dll's BMP save writes its picture: the file its file road
// leaves. False when it could not be written.
bool SaveAsLevelled(const C24BitMap& preview, const std::string& path);

}  // namespace pastecard
