// is.h - IS.dll: automatic colour levels of a picture, behind an image handle.
//
// Index
//   IS_LoadImageByType        open a picture file, returns a handle (null when unreadable)
//   IS_FilterAutoColorLevel   stretch each colour channel's levels
//   IS_SaveImageByType        write the picture of a handle
//   IS_CloseImage             release a handle
//   IS_FilterAutoColorLevelBitmap   the same levelling on a 24-bit bitmap's pixels in memory
//   AutoColorLevels           the levelling itself, for pictures in memory
//
// Notes
//  1. Paths are NUL-terminated GBK. Loading tells the format by the file's magic bytes whatever
//     the type.
//  2. The type chooses the format of a save: 1 BMP (24 bits), 2 JPEG (quality 100), 3 PNG; any
//     other type fails. A save goes through a temporary file and a rename.
//  3. The int entries return 1 on success, 0 on failure (null handle, unknown type, write error).
//  4. The levelling works on blue, green and red each on its own: the levels below the darkest
//     0.5 % and above the brightest 0.5 % of the pixels are cut off.
//  5. The range between is stretched linearly onto 0..255, rounding to nearest; a channel whose
//     range is empty after the cut is left as it is. The picture keeps its size.
//  6. Handles are independent objects; a handle may be used by one thread at a time.
//  7. IS_FilterAutoColorLevelBitmap takes the pixel array of a 24-bit BMP (rows bottom-up, blue,
//     green, red, rows padded to 4 bytes, the padding left alone) and levels it in place.
//  8. It leaves in the array what loading that BMP, IS_FilterAutoColorLevel and saving it as BMP
//     leave in its file; it returns 1, or 0 (nothing touched) for a null array or a bad size.
#pragma once

#include "levels/is_entries.h"
#include "picturefiles/picture.h"

namespace levels {

constexpr double kClipFraction = 0.005;

void AutoColorLevels(picturefiles::Picture& picture);

}  // namespace levels
