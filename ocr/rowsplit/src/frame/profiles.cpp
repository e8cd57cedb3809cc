// profiles.cpp - projection profiles and the runs of text lines they show.
#include "profiles.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace rowsplit {

namespace {

// Finds text lines by thresholding how much ink lies across the reading direction; Axis swaps rows
// and columns so both directions share the code. A strip goes from profile to runs, loses short
// ones, gets a typical length, has its wide gaps searched again, then has close runs merged. The
// whole-block analysis first tests for one tall line, then cuts dense runs at valleys and reuses
// the same clean-up. Runs are half-open offsets from the box's edge, not page coordinates.
constexpr int kMinRun = 8;           // runs shorter than this are never lines
constexpr int kFewRunsLength = 16;   // typical length when a strip shows at most 4 runs
constexpr int kNoLongRunLength = 40; // typical length when no run is longer than 8
constexpr int kDenseLimit = 100;     // a run this dense may hold two lines
constexpr int kTallMin = 90;         // a single run longer than this may be one tall line
constexpr int kTallMax = 500;

// Axis helpers: "across" is the reading direction's normal (rows of a horizontal box).
struct Axis {
  bool horizontal;
  int num, den;  // the 7/8 (horizontal) or 8/9 (vertical) fraction of the typical length
  Profile Across(const Plane& p, Rect r) const { return horizontal ? RowInkProfile(p, r) : ColumnInkProfile(p, r); }
  Profile Along(const Plane& p, Rect r) const { return horizontal ? ColumnInkProfile(p, r) : RowInkProfile(p, r); }
  Profile Density(const Plane& p, Rect r) const { return horizontal ? RowDensityProfile(p, r) : ColumnDensityProfile(p, r); }
  // Rounds down: 16 gives 14 in both directions, and 40 gives 35 in both.
  int Frac(int m) const { return num * m / den; }
  // The sub-rectangle from offsets a..b across.
  Rect AcrossPart(Rect r, int a, int b) const {
    // Both offsets are inclusive, so callers holding a half-open run pass its end - 1.
    if (horizontal) return Rect{r.left, r.top + a, r.right, r.top + b};
    return Rect{r.left + a, r.top, r.left + b, r.bottom};
  }
  int AcrossLength(Rect r) const { return horizontal ? r.Height() : r.Width(); }
};

RunList StretchesAtLeast(Profile q, int level) {
  // Works on its own copy. The cleared last entry makes a run that reaches the edge end one
  // position early.
  if (!q.empty()) q.back() = 0;
  // ProfileRuns compares with a strict greater-than, hence level - 1.
  return ProfileRuns(q, level - 1);
}

// Gap re-analysis: the gaps longer than m between the runs (and before the first and after the
// last) are looked at again; faint lines inside them are inserted in order.
void ReanalyseGaps(const Plane& p, Rect r, const Axis& axis, RunList& runs, int m, int threshold, bool densityOnly) {
  int e = axis.AcrossLength(r);
  RunList out;
  auto look = [&](int gapStart, int gapEnd, bool first, bool last) {
    if (gapEnd - gapStart <= m) return;
    // Between two runs the search is inset by m / 6 on each side to stay off the fringes of the
    // known lines. With m = 40 a gap 100..160 is searched from 106 to 154. At the box's own ends
    // there is no line to avoid, so no inset.
    int a = first ? 0 : gapStart + m / 6;
    int b = last ? e - 1 : gapEnd - m / 6;
    int d = b - a;
    if (d <= 0) return;
    Rect part = axis.AcrossPart(r, a, b);
    RunList found;
    bool useInk = false;
    Profile q;
    if (!densityOnly) {
      q = axis.Across(p, part);
      q[d] = 0;
      int third = d / 3;
      // Averages the upper third of the sorted ink counts, leaving out the top ones: d = 30 uses
      // ranks 20 to 28. Only a gap with enough ink is judged by ink; a fainter one falls back to
      // density.
      long u = third > 0 ? RankSum(q, 2 * d / 3, d - 2) / third : 0;
      useInk = u >= 15;
    }
    if (useInk)
      found = StretchesAtLeast(q, std::max(threshold, 2));
    else
      found = StretchesAtLeast(axis.Density(p, part), 2);
    // Offsets in the gap's profile become offsets in the box again.
    for (ProfileRun f : found) out.push_back({f.start + a, f.end + a});
  };
  if (runs.empty()) {
    // With no runs at all the entire box is treated as one gap.
    look(0, e, true, true);
  } else {
    look(0, runs.front().start, true, false);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    out.push_back(runs[i]);
    if (i + 1 < runs.size()) look(runs[i].end, runs[i + 1].start, false, false);
    else look(runs[i].end, e, false, true);
  }
  // MergeCloseRuns compares neighbours only, so the list must be ordered by start.
  std::stable_sort(out.begin(), out.end(), [](const ProfileRun& x, const ProfileRun& y) { return x.start < y.start; });
  runs.swap(out);
}

int MiddleLevel(const Profile& p) {
  int q = static_cast<int>(p.size()) / 3;
  if (q <= 0) return 0;
  // Mean of the middle third of the sorted values, so blank gaps and the darkest rows have little
  // effect. For 90 values it uses ranks 30 to 59.
  return static_cast<int>(RankSum(p, q, 2 * q - 1) / q);
}

RunList FindLinesInStrip(const Plane& p, Rect strip, const Axis& axis) {
  Profile prof = axis.Across(p, strip);
  if (prof.empty()) return {};
  // A middle level of 60 gives t = 10, so a position needs at least 11 pixels to count as part of
  // a line.
  int t = MiddleLevel(prof) / 6;
  prof.back() = 0;
  RunList runs = ProfileRuns(prof, t);
  DropShortRuns(runs, kMinRun);
  int m = TypicalRunLength(runs);
  DropShortRuns(runs, axis.Frac(m));
  // Vertical strips search their gaps by density alone.
  ReanalyseGaps(p, strip, axis, runs, m, t, !axis.horizontal);
  int o = m - axis.Frac(m);
  MergeCloseRuns(runs, m, o);
  // After merging the limit follows the typical length: m = 40 gives o = 5 and drops runs under
  // 11, while m = 16 gives 18 in total and keeps the minimum of 8.
  DropShortRuns(runs, m + o > 35 ? (m + o) / 4 : kMinRun);
  return runs;
}

// Column (along) runs of the across span a..b of the box, merged and cleaned, for the checks of
// one tall line.
RunList AlongRuns(const Plane& p, Rect box, const Axis& axis, int a, int b) {
  Profile col = axis.Along(p, axis.AcrossPart(box, a, b));
  if (col.empty()) return {};
  col.back() = 0;
  // A position needs more than 2 pixels to count.
  RunList cr = ProfileRuns(col, 2);
  DropShortRuns(cr, kMinRun);
  int k = TypicalRunLength(cr);
  MergeCloseRuns(cr, k, k - axis.Frac(k));
  if (cr.size() > 3) DropOutlierRuns(cr);
  return cr;
}

// True when the sizes differ by more than 35 percent of the larger: 100 against 66 is still
// regular, 100 against 64 is not.
bool Irregular(int w, int h) { return 1000L * std::abs(w - h) > 350L * std::max(w, h); }

// Every gap after the second and later runs is at least minGap.
bool Spaced(const RunList& runs, int minGap) {
  // Fewer than three runs always pass, since no gap is looked at.
  for (size_t i = 1; i + 1 < runs.size(); ++i)
    if (runs[i + 1].start - runs[i].end < minGap) return false;
  return true;
}

// Walks from the valley at e in steps of `dir` while the profile rises; a rise that resumes
// within two further positions carries the walk on.
int PeakFrom(const Profile& prof, int e, int dir, int lo, int hi) {
  int i = e;
  for (;;) {
    while (i + dir >= lo && i + dir <= hi && prof[i + dir] >= prof[i]) i += dir;
    // For values 5, 8, 7, 9 the walk climbs to 8, sees that 9 two steps on is higher, and jumps
    // there. Every jump goes to a strictly higher value, so the walk ends.
    int best = i;
    for (int k = 1; k <= 2; ++k) {
      int j = i + dir * k;
      if (j < lo || j > hi) break;
      if (prof[j] > prof[i]) { best = j; break; }
    }
    if (best == i) return i;
    i = best;
  }
}

}  // namespace

