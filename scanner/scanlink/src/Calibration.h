// Calibration.h - the calibration procedure: chart and white-card frames, the distortion block
// written to the camera, and the brightness file.
//
//   WriteCalibData       one grey chart frame (gridImage nonzero) or four white-card frames
//                        averaged (0); once both are held, the block is built and written
//   ReadCalibData        a calibration block from the camera
//   CreateCalibrateData  the block from the camera, four colour (and, unless held, four grey)
//                        white-card frames averaged, and the brightness file
//
// Notes
//  1. A failed calibration capture starts the calibration object over (nothing collected is
//     kept) and leaves it usable, so later calls and processing work on a fresh object.
//  2. The chart frame is handed to the grid finder as a copy, so a second white-card step finds
//     the grid in the frame as it was captured.
//  3. "Block loaded" is set only when the block was read from the camera.
#pragma once

#include "SdkState.h"

namespace scanlink {

int WriteCalibData(SdkState& sdk, int gridImage);
int ReadCalibData(SdkState& sdk, void* buffer, int length, int index);
int CreateCalibrateData(SdkState& sdk);

}  // namespace scanlink
