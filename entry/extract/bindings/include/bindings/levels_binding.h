// levels_binding.h - the automatic colour levels of the sheet preview through IS.dll.
//
//   LevelColours   loads IS.dll from a folder, takes its four entries and, when all are there,
//                  levels a BMP file in place: IS_LoadImageByType (path, 1),
//                  IS_FilterAutoColorLevel, IS_SaveImageByType (handle, path, 1), IS_CloseImage
//   LevelColoursBitmap   the same levelling on a 24-bit bitmap's pixels in memory, through the
//                  library's IS_FilterAutoColorLevelBitmap; nullopt when the library or that
//                  entry is missing (then only the file road levels)
//   LevelPicture   a picture in memory levelled and left in its work file: in memory where the
//                  library has the bitmap entry, else through the work file
//
// Notes
//  1. False when the library or one of the four entries is missing (the file is left as made),
//     or when the library could not open the picture; true when the four calls were made.
//  2. The library is loaded for the call and freed after it.
#pragma once

#include <optional>
#include <string>

#include "imaging/bitmap.h"
#include "platform/paths.h"

namespace bindings {

inline constexpr const char kLevelsDll[] = "IS.dll";
inline constexpr int kLevelsBmpType = 1;

bool LevelColours(const std::string& bmpPath, const std::string& folder = platform::ProgramFolder());
// pixels: the pixel array of a 24-bit BMP (rows bottom-up, padded to 4 bytes). The entry's
// answer (1 levelled, 0 refused with nothing touched) when the library has the entry.
std::optional<int> LevelColoursBitmap(unsigned char* pixels, int width, int height,
                                      const std::string& folder = platform::ProgramFolder());

// picture levelled by IS.dll and workFile (a file-system path) written with it. Where the library
// has the bitmap entry the pixels are levelled in memory and workFile is written as the library's
// BMP save writes it (as made when the entry refused); otherwise picture is written to workFile,
// levelled there by the four file entries (when the library has them) and read back. picture is
// the levelled picture afterwards, empty when workFile could not be written or read back. False
// when workFile could not be written.
bool LevelPicture(C24BitMap& picture, const std::string& workFile,
                  const std::string& folder = platform::ProgramFolder());

}  // namespace bindings
