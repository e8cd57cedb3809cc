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
//     the type; the type chooses the format of a save: 1 BMP (24 bits), 2 JPEG (quality 100),
//     3 PNG; any other type fails. A save goes through a temporary file and a rename.
//  2. The int entries return 1 on success, 0 on failure (null handle, unknown type, write error).
//  3. The levelling: each of blue, green and red on its own, the
//     levels below the darkest 0.5 % and above the brightest 0.5 % of the pixels are cut off and
//     the range between is stretched linearly onto 0..255, rounding to nearest; a channel whose
//     range is empty after the cut is left as it is. The picture keeps its size.
//  4. Handles are independent objects; a handle may be used by one thread at a time.
//  5. IS_FilterAutoColorLevelBitmap takes the pixel array of a 24-bit BMP (rows bottom-up, blue,
//     green, red, each row padded to a multiple of 4 bytes, the padding left alone) and leaves in
//     it what loading that BMP, IS_FilterAutoColorLevel and saving it as BMP leave in its file.
//     It returns 1, or 0 (nothing touched) for a null array or a size out of the picture limits.
#pragma once

#include "levels/is_entries.h"
#include "picturefiles/picture.h"

namespace levels {

constexpr double kClipFraction = 0.005;

void AutoColorLevels(picturefiles::Picture& picture);

}  // namespace levels
