// Correction.h - loading a calibration and correcting frames with it.
//
//   LoadCalibration   maps from a block, the brightness file, the source rectangle of every
//                     card type: 0, -3006, -3001, -3002, -3004, -1
//   CorrectFrame      one frame through level correction (colour), flat field, sharpening,
//                     bilinear remapping, the 180-degree turn, the tone step and (grey) the
//                     final stretch
//
// Notes
//  1. All per-pixel arithmetic is fixed point: gains and kernels in 1/1024, map positions in
//     1/32 pixel.
//  2. The frame is changed in place inside the card type's source rectangle.
#pragma once

#include <cstdint>
#include <string>

#include "CalibrationData.h"
#include "CardTypes.h"

namespace imgcalib {

int LoadCalibration(const zdv_calibrate_param& block, const std::string& file,
                    CardTypeTable& table, CalibState& state);

void CorrectFrame(uint8_t* image, Light light, const CardTypeEntry& entry,
                  const CalibState& state, uint8_t* out);

// Exposed for tests: the tone steps over a buffer of `rowBytes` bytes a row (padded to 4).
void AutomaticLevels(uint8_t* buffer, int rowBytes, int rows);
uint8_t GreyStretch(uint8_t v);

}  // namespace imgcalib
