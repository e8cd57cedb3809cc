// fitting.h - the exports of fitting.dll: the four ring marks of a collection table, the frame
// they span with the sheet's skew, and the fill-in marks read in that frame.
//
//   FindLocation     the four ring marks of a sheet picture (one missing mark is completed)
//   CalibrateSymbol  ring marks refined near given positions; the result also goes to CirLoc_.dat
//   MakeLoc          points expressed in the mark frame, and the skew angle in degrees
//   fitData          does nothing
//   GetValue         fill marks read at picture positions
//   GetValueXY       fill marks read at frame positions
//
// Conventions
//  - Picture paths are NUL-terminated GBK bytes. A path whose last three characters are "bmp"
//    or "BMP" is read as an uncompressed 24-bit BMP, any other as JPEG.
//  - Positions are picture pixels, x to the right, y downwards. Mark order: 0 top-left,
//    1 top-right, 2 bottom-left, 3 bottom-right. Every array belongs to the caller.
//  - Mark status: 1 found, -1 not found, 2 completed from the other three.
//  - The library keeps process-wide label tables and serves one call at a time.
//
// Decisions
//  1. A picture that cannot be read (missing, damaged JPEG, foreign or short BMP, wider or taller
//     than FITTING_MAX_SHEET_SIDE, more than FITTING_MAX_SHEET_PIXELS pixels) is a failed read:
//     FindLocation and CalibrateSymbol report every mark as not found (-1) and leave the positions
//     as they were passed; GetValue and GetValueXY report every mark as blank (0) and leave the
//     positions as they were passed. CalibrateSymbol then writes no CirLoc_.dat.
//  2. A search region or window larger than the label tables (FITTING_MAX_LABEL_SIDE columns or
//     rows) or with more dark components than the tables hold finds no mark there (-1).
//  3. CirLoc_.dat is written into the program folder (SUITE_HOME, else the folder of the running
//     program), by way of a temporary file; nothing reads it.
//  4. MakeLoc returns FITTING_MAKELOC_FAILED, and sets every u and v to 0, when an axis of the
//     mark frame has no length (coincident marks) or a mark position is not finite.
//     GetValueXY on such a frame reports every mark blank (0) and leaves u and v as they were.
//  5. A fill mark with a diameter below 0 or above FITTING_MAX_MARK_DIAMETER, or at a position
//     that is not finite or lies further than FITTING_MAX_COORDINATE from the picture, reads as
//     blank (0) and keeps the position it was given. A circle that holds no pixel centre reads
//     as blank.
#pragma once

#define FITTING_EXPORT __attribute__((visibility("default")))

#define FITTING_MAKELOC_FAILED (-1000.0)  // no angle of MakeLoc lies outside -180..180
#define FITTING_MAX_LABEL_SIDE 6000        // columns and rows of the label grid
#define FITTING_MAX_SHEET_SIDE 30000       // five label sides: every corner region fits the grid
#define FITTING_MAX_SHEET_PIXELS 200000000
#define FITTING_MAX_MARK_DIAMETER 6000
#define FITTING_MAX_COORDINATE 1000000000.0

#ifdef __cplusplus
extern "C" {
#endif

// Searches a ring mark in each corner region (a fifth of the picture's width and height).
// status[i] = 1 and (x[i], y[i]) its centre when found, else -1 and x[i], y[i] as passed; when
// exactly one is missing it becomes the fourth corner of the parallelogram of the other three,
// with status 2.
FITTING_EXPORT void FindLocation(const char* imageFile, double x[4], double y[4], int status[4]);

// Searches a ring mark in the windowSize x windowSize square centred on each (x[i], y[i]);
// found[i] = 1 and the refined centre in (x[i], y[i]), else -1 and the position as passed.
// Writes the four x and then the four y values (little-endian doubles) to CirLoc_.dat.
FITTING_EXPORT void CalibrateSymbol(const char* imageFile, double x[4], double y[4], int found[4],
                                    int windowSize);

// u[i], v[i]: the signed projections of (px[i], py[i]) - mark 0 onto the frame axes (mean of the
// top and bottom edges, mean of the left and right edges), in pixels. Returns the direction of
// the first axis in degrees (positive: the top edge descends to the right), or
// FITTING_MAKELOC_FAILED for a degenerate frame.
FITTING_EXPORT double MakeLoc(const double cx[4], const double cy[4], const double px[],
                              const double py[], double u[], double v[], int count);

FITTING_EXPORT void fitData(void);

// For each mark: the position is pulled three times onto the darkness-weighted centre of the
// square of side diameter around it and written back; result[i] = 1 (filled) when the mean of
// the first (blue) byte inside the circle of that diameter is at most threshold, else 0.
FITTING_EXPORT void GetValue(const char* imageFile, int diameter, int threshold, double x[],
                             double y[], int result[], int count);

// As GetValue, the start positions given in the frame of the marks (u along the first axis, v
// along the second, as MakeLoc gives them); the refined picture positions go into u and v.
FITTING_EXPORT void GetValueXY(const char* imageFile, const double cx[4], const double cy[4],
                               double u[], double v[], int diameter, int threshold, int result[],
                               int count);

#ifdef __cplusplus
}
#endif
