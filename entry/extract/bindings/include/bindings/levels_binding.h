// levels_binding.h - the automatic colour levels of the sheet preview through IS.dll.
//
//   LevelColours   loads IS.dll from a folder, takes its four entries and, when all are there,
//                  levels a BMP file in place: IS_LoadImageByType (path, 1),
//                  IS_FilterAutoColorLevel, IS_SaveImageByType (handle, path, 1), IS_CloseImage
//   LevelColoursBitmap   the same levelling on a 24-bit bitmap's pixels in memory, through the
//                  library's IS_FilterAutoColorLevelBitmap; nullopt when the library or that
//                  entry is missing (then only the file road levels)
//
// Notes
//  1. False when the library or one of the four entries is missing (the file is left as made),
//     or when the library could not open the picture; true when the four calls were made.
//  2. The library is loaded for the call and freed after it.
#pragma once

#include <optional>
#include <string>

#include "platform/paths.h"

namespace bindings {

inline constexpr const char kLevelsDll[] = "IS.dll";
inline constexpr int kLevelsBmpType = 1;

bool LevelColours(const std::string& bmpPath, const std::string& folder = platform::ProgramFolder());
// pixels: the pixel array of a 24-bit BMP (rows bottom-up, padded to 4 bytes). The entry's
// answer (1 levelled, 0 refused with nothing touched) when the library has the entry.
std::optional<int> LevelColoursBitmap(unsigned char* pixels, int width, int height,
                                      const std::string& folder = platform::ProgramFolder());

}  // namespace bindings
