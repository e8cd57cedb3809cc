// profiles.h - text lines of a rectangle from projection profiles.
//
// Index
//   ProfileRun            one run of a profile: start, end (first index after it)
//   RowInkProfile / ColumnInkProfile / RowDensityProfile / ColumnDensityProfile
//   ProfileRuns, DropShortRuns, TypicalRunLength, MergeCloseRuns, DropOutlierRuns, RankSum
//   FindStripLines        the line runs across one strip (rows, or columns of a vertical strip)
//   AnalyseWholeBlock     a second look at a whole ink box whose tracks came out thick
//
// Notes
//  1. Profiles hold one value per row (column) of the rectangle; the last value is set to 0
//     before runs are taken, so a run reaching the end closes there.
//  2. Run positions are offsets from the rectangle's first row (column).
//  3. Rank sums sort a copy of the values; the profiles are a few hundred entries long.
#pragma once

#include <vector>

#include "bits.h"

namespace rowsplit {

struct ProfileRun {
  int start = 0;
  int end = 0;  // first index after the run
  int Length() const { return end - start; }
};
using RunList = std::vector<ProfileRun>;
using Profile = std::vector<int>;

Profile RowInkProfile(const Plane& p, Rect r);
Profile ColumnInkProfile(const Plane& p, Rect r);
Profile RowDensityProfile(const Plane& p, Rect r);
Profile ColumnDensityProfile(const Plane& p, Rect r);

// Sum of the values of ranks from..to (ascending, 0-based, clipped to the values).
long RankSum(const Profile& values, int from, int to);
RunList ProfileRuns(const Profile& profile, int threshold);
void DropShortRuns(RunList& runs, int minLength);
int TypicalRunLength(const RunList& runs);
void MergeCloseRuns(RunList& runs, int m, int o);
void DropOutlierRuns(RunList& runs);

// Runs across the strip; `horizontal` strips give rows.
RunList FindStripLines(const Plane& p, Rect strip, bool horizontal);

enum class WholeBlockResult { kNone = 0, kRefined = 1, kTallLine = 2 };
WholeBlockResult AnalyseWholeBlock(const Plane& p, Rect box, bool horizontal, RunList* runs);

}  // namespace rowsplit
