// line_open.h - the opening of a 1-bit picture by a straight line along its rows or columns, for
// the rule masks of the layout and grid stand-ins.
//
// Index
//   OpenByLine   the ink of the runs of at least `length` pixels along the rows (horizontal) or
//                the columns; null for a picture that is not 1-bit, a length below 1 or when
//                memory runs out
//
// Notes
//  1. The result is the picture Leptonica's pixOpenBrick gives for a brick of length x 1
//     (horizontal) or 1 x length, under its default boundary condition (what lies outside the
//     picture is paper): a run counts only inside the picture. Where the brick opening erodes
//     and dilates by one shifted copy of the whole picture per pixel of the line, the runs are
//     found word by word along the rows, and the columns are ANDed and ORed by doubling windows.
//  2. The result has the picture's size and resolution; its pad bits are 0.
#pragma once

#include "ocrlept/plane_pix.h"

namespace ocrlept {

PixPtr OpenByLine(PIX* pix, int length, bool horizontal);

}  // namespace ocrlept
