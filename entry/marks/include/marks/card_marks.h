// card_marks.h - the registration marks of a scanned paste card and the 30 photo quadrilaterals
// they give.
//
// Index
//   ColumnProfile, RowProfile                    dark-pixel counts per column / row of a rectangle
//   FirstBelow, LastBelow, FirstAbove, LastAbove searches on a profile (0 when none qualifies)
//   LocateCornerMark                             centre of a filled corner disc in a grey patch
//   LocateCornerMarkChecked                      the same, telling whether a mark was there
//   LocateTopCornerMarks                         the two top corner marks of the 500-pixel preview
//   LocateCrossInFile, LocateCrossInPatch        centre of a cross mark in a 24-bit patch
//   RefineCrossCentre                            centroid of the dark pixels around a point
//   LocateCrossNear                              a cross of the sheet near an estimate
//   MakeSquareQuad                               the axis-parallel square around a centre
//   LocateCardPhotos                             the one-inch (6 x 5) and two-inch (5 x 4) cards
//   LocateCardPhotosGeneric                      the generic card, from the two upper crosses
//   CardFrameFromCrosses, CardSlotsFromFrame     the photo grid of the one-inch and two-inch cards
//                                                from four cross centres (automatic and by hand)
//
// Notes
//  1. The preview (test.bmp) gives the coarse corner marks; the sheet (tt.dat, a 24-bit BMP) is
//     touched only through small crops around the crosses. Both come as pictures in memory or
//     as BMP files; a sheet file is then read only around the crosses.
//  2. scale is the number of sheet pixels per preview pixel (sheet width x 0.002 for a 500-pixel
//     preview); slot coordinates are sheet pixels. Slot i lies in grid row i / 6 and column i % 6
//     on every layout.
//  3. Every integer division truncates; intermediate values of the locating are doubles and the
//     stored corners floats, as the card geometry is defined.
//  4. The cross patches are kept in memory; no work files are written.
//  5. LocateCardPhotos and LocateCardPhotosGeneric return false when a corner mark or a cross was
//     not found; the slots are still filled from the positions as computed, so a caller may show
//     them, and CardMarkReport tells which mark failed.
//  6. A corner mark is found when its patch has a row band with more than 8 and a column with
//     more than 7 dark pixels.
//  7. A cross is found when the refined centre has dark strokes on all four arms (8 to 16 pixels
//     out) and light paper on the four diagonals (12 pixels out), and the search did not fall back.
//  8. A cross centre outside its patch (0..W-1, 0..H-1) falls back to the patch centre (W / 2,
//     H / 2): the lower crosses' 140-pixel patches keep a cross found at 101 to 139.
//  9. Near the left or top edge of the sheet a cross patch starts at 0 (the crop clamps its
//     origin); the cross centre is taken from that real origin.
// 10. The frame's top and bottom edges are offset from the crosses' lines at right angles to them:
//     58/1693 of E below the upper crosses, 45/2257 of G above the lower ones.
// 11. On a turned card the offsets thus have an x part too (-Ey * 58 / 1693 on the top corners,
//     +Gy * 45 / 2257 on the bottom ones); straight down they would move the corners by about
//     2 pixels at 1.8 degrees.
// 12. The generic card's origin, 82 units left of the first cross, is taken along the card's top
//     edge (turned with the card, as its cells are); straight to the left would move every cell
//     by up to 8 pixels at 1.8 degrees.
// 13. Any other cardType than 1 or 2 runs the mark search, leaves slots untouched and returns
//     false.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/four_pt.h"

// Counts of the pixels of value 1 per column (ColumnProfile) or per row (RowProfile) of the
// inclusive rectangle; index 0 is its first column or row. Pixel access is clamped into the
// image; RowProfile stops at the image's last column and row when right or bottom lie beyond.
void ColumnProfile(const C256BitMap& binary, std::vector<int>& profile, int left, int top, int right,
                   int bottom);
void RowProfile(const C256BitMap& binary, std::vector<int>& profile, int left, int top, int right,
                int bottom);

// The first / last index i with p[i] < t (Below) or p[i] > t (Above); 0 when there is none.
int FirstBelow(const std::vector<int>& p, int t);
int LastBelow(const std::vector<int>& p, int t);
int FirstAbove(const std::vector<int>& p, int t);
int LastAbove(const std::vector<int>& p, int t);

