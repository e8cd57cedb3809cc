// CalibrationData.h - the correction library's calibration state: coordinate maps built from a
// distortion block, the gain region, the brightness file and its header.
//
//   Codes                the library's result codes
//   Frame geometry       kFrameWidth, kFrameHeight
//   BrightnessHeader     the 532-byte head of brightness_data.dat
//   LightMaps            one light's x- and y-map (1/32 pixel) over its type-0 output size
//   CalibState           header, the maps and gain maps of both lights
//   BuildMaps            maps of both lights from a block (-3006, -1, -3001)
//   FindGainRegion       the union of both lights' map borders, into the header (-3001)
//   BuildGainData        gain maps and level offsets from the white-card frames
//   WriteBrightnessFile  header and gain maps (-3002, -3004), through a temporary file
//   ReadBrightnessFile   header and gain maps of a file (-3002, -3004, -3006, -3001, -1)
//
// Notes
//  1. Output pixel (u, v) of a light lies at ideal position (u + mx, v + my) of a 25 x 19 corner
//     grid model of 2969 x 2239 units (pitch 120, margins 45.5 and 40.5).
//  2. mx, my are 3, 4 for infrared and 2, 2 for white light. Inside each grid cell the sensor
//     position is the bilinear map through the cell's four corners, in single precision.
//  3. A sensor position must satisfy 0 <= s and s + 0.5 < frame size on both axes.
//  4. Gains are in 1/1024: floor(245760 / p) for a reference pixel p above 60 (white becomes
//     level 240), else 4096.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CardTypes.h"
#include "imgcalib/ZDV_Image_Process.h"

namespace imgcalib {

// The library's results (ZDV_Image_Process.h notes 5 to 7); the bad-argument codes -1 .. -8 are each
// function's own.
enum Result : int {
  kOk = 0,
  kMemory = -1,
  kGridNotFound = -3001,  // also: outside the frame, another configuration
  kFileNotOpened = -3002,
  kFileShort = -3004,
  kNotLoaded = -3005,
  kBadTag = -3006,
};

constexpr uint32_t kTag = 0x02040000;
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 1024;
constexpr int kGridColumns = 25;
constexpr int kGridRows = 19;
constexpr int kBlockBytes = 1908;

struct BrightnessHeader {
  uint32_t tag = kTag;
  int16_t x0 = 0, y0 = 0, width = 0, height = 0;  // gain region in sensor pixels
  int16_t irWidth = 0, irHeight = 0, whWidth = 0, whHeight = 0;
  int8_t offset2[256] = {};  // level offsets of byte 2 of colour pixels
  int8_t offset0[256] = {};  // level offsets of byte 0
};
static_assert(sizeof(BrightnessHeader) == 532);

struct LightMaps {
  int width = 0, height = 0;  // type-0 output size
  std::vector<uint16_t> x, y; // sensor position x 32, row by row
  bool Empty() const { return x.empty(); }
};

struct CalibState {
  BrightnessHeader header;
  LightMaps maps[2];                  // by Light
  std::vector<uint16_t> gain[2];      // by Light, over the gain region
  bool loaded = false;

  void Release() { *this = CalibState{}; }
};

// Margins of the ideal grid position of output pixel (0, 0).
int MarginX(Light light);
int MarginY(Light light);

int BuildMaps(const zdv_calibrate_param& block, const CardTypeTable& table, CalibState& state);
int FindGainRegion(CalibState& state);
int BuildGainData(const uint8_t* irRef, const uint8_t* colorRef, CalibState& state);
int WriteBrightnessFile(const std::string& path, const CalibState& state);
int ReadBrightnessFile(const std::string& path, CalibState& state);

}  // namespace imgcalib
