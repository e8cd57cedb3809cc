// GridFinder.h - finding the 25 x 19 corners of the calibration chart in an infrared frame.
//
//   FindGrid   flatten the chart frame against the white frame, stretch it, find the corners
//              and write them as a distortion block: 0 or -3001
//
// Notes
//  1. The corner detector sums two diagonal 10 x 10 quadrants against the two others; a corner
//     counts when that response, times the sign the checkerboard expects there, exceeds 15999.
//  2. The search starts from the corner nearest the frame point (640, 480) and walks in steps of
//     about 50 pixels; the chart must show exactly 25 columns of corners on the seed's row and
//     at least 19 rows (the 19 ending with the last row found downwards are kept).
//  3. Frames are 8-bit, rows of (width + 3) / 4 * 4 bytes; the chart frame is changed in place,
//     also when the grid is not found.
#pragma once

#include <cstdint>

#include "imgcalib/ZDV_Image_Process.h"

namespace imgcalib {

int FindGrid(uint8_t* grid, const uint8_t* white, int width, int height,
             zdv_calibrate_param& block);

}  // namespace imgcalib