Profile RowInkProfile(const Plane& p, Rect r) {
  Profile out;
  if (r.Empty()) return out;
  out.reserve(r.Height());
  for (int y = r.top; y <= r.bottom; ++y) out.push_back(CountBits(p, y, r.left, r.right));
  return out;
}

Profile ColumnInkProfile(const Plane& p, Rect r) {
  Profile out;
  if (r.Empty()) return out;
  out.assign(r.Width(), 0);
  // The loops are clipped to the page but the index counts from r.left, so columns outside the
  // page keep 0.
  for (int y = std::max(r.top, 0); y <= std::min(r.bottom, p.height - 1); ++y)
    for (int x = std::max(r.left, 0); x <= std::min(r.right, p.width - 1); ++x)
      if (TestBit(p, x, y)) ++out[x - r.left];
  return out;
}

Profile RowDensityProfile(const Plane& p, Rect r) {
  Profile out;
  if (r.Empty()) return out;
  for (int y = r.top; y <= r.bottom; ++y) {
    int ink = 0, bytes = 0;
    for (int b = r.left >> 3; b <= r.right >> 3; ++b) {
      int n = CountBits(p, y, std::max(b * 8, r.left), std::min(b * 8 + 7, r.right));
      // Blank bytes don't count towards the mean, so a short faint line scores like a long one: 12
      // pixels in 3 inked bytes give 4, however wide the row is.
      if (n) { ink += n; ++bytes; }
    }
    out.push_back(bytes ? ink / bytes : 0);
  }
  return out;
}

