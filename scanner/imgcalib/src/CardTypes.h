// CardTypes.h - the card-type table of the correction library and its configuration file.
//
//   CardTypeEntry        one light of one card type: crop, turn, tone, sharpening, source rect
//   CardTypeTable        two entries per card type, infrared first, then white light
//   ConfigurationPath    "ZDV_Image_Process.ini" in a folder
//   WriteDefaultConfiguration   the eight default card types
//   LoadConfiguration    read (creating the file when missing) and check a configuration
//
// Notes
//  1. Values are read as integers (a missing key reads 0) and kept as 16-bit signed integers.
//  2. Loading fails with fewer than two card types or when card type 0 of either light does not
//     start at (0, 0) with a nonzero width and height: the library then refuses to load.
//  3. An entry whose rectangle has no area or leaves the type-0 size of its light is kept but
//     marked unusable; processing refuses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imgcalib {

enum Light { kInfrared = 0, kWhite = 1 };

struct CardTypeEntry {
  int16_t left = 0, top = 0, width = 0, height = 0;
  int16_t rotate180 = 0, gain = 0, offset = 0, enhance = 0;
  // Source rectangle in sensor pixels (right and bottom exclusive), set when a calibration loads.
  int16_t srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;
  bool usable = true;
};

struct CardTypeTable {
  std::vector<CardTypeEntry> entries;  // 2 * count
  int count = 0;

  const CardTypeEntry& At(int cardType, Light light) const {
    return entries[static_cast<size_t>(cardType) * 2 + light];
  }
  CardTypeEntry& At(int cardType, Light light) {
    return entries[static_cast<size_t>(cardType) * 2 + light];
  }
  int Type0Width(Light light) const { return At(0, light).width; }
  int Type0Height(Light light) const { return At(0, light).height; }
};

std::string ConfigurationPath(const std::string& folder);
bool WriteDefaultConfiguration(const std::string& path);
bool LoadConfiguration(const std::string& path, CardTypeTable& table);

}  // namespace imgcalib
