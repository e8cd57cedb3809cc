/*
 * Builds the data paths from an environment variable or a fixed default; asking for the brightness
 * file's path also creates its directory.
 */
#include "CommonAppData.h"

#include <cstdlib>

#include "platform/paths.h"

namespace scanlink {

std::string CommonAppDataFolder() {
  const char* folder = std::getenv("SUITE_COMMON_APPDATA");
  if (folder != nullptr && *folder != '\0') return folder;
  return "/var/lib/photo-suite";
}

std::string BrightnessFilePath() {
  const std::string folder = CommonAppDataFolder() + "/Card_Cam";
  platform::MakeDirectories(folder);
  return folder + "/brightness_data.dat";
}

}  // namespace scanlink