Profile ColumnDensityProfile(const Plane& p, Rect r) {
  Profile out;
  if (r.Empty()) return out;
  out.assign(r.Width(), 0);
  // The last column and the last row are left out; the final entry stays 0. Bands of 8 rows start
  // at the box's top, not at multiples of 8 on the page.
  for (int x = r.left; x <= r.right - 1; ++x) {
    int ink = 0, bands = 0;
    for (int y0 = r.top; y0 <= r.bottom - 1; y0 += 8) {
      int n = 0;
      for (int y = y0; y < y0 + 8 && y <= r.bottom - 1; ++y) n += TestBit(p, x, y) ? 1 : 0;
      if (n) { ink += n; ++bands; }
    }
    out[x - r.left] = bands ? ink / bands : 0;
  }
  return out;
}

long RankSum(const Profile& values, int from, int to) {
  // Sorts a copy, since callers still need the profile in position order.
  Profile v(values);
  std::sort(v.begin(), v.end());
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(v.size()) - 1);
  long s = 0;
  for (int i = from; i <= to; ++i) s += v[i];
  return s;
}

RunList ProfileRuns(const Profile& profile, int threshold) {
  RunList runs;
  int n = static_cast<int>(profile.size());
  int start = -1;
  for (int i = 0; i < n; ++i) {
    bool in = profile[i] > threshold;
    if (in && start < 0) start = i;
    // The end is exclusive: 0, 5, 5, 0 with threshold 1 gives {1, 3}.
    if (!in && start >= 0) { runs.push_back({start, i}); start = -1; }
  }
  if (start >= 0) runs.push_back({start, n});
  return runs;
}

void DropShortRuns(RunList& runs, int minLength) {
  std::erase_if(runs, [&](const ProfileRun& r) { return r.Length() < minLength; });
}

