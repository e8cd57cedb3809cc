// CommonAppData.h - the machine-wide application-data folder and the brightness file in it.
//
//   CommonAppDataFolder   SUITE_COMMON_APPDATA when set, else /var/lib/photo-suite
//   BrightnessFilePath    <folder>/Card_Cam/brightness_data.dat, creating Card_Cam (and the
//                         folder) when missing
#pragma once

#include <string>

namespace scanlink {

std::string CommonAppDataFolder();
std::string BrightnessFilePath();

}  // namespace scanlink
