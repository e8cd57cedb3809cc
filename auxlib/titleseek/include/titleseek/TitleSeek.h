// TitleSeek.h - the exports of TitleSeek.dll: where a known title (a template picture cut from
// a printed line of characters) lies in a scanned picture and how far its line is tilted, and
// the turn of an image file by an angle.
//
//   TitleSetTemplateFile   stores the template's path (read again by every locate call)
//   TitleSetTextCount      stores the title's character count; below 1: derived from the
//                          template (its width divided by its height)
//   TitleLocateTitle       finds the title in a BMP or JPEG picture
//   TitleRotateFile        turns a BMP, JPEG or PNG file and writes it to another
//
// Conventions
//  - Paths are NUL-terminated GBK bytes. A picture or template path is read as BMP when its
//    lower-case form contains ".bmp", else as JPEG when it contains ".jpg".
//  - The search works on the picture resampled to 512 x 512 and turned about its centre by the
//    tilt found. The result's rectangle is measured there and scaled back to picture pixels (by
//    width / 512 and height / 512), not turned back; it always has the template's size. A
//    positive skew means the title line falls from left to right as displayed; TitleRotateFile
//    with that skew turns the picture level.
//  - The library's state is one process-wide locator: one call at a time. No call shows a
//    message or lets an exception out; every failure is the result 0.
//
// Decisions
//  1. TitleLocateTitle returns 0 and leaves the result block as it was when the picture or the
//     template cannot be read, when the template's working size is empty or larger than the
//     working picture, when the count is 3 or less or above 100, and when the template's
//     working height leaves no band of rows to search (511 rows or more).
//  2. The search's own bounds (character window, slices, clamps, refinement) are kept inside its
//     pictures; a character that matches nowhere continues the line and is left out of the tilt
//     fit; a fit without two distinct positions gives the skew 0.
//  3. TitleRotateFile reads BMP, JPEG and PNG files whatever their names say, refuses a
//     destination name that does not end in .bmp, .jpg, .jpeg or .png and an angle that is not
//     finite, writes JPEG at quality 90, and writes through a temporary file beside the
//     destination.
#pragma once

#include <stdint.h>

#define TITLESEEK_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The result block of TitleLocateTitle, 20 bytes.
typedef struct TitleLocateResult {
  int32_t left;    // first column of the title, picture pixels from the left edge
  int32_t right;   // last column (inclusive)
  int32_t top;     // first row, from the top edge
  int32_t bottom;  // the row just below the title's lowest row
  float skew;      // tilt in radians; 0 when the tilt found exceeds 0.2 in magnitude
} TitleLocateResult;

// Always 1.
TITLESEEK_EXPORT int TitleSetTemplateFile(const char* templatePath);
TITLESEEK_EXPORT void TitleSetTextCount(int count);
// 1 located (result filled), 0 not located (result untouched).
TITLESEEK_EXPORT int TitleLocateTitle(const char* picturePath, TitleLocateResult* result);
// 1 when the destination was written, else 0.
TITLESEEK_EXPORT int TitleRotateFile(const char* sourcePath, const char* destinationPath,
                                     float angle);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(TitleLocateResult) == 20, "TitleLocateResult is 20 bytes");
#endif