int TypicalRunLength(const RunList& runs) {
  if (runs.size() <= 4) return kFewRunsLength;
  Profile lengths;
  for (const ProfileRun& r : runs)
    if (r.Length() > 8) lengths.push_back(r.Length());
  if (lengths.empty()) return kNoLongRunLength;
  // With one or two long runs the first is taken as typical, not an average.
  if (lengths.size() <= 2) return lengths.front();
  int k = static_cast<int>(lengths.size());
  int count = k / 3;
  // Averages a third of the lengths from the median upwards: 9 lengths use ranks 4 to 6. At least
  // three lengths exist here, so count is never 0.
  return static_cast<int>(RankSum(lengths, k / 2, k / 2 + count - 1) / count);
}

void MergeCloseRuns(RunList& runs, int m, int o) {
  size_t i = 0;
  while (i + 1 < runs.size()) {
    ProfileRun& r = runs[i];
    const ProfileRun& s = runs[i + 1];
    // Both limits must hold: with m = 40 and o = 5 the gap must be under 13 and the joined run
    // under 45. The index stays put after a merge, so the grown run is tried against its next
    // neighbour too.
    if (s.start - r.end < m / 3 && s.end - r.start < m + o) {
      r.end = s.end;
      runs.erase(runs.begin() + static_cast<long>(i) + 1);
    } else {
      ++i;
    }
  }
}

void DropOutlierRuns(RunList& runs) {
  int n = static_cast<int>(runs.size());
  if (n <= 3) return;
  Profile lengths;
  for (const ProfileRun& r : runs) lengths.push_back(r.Length());
  std::sort(lengths.begin(), lengths.end(), std::greater<int>());
  // Lengths are in descending order. With 12 runs hi is the third longest and lo the ninth, so
  // runs beyond these are dropped; ties with either limit stay.
  int hi = lengths[std::max(n / 4 - 1, 0)];
  int lo = lengths[n - n / 4 - 1];
  std::erase_if(runs, [&](const ProfileRun& r) { return r.Length() > hi || r.Length() < lo; });
}

RunList FindStripLines(const Plane& p, Rect strip, bool horizontal) {
  Axis axis{horizontal, horizontal ? 7 : 8, horizontal ? 8 : 9};
  return FindLinesInStrip(p, strip, axis);
}