// The centre of the corner mark in a grey patch, in patch pixels ((0, 0) when none is found).
void LocateCornerMark(const C256BitMap& patch, float& x, float& y);
// The same with the found flag.
bool LocateCornerMarkChecked(const C256BitMap& patch, float& x, float& y);

// The centres of the two top corner marks of the preview, in preview pixels; false when the
// preview is empty or cannot be read, or a mark is not found.
bool LocateTopCornerMarks(const C24BitMap& preview, FloatPoint& left, FloatPoint& right,
                          bool found[2] = nullptr);
bool LocateTopCornerMarks(const std::string& previewPath, FloatPoint& left, FloatPoint& right,
                          bool found[2] = nullptr);

// The centre of the cross mark in a 24-bit patch, in patch pixels; false when the file cannot be
// read or no cross is found (x, y then hold the position as searched, or the fallback).
bool LocateCrossInFile(const std::string& patchPath, int& x, int& y);
bool LocateCrossInPatch(const C24BitMap& patch, int& x, int& y);

void RefineCrossCentre(const C256BitMap& grey, int& x, int& y);

// The cross near the estimate (cx, cy) of the sheet: the square of half side `half` around it is
// cut from the sheet (in memory, or from the rows of the sheet file) and searched; (x, y) is the centre in sheet pixels, counted from the
// patch's real origin. The locators use it with half 50 for the upper crosses (adding 1 to y) and
// 70 for the lower ones.
bool LocateCrossNear(const C24BitMap& sheet, double cx, double cy, int half, double& x, double& y);
bool LocateCrossNear(const std::string& sheetPath, double cx, double cy, int half, double& x,
                     double& y);

void MakeSquareQuad(FloatPoint centre, float half, Four_Pt& quad);

// What the locating found: the corner marks in preview pixels, the crosses (top-left, top-right,
// bottom-left, bottom-right) in sheet pixels, and whether each was found. The generic card has
// only the two upper crosses.
struct CardMarkReport {
  std::array<FloatPoint, 2> corners{};
  std::array<bool, 2> cornerFound{};
  std::array<std::array<double, 2>, 4> crosses{};
  std::array<bool, 4> crossFound{};
  int crossCount = 0;

  bool AllFound() const;
};

// The four cross centres in sheet pixels: top-left, top-right, bottom-left, bottom-right.
using CardCrosses = std::array<std::array<double, 2>, 4>;

// The frame around the photo grid of a one-inch or two-inch card. Its top edge lies 58/1693 of
// the upper crosses' distance below their line and its bottom edge 45/2257 of the lower crosses'
// distance above theirs, both offsets at right angles to the crosses' lines, so the frame turns
// with the card. integerTop: the top corners are truncated toward zero to whole pixels, as
// locating by hand keeps them; automatic locating keeps them as doubles.
struct CardFrame {
  struct Point {
    double x = 0, y = 0;
  };
  Point tl, tr, bl, br;
};
CardFrame CardFrameFromCrosses(const CardCrosses& crosses, bool integerTop);

// The 30 slots of the frame's grid: 6 x 5 for cardType 1, 5 x 4 for 2 (row 4 and column 5
// empty). Slot i lies in grid row i / 6 and column i % 6.
void CardSlotsFromFrame(const CardFrame& frame, int cardType, std::vector<Four_Pt>& slots);

// The 30 slots of a card from its preview and its sheet, in memory or as BMP files (the sheet file
// is only read around the crosses).
bool LocateCardPhotos(const C24BitMap& preview, const C24BitMap& sheet, double scale,
                      std::vector<Four_Pt>& slots, int cardType, CardMarkReport* report = nullptr);
bool LocateCardPhotos(const std::string& previewPath, const std::string& sheetPath, double scale,
                      std::vector<Four_Pt>& slots, int cardType, CardMarkReport* report = nullptr);
bool LocateCardPhotosGeneric(const C24BitMap& preview, const C24BitMap& sheet, double scale,
                             std::vector<Four_Pt>& slots, CardMarkReport* report = nullptr);
bool LocateCardPhotosGeneric(const std::string& previewPath, const std::string& sheetPath,
                             double scale, std::vector<Four_Pt>& slots,
                             CardMarkReport* report = nullptr);
