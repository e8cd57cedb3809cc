// RegionTemplate.h - the collection-table template file "regionrect.ini": loading it into a
// region store with the editor's show flags, writing a store back, the number form of the sheet
// angle, and the two geometric steps every open and save applies to a store (scaling to another
// picture size, shifting every rectangle).
//
//   RegionFlags          the editor's show flags and the table-barcode flag, kept beside a store
//   LoadRegionTemplate   the file into a store (every count bounded) and the flags
//   SaveRegionTemplate   a store (in work-picture pixels) and the flags into the file
//   UnitFillCounts       the "uofp" key of each unit: its number of fill marks
//   FormatAngle / ParseAngle   the angle's text in the file
//   MapRegions           every region scaled from the store's width to another picture's width
//   ShiftRegions         every rectangle moved by whole pixels
//   CopyRegions          one store into another, entry by entry
//   FillPointsInside     fill points strictly inside a rectangle
//
// Notes
//  1. The file is read and written through the profile functions (platform/profile.h); a missing
//     key gives its default, a value that is not a number 0. Nothing is ever removed: sections of
//     higher numbers left by a larger template stay in the file and are not read.
//  2. The angle is written in the shortest general form that reads back as the same double
//     ("2.3E-6", "-1.75", "0") and read back as a real number, so a small skew survives the save
//     and the next alignment turns the sheet by the true difference.
//  3. Counts are bounded when read: at most kMaxTemplateRects entries per rectangle list, four
//     locate points and CHeadRegion::kFillCapacity fill points; more in the file are not read.
#pragma once

#include <string>
#include <vector>

#include "imaging/head_region.h"

namespace road {

inline constexpr char kRegionFile[] = "regionrect.ini";
inline constexpr int kMaxTemplateRects = 200;

struct RegionFlags {
  int showTitle = 1, showTableBar = 1, showBK = 1, showUnit = 1, showHead = 1, showBar = 1,
      showLocateFlag = 1, showIdCard = 1, showFillFlag = 1;
  int isHaveTableBar = 1;
};

// Clears store, then fills it and flags from iniPath. Always 1.
int LoadRegionTemplate(const std::string& iniPath, CHeadRegion& store, RegionFlags& flags);

// Writes store (in pixels of the work picture) and flags. calibrated: the angle was measured on
// the current sheet (else "0" is written for it). tableBarChosen: the editor's table-barcode
// flag. False when the file could not be written.
bool SaveRegionTemplate(const std::string& iniPath, const CHeadRegion& store,
                        const RegionFlags& flags, bool tableBarChosen, bool calibrated);

// "uofp" + i of section "unitRect" + i for units 1..unitCount, default 0, each bounded by the
// template's fill-point count.
std::vector<int> UnitFillCounts(const std::string& iniPath, unsigned unitCount);

std::string FormatAngle(double degrees);
double ParseAngle(const std::string& text);  // 0 for text that is no finite number

// Returns 1, or 0 when a scaled top or bottom had to be clamped to height. source and target may
// be the same store.
int MapRegions(const CHeadRegion& source, CHeadRegion& target, unsigned width, unsigned height);
// Moves every rectangle by (trunc dx, trunc dy); locate and fill points stay, their values and
// the fill-mark frame positions are emptied. Returns 1.
int ShiftRegions(CHeadRegion& store, double dx, double dy);
void CopyRegions(const CHeadRegion& from, CHeadRegion& to);
int FillPointsInside(const CHeadRegion& store, const Rect32& rect);

}  // namespace road