// The result list is filled only for kTallLine and kRefined; for kNone it comes back empty.
WholeBlockResult AnalyseWholeBlock(const Plane& p, Rect box, bool horizontal, RunList* result) {
  Axis axis{horizontal, horizontal ? 7 : 8, horizontal ? 8 : 9};
  result->clear();
  Profile prof = axis.Across(p, box);
  if (prof.empty()) return WholeBlockResult::kNone;
  int mu = MiddleLevel(prof);
  prof.back() = 0;
  // The vertical threshold is a little lower: a middle level of 80 gives 20 for rows and 16 for
  // columns.
  RunList runs = ProfileRuns(prof, horizontal ? mu / 4 : mu / 5);
  DropShortRuns(runs, kMinRun);

  // One tall run of regular, spaced glyphs is one line.
  if (runs.size() == 1) {
    int len = runs[0].Length();
    bool tall = horizontal ? (len > kTallMin && len <= kTallMax) : (len > kTallMin && len < kTallMax);
    if (tall) {
      RunList cr = AlongRuns(p, box, axis, runs[0].start, runs[0].end - 1);
      int irregular = 0;
      for (const ProfileRun& c : cr) irregular += Irregular(c.Length(), len) ? 1 : 0;
      bool spaced = Spaced(cr, 9);
      int count = static_cast<int>(cr.size());
      // A few irregular glyphs are tolerated only in a long horizontal line, where spacing isn't
      // required either: 12 glyph runs allow one irregular, 20 allow two.
      bool one = horizontal ? ((spaced && irregular == 0 && count > 2) || (count > 10 && irregular < std::min(count / 5, 3)))
                            : (count > 2 && irregular == 0 && spaced);
      if (one) {
        *result = runs;
        return WholeBlockResult::kTallLine;
      }
    }
  }

  // Dense runs with a clear valley are split into lines of similar thickness.
  bool split = false;
  RunList out;
  for (const ProfileRun& r : runs) {
    int len = r.Length();
    if (len <= 39) { out.push_back(r); continue; }
    Profile part(prof.begin() + r.start, prof.begin() + r.end);
    int t = (len + 1) / 3;
    // Middle ink level of this run alone; only a run above kDenseLimit is searched for valleys.
    int muR = t > 0 ? static_cast<int>(RankSum(part, t, 2 * t - 2) / t) : 0;
    if (muR <= kDenseLimit) { out.push_back(r); continue; }
    std::vector<int> cuts;
    int e = r.start + 2;
    // Staying two positions inside the run keeps prof[e - 1] and prof[e + 1] within it.
    while (e < r.end - 2) {
      if (prof[e - 1] >= prof[e] && prof[e] <= prof[e + 1] && prof[e] < 2 * muR / 3) {
        int lp = PeakFrom(prof, e, -1, r.start, r.end - 1);
        int rp = PeakFrom(prof, e, +1, r.start, r.end - 1);
        // The valley must be clear on both sides. With muR = 120 it lies below 80 and both peaks
        // stand more than 40 above it.
        if (prof[lp] - prof[e] > muR / 3 && prof[rp] - prof[e] > muR / 3) {
          cuts.push_back(e);
          // The search goes on beyond the right peak, so one valley is cut once.
          e = rp + 1;
          continue;
        }
      }
      ++e;
    }
    if (cuts.empty()) { out.push_back(r); continue; }
    RunList pieces;
    int prev = r.start;
    // Pieces share their borders, with no gap left at a cut.
    for (int c : cuts) { pieces.push_back({prev, c}); prev = c; }
    pieces.push_back({prev, r.end});
    bool keep = true;
    for (size_t i = 0; i < pieces.size() && keep; ++i) {
      if (pieces[i].Length() < 8) keep = false;
      if (i > 0) {
        int l1 = pieces[i - 1].Length(), l2 = pieces[i].Length();
        // Neighbouring pieces must be of similar thickness: 40 and 47 differ by 7, more than
        // max(40 / 8, 6) = 6, and the split is given up.
        if (std::abs(l1 - l2) > std::max(std::min(l1, l2) / 8, 6)) keep = false;
      }
    }
    if (keep) {
      RunList cr = AlongRuns(p, box, axis, r.start, r.end - 1);
      // If the runs along the line are all about as wide as this run is thick, and spaced, the run
      // is one line of large glyphs and the valley lies inside them, so it isn't split.
      bool large = !cr.empty() && Spaced(cr, 3);
      for (const ProfileRun& c : cr) large = large && !Irregular(c.Length(), len + 1);
      if (large) keep = false;
    }
    if (keep) {
      split = true;
      out.insert(out.end(), pieces.begin(), pieces.end());
    } else {
      out.push_back(r);
    }
  }
  if (!split) return WholeBlockResult::kNone;
  // One run still over kTallMin makes the whole refinement void, even if other runs were split
  // well.
  for (const ProfileRun& r : out)
    if (r.Length() > kTallMin) return WholeBlockResult::kNone;
  int l = TypicalRunLength(out);
  DropShortRuns(out, std::max(axis.Frac(l), kMinRun));
  // Only density is used here, so the threshold of 0 has no effect.
  ReanalyseGaps(p, box, axis, out, l, 0, true);
  int o = l - axis.Frac(l);
  // Split pieces touch, so only the length limit keeps them apart: with l = 32 and o = 4, two
  // pieces of 30 would make 60, over the limit of 36.
  MergeCloseRuns(out, l, o);
  DropShortRuns(out, l + o > 35 ? (l + o) / 4 : kMinRun);
  *result = out;
  return WholeBlockResult::kRefined;
}

}  // namespace rowsplit
