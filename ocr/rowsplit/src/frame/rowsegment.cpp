// rowsegment.cpp - strips, line tracks, line-spanning components and thin-line merges.
#include "rowsegment.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "profiles.h"

namespace rowsplit {

namespace {

// With these values a strip starts 150 pixels after the one before it. A block 420 long gives the
// strips 0..199 and 150..419: at offset 150 only 70 pixels would remain after a 200 strip, so that
// one grows and takes the rest.
constexpr int kStripLength = 200;   // strip length along the reading direction
constexpr int kStripOverlap = 50;   // consecutive strips overlap by this much
constexpr int kStripGrowth = 100;   // the last strip grows when less than this would remain
constexpr int kPasses = 3;          // scans with component clearing in between
constexpr int kThickTrack = 45;     // mean track thickness that asks for a second look
constexpr int kLoneGlyph = 40;      // a lone glyph is smaller than this both ways
// Further ink of a row that reaches this cap is left unread, which bounds the work on dense
// halftones.
constexpr int kMaxRowRuns = 504;    // labelling: runs read per row
constexpr int kMaxComponents = 1000;
// Centre of a track made in the current strip. Positions across are never negative, so any segment
// is at least 200 away from it and seldom joins such a track on distance alone.
constexpr int kNoCentre = -200;

// One run found in one strip. The across range is half open and the along range inclusive, so only
// the across size is a plain difference.
struct StripSegment {
  int start, end;            // across; end is the first row (column) after the run
  int stripStart, stripEnd;  // along, inclusive
  int Thickness() const { return end - start; }
};

// Segments in the order they were added, with the box around all of them. A strip may add several
// segments to one track. The centre is not touched by Add; UpdateTrackCentres sets it once a strip
// is complete.
struct LineTrack {
  std::vector<StripSegment> segs;
  int centre = kNoCentre;
  int alongStart = 0, acrossStart = 0, alongEnd = 0, acrossEnd = 0;
  void Add(const StripSegment& s) {
    if (segs.empty()) {
      alongStart = s.stripStart; alongEnd = s.stripEnd; acrossStart = s.start; acrossEnd = s.end;
    } else {
      alongStart = std::min(alongStart, s.stripStart); alongEnd = std::max(alongEnd, s.stripEnd);
      acrossStart = std::min(acrossStart, s.start); acrossEnd = std::max(acrossEnd, s.end);
    }
    segs.push_back(s);
  }
};
using TrackList = std::vector<LineTrack>;

// The latest segment of a track outside the current strip; the only segment when that lies in
// the strip; null when several segments all lie in it.
const StripSegment* ReferenceSegment(const LineTrack& t, int stripStart) {
  // The pointer returned leads into the track's own vector, so it must not be used after a segment
  // is added to that track or the track list changes.
  for (auto it = t.segs.rbegin(); it != t.segs.rend(); ++it)
    if (it->stripStart != stripStart) return &*it;
  if (t.segs.size() == 1) return &t.segs[0];
  return nullptr;
}

// Joins the segment to a track or opens a new one. The candidate is the first track whose
// reference segment reaches down to the start of s, and the track after it is the rival. List
// order matters beyond this search: the line merges at the end take list neighbours as
// neighbouring lines.
void AddSegmentToTracks(TrackList& tracks, const StripSegment& s, int centre) {
  if (tracks.empty()) {
    tracks.emplace_back().Add(s);
    return;
  }
  int ti = -1;
  const StripSegment* r = nullptr;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const StripSegment* ref = ReferenceSegment(tracks[i], s.stripStart);
    // A track without a reference, with several segments and all of them in this strip, is passed
    // over.
    if (ref && ref->end >= s.start) { ti = static_cast<int>(i); r = ref; break; }
  }
  int ni = (ti >= 0 && ti + 1 < static_cast<int>(tracks.size())) ? ti + 1 : -1;
  if (ti >= 0) {
    LineTrack& t = tracks[ti];
    int dt = std::abs(centre - t.centre);
    // Close enough means less than half the thicker of the two. A reference 100..130 with centre
    // 115 and a segment 104..136 with centre 120 differ by 5, below 33 / 2 = 16, so the segment
    // joins, unless the next track's centre is nearer still.
    if (dt < std::max(r->end - r->start + 1, s.end - s.start + 1) / 2) {
      if (ni >= 0 && std::abs(centre - tracks[ni].centre) < dt) tracks[ni].Add(s);
      else t.Add(s);
      return;
    }
    if (ni >= 0) {
      const StripSegment& nl = tracks[ni].segs.back();
      // The room between the candidate and the next track is narrower than the segment, so a track
      // of its own would not fit there. With the reference ending at 130, the next starting at 150
      // and a segment 30 thick, 21 < 28 holds and the nearer of the two tracks takes it.
      if (nl.start - r->end + 1 < (s.end - s.start + 1) - 3 && s.end > r->start) {
        int dn = std::abs(centre - tracks[ni].centre);
        if (dn < dt) tracks[ni].Add(s);
        else t.Add(s);
        return;
      }
    }
    // The new track goes after the candidate when the middle of the reference lies before the
    // segment's end, otherwise in front of it. The position is worked out before the insertion,
    // which may move the tracks that t and r refer to.
    int at = ((r->start + r->end) / 2 < s.end) ? ti + 1 : ti;
    LineTrack nt;
    nt.Add(s);
    tracks.insert(tracks.begin() + at, std::move(nt));
    return;
  }
  tracks.emplace_back().Add(s);
}

// Must run after all runs of a strip are placed, so that they are compared with centres from
// earlier strips and not with each other. The centre spans all the track's segments in its last
// strip: 100..112 and 118..140 give (140 + 100) / 2 = 120.
void UpdateTrackCentres(TrackList& tracks) {
  for (LineTrack& t : tracks) {
    if (t.segs.empty()) continue;
    const StripSegment& last = t.segs.back();
    size_t first = t.segs.size() - 1;
    while (first > 0 && t.segs[first - 1].stripEnd == last.stripEnd) --first;
    t.centre = (last.end + t.segs[first].start) / 2;
  }
}

// Components of a window, labelled by runs; returns the widest (horizontal) or tallest
// (vertical) one's box in page coordinates.
bool LabelComponents(const Plane& page, Rect win, bool vertical, Rect* out) {
  // A component is a root when its parent is its own index. Only a root's box is kept up to date,
  // so boxes are read through find or after a root check.
  struct Comp { Rect box; int parent; };
  std::vector<Comp> comps;
  struct Run { int a, b, comp; };
  std::vector<Run> prev, cur;
  // Shortens the parent chain while walking it, so repeated lookups stay cheap.
  auto find = [&](int c) {
    while (comps[c].parent != c) c = comps[c].parent = comps[comps[c].parent].parent;
    return c;
  };
  int live = 0;
  for (int y = std::max(win.top, 0); y <= std::min(win.bottom, page.height - 1); ++y) {
    cur.clear();
    int x = std::max(win.left, 0), xe = std::min(win.right, page.width - 1);
    while (x <= xe && static_cast<int>(cur.size()) <= kMaxRowRuns) {
      if (!TestBit(page, x, y)) { ++x; continue; }
      int a = x;
      while (x <= xe && TestBit(page, x, y)) ++x;
      cur.push_back({a, x - 1, -1});
    }
    for (Run& run : cur) {
      for (const Run& p : prev) {
        // Runs touching at a corner count as connected: a run ending at 14 in the row above joins
        // one starting at 15, but not one starting at 16.
        if (p.b + 1 >= run.a && run.b >= p.a - 1) {
          int pc = find(p.comp);
          if (run.comp < 0) {
            run.comp = pc;
          } else {
            int rc = find(run.comp);
            if (rc != pc) {
              // The run bridges two components. The lower index survives and takes over the
              // other's box, since the absorbed one is skipped when the best is chosen.
              int keep = std::min(rc, pc), gone = std::max(rc, pc);
              Rect& k = comps[keep].box; const Rect& g = comps[gone].box;
              k.left = std::min(k.left, g.left); k.top = std::min(k.top, g.top);
              k.right = std::max(k.right, g.right); k.bottom = std::max(k.bottom, g.bottom);
              comps[gone].parent = keep;
              --live;
              run.comp = keep;
            }
          }
        }
      }
      if (run.comp < 0) {
        run.comp = static_cast<int>(comps.size());
        comps.push_back({Rect{run.a, y, run.b, y}, run.comp});
        ++live;
      } else {
        Rect& b = comps[find(run.comp)].box;
        b.left = std::min(b.left, run.a); b.right = std::max(b.right, run.b); b.bottom = std::max(b.bottom, y);
      }
    }
    // A later run of this row may have merged the component of an earlier one, so all are resolved
    // again before they serve as the row above.
    for (Run& run : cur) run.comp = find(run.comp);
    prev.swap(cur);
    // A window broken into too many pieces ends the labelling early; the choice below is then made
    // from the rows read so far.
    if (live > kMaxComponents) break;
  }
  int best = -1, bestSize = -1;
  for (size_t i = 0; i < comps.size(); ++i) {
    if (comps[i].parent != static_cast<int>(i)) continue;
    int size = vertical ? comps[i].box.Height() : comps[i].box.Width();
    // Among equal sizes the later component wins, except that component 0 keeps its lead.
    if (size > bestSize || (size == bestSize && best != 0)) { best = static_cast<int>(i); bestSize = size; }
  }
  if (best < 0) return false;
  *out = comps[best].box;
  return true;
}

// Window of a track in page coordinates from along/across bounds.
Rect TrackWindow(int alongA, int alongB, int acrossA, int acrossB, bool vertical) {
  // The start along is rounded down to a multiple of 8, so 203 becomes 200 and the window may
  // begin a little before the track.
  if (vertical) return Rect{acrossA, alongA & ~7, acrossB, alongB};
  return Rect{alongA & ~7, acrossA, alongB, acrossB};
}

// Finds and judges a component but erases nothing; the caller does that with the box left in comp.
// True means it is thicker across than half the track and than 60 pixels: for t = 100 the limit is
// 60, for t = 200 it is 100. The list is only tested for null and gets no entries.
bool ClearBigComponent(const Plane& page, Rect win, bool vertical, int t, std::vector<Rect>* cleared, Rect* comp) {
  if (!LabelComponents(page, win, vertical, comp)) return false;
  int across = vertical ? comp->Width() : comp->Height();
  return across > std::max(t / 2, 60) && cleared != nullptr;
}

// Looks for ink that ties several lines into one track and erases it from the page bits. Returns 1
// when something was erased, which tells the caller that the tracks no longer match the page and a
// new scan is due.
int RemoveLineSpanningComponents(const TrackList& tracks, const Plane& page, bool vertical) {
  int changed = 0;
  std::vector<Rect> dummy;
  for (const LineTrack& tr : tracks) {
    int t = tr.acrossEnd - tr.acrossStart;
    const auto& segs = tr.segs;
    bool examined = false;
    // First sign: a strip past the first segment in which the track holds two thick runs of
    // similar size, as when two lines have been caught in one track. The component responsible is
    // then sought before that strip.
    if (segs.size() > 2) {
      size_t i = 1;
      while (i + 1 < segs.size() && !examined) {
        const StripSegment& s = segs[i];
        if (s.Thickness() < 15) { ++i; continue; }
        size_t j = i + 1;
        while (j < segs.size() && segs[j].stripStart == s.stripStart && segs[j].Thickness() <= 15) ++j;
        if (j >= segs.size() || segs[j].stripStart != s.stripStart) {
          // No partner in the strip: go on with the first segment of the next strip.
          size_t k = i + 1;
          while (k < segs.size() && segs[k].stripStart == s.stripStart) ++k;
          i = k;
          continue;
        }
        const StripSegment& tt = segs[j];
        // Similar means differing by less than half the thicker run: 30 and 40 pass (10 < 20), 30
        // and 70 do not (40 against 35).
        if (std::abs(tt.Thickness() - s.Thickness()) < std::max(tt.Thickness(), s.Thickness()) / 2) {
          // The window runs from the track's start to the strip with the two runs, but is at least
          // twice the track's thickness long where the track allows. With t = 120, a track from 0
          // and a strip at 150, it ends at 240.
          int alongB = s.stripStart;
          if (alongB - tr.alongStart < 2 * t) alongB = std::min(tr.alongEnd, tr.alongStart + 2 * t);
          Rect win = TrackWindow(tr.alongStart, alongB, tr.acrossStart, tr.acrossEnd, vertical);
          Rect c;
          examined = true;
          if (ClearBigComponent(page, win, vertical, t, &dummy, &c)) {
            int cAlongStart = vertical ? c.top : c.left;
            int cAcross = vertical ? c.Width() : c.Height();
            int cAlong = vertical ? c.Height() : c.Width();
            // Extent of both runs together. The component goes if it begins in the first strip, if
            // its size across is off this extent by a fifth or more, or if it is long along. For
            // runs 100..130 and 140..170 the extent is 70, so a component 90 across differs enough
            // (20 against 14).
            int v = std::max(s.end, tt.end) - std::min(s.start, tt.start);
            bool inFirst = cAlongStart <= segs[0].stripEnd;
            bool differs = std::abs(cAcross - v) >= v / 5;
            bool longAlong = cAlong >= std::max((s.stripStart - segs[0].stripStart) / 2, 40);
            if (inFirst || differs || longAlong) {
              EraseBitRect(page, c);
              changed = 1;
            }
          }
          break;
        }
        // The pair was too unequal; the search goes on from the partner, which may match a later
        // run of the same strip.
        i = j;
      }
    }
    if (segs.size() > 1) {
      // Second sign: a segment that fills nearly the whole track and is over one and a half times
      // as thick as the one before it. With t = 51, a step from 30 to 50 qualifies, since 50 > 49
      // and 45 < 50.
      for (size_t q = 1; q < segs.size(); ++q) {
        const StripSegment& Q = segs[q];
        const StripSegment& P = segs[q - 1];
        if (!(Q.Thickness() > t - 2 && P.Thickness() > 20 && 3 * P.Thickness() / 2 < Q.Thickness())) continue;
        int stripLen = Q.stripEnd - Q.stripStart + 1;
        // A strip shorter than twice the thickness is extended backwards, though not past the
        // track's start: for t = 120 and a strip 150..349 the window begins at 349 - 240 = 109.
        int alongA = stripLen < 2 * t ? std::max(tr.alongStart, Q.stripEnd - 2 * t) : Q.stripStart;
        Rect win = TrackWindow(alongA, Q.stripEnd, tr.acrossStart, tr.acrossEnd, vertical);
        Rect c;
        if (ClearBigComponent(page, win, vertical, t, &dummy, &c)) {
          EraseBitRect(page, c);
          changed = 1;
        }
      }
    }
  }
  return changed;
}

// Appends to the tracks it is given, so the caller clears them before each scan. Profile offsets
// are turned into page coordinates here by adding the ink box's first row or column.
void ScanPass(const Plane& page, Rect ink, bool vertical, TrackList& tracks) {
  int w = vertical ? ink.Height() : ink.Width();
  int alongStart = vertical ? ink.top : ink.left;
  int alongEnd = vertical ? ink.bottom : ink.right;
  int across0 = vertical ? ink.left : ink.top;
  int d = kStripLength;
  int c = 0;
  for (;;) {
    // Fewer than 100 pixels would be left, so adding 100 always carries this strip to the end and
    // makes it the last one.
    if (w - c - d < kStripGrowth) d += kStripGrowth;
    int a = alongStart + c;
    int b = std::min(alongStart + c + d - 1, alongEnd);
    Rect strip = vertical ? Rect{ink.left, a, ink.right, b} : Rect{a, ink.top, b, ink.bottom};
    RunList runs = FindStripLines(page, strip, !vertical);
    for (const ProfileRun& r : runs) {
      StripSegment s{across0 + r.start, across0 + r.end, a, b};
      AddSegmentToTracks(tracks, s, (s.start + s.end) / 2);
    }
    UpdateTrackCentres(tracks);
    c = c + d - kStripOverlap;
    // Testing the strip's end as well as the offset avoids a strip made of overlap alone: with 420
    // pixels the next offset would be 400, still inside the block although everything has been
    // read.
    if (b >= alongEnd || c >= w) break;
  }
}

void MeasureLine(const TextLine& l, bool vertical, int* t, int* m) {
  *t = vertical ? l.right - l.left : l.bottom - l.top;
  long sum = 0;
  int n = 0;
  for (const LinePiece& p : l.pieces) {
    int pt = vertical ? p.right - p.left : p.bottom - p.top;
    if (pt > 2 * *t / 3) { sum += pt; ++n; }
  }
  *m = n ? static_cast<int>(sum / n) : *t;
}

int AcrossStart(const LinePiece& p, bool v) { return v ? p.left : p.top; }
int AcrossEnd(const LinePiece& p, bool v) { return v ? p.right : p.bottom; }
int AlongStart(const LinePiece& p, bool v) { return v ? p.top : p.left; }

// Folds a thin line into the neighbour that already encloses it, give or take 2 pixels. Blocks up
// to 400 long are left alone, having too few strips for piece counts to tell much.
void MergeThinLines(std::vector<TextLine>& lines, int maxMean, bool vertical, Rect block) {
  int along = vertical ? block.bottom - block.top : block.right - block.left;
  if (along <= 400 || lines.size() <= 1) return;
  auto thick = [&](const TextLine& l) { return vertical ? l.right - l.left : l.bottom - l.top; };
  auto start = [&](const TextLine& l) { return vertical ? l.left : l.top; };
  auto end = [&](const TextLine& l) { return vertical ? l.right : l.bottom; };
  size_t i = 0;
  while (i < lines.size()) {
    TextLine& l = lines[i];
    if (thick(l) >= 2 * maxMean / 3) { ++i; continue; }
    auto within = [&](const TextLine& p) { return start(l) >= start(p) - 2 && end(l) <= end(p) + 2; };
    int pi = -1;
    // The previous line is tried first; the next one is considered only if the previous does not
    // enclose this line.
    if (i > 0 && within(lines[i - 1])) pi = static_cast<int>(i) - 1;
    else if (i + 1 < lines.size() && within(lines[i + 1])) pi = static_cast<int>(i) + 1;
    if (pi < 0) { ++i; continue; }
    TextLine& p = lines[pi];
    int lp = static_cast<int>(l.pieces.size()), pp = static_cast<int>(p.pieces.size());
    bool ok = (lp == 1 || lp <= pp / 3) && thick(l) < 2 * thick(p) / 3;
    if (ok) {
      // Counts the neighbour's pieces that stop well short of its outline on either side. For a
      // neighbour 100..140 the margin is 10, so a piece starting at 112 or ending at 128 counts.
      // Too many of them mean the outline comes from a few pieces only, and lying within it proves
      // little.
      int w = std::max(thick(p) / 4, 10);
      int inside = 0;
      for (const LinePiece& q : p.pieces)
        if (AcrossStart(q, vertical) > start(p) + w || AcrossEnd(q, vertical) < end(p) - w) ++inside;
      ok = inside <= std::max(pp / 3, lp);
    }
    if (!ok) { ++i; continue; }
    // Each piece widens the first piece of the neighbour that starts at or after it along the
    // line. One starting beyond all of them changes nothing.
    for (const LinePiece& q : l.pieces) {
      for (LinePiece& r : p.pieces) {
        if (AlongStart(r, vertical) >= AlongStart(q, vertical)) {
          if (vertical) { r.left = std::min(r.left, q.left); r.right = std::max(r.right, q.right); }
          else { r.top = std::min(r.top, q.top); r.bottom = std::max(r.bottom, q.bottom); }
          if (vertical) { p.left = std::min(p.left, q.left); p.right = std::max(p.right, q.right); }
          else { p.top = std::min(p.top, q.top); p.bottom = std::max(p.bottom, q.bottom); }
          break;
        }
      }
    }
    // The index stays, as it now names the following line. The references l and p no longer hold
    // after this.
    lines.erase(lines.begin() + static_cast<long>(i));
  }
}

// Joins two single-piece lines when together they are about as thick as the line before them,
// which must have several pieces to be a fair measure. For a mean of 48 the tolerance is 8, so a
// joint span of 40 to 56 is accepted.
void MergeSinglePieceLines(std::vector<TextLine>& lines, bool vertical) {
  if (lines.size() < 3) return;
  size_t i = 1;
  while (i + 1 < lines.size()) {
    const TextLine& p = lines[i - 1];
    TextLine& l = lines[i];
    TextLine& n = lines[i + 1];
    if (p.pieces.size() > 1 && l.pieces.size() == 1 && n.pieces.size() == 1) {
      int t, m;
      MeasureLine(p, vertical, &t, &m);
      int span = vertical ? n.right - l.left : n.bottom - l.top;
      if (std::abs(span - m) <= std::max(m / 6, 5)) {
        if (vertical) { l.right = n.right; l.pieces[0].right = n.right; }
        else { l.bottom = n.bottom; l.pieces[0].bottom = n.bottom; }
        lines.erase(lines.begin() + static_cast<long>(i) + 1);
        ++i;
        continue;
      }
    }
    ++i;
  }
}

// The median width along of the glyphs standing in rows (columns) a..b across the block: the
// runs of inked columns (rows) of that band, specks under 4 pixels left out; 0 when none.
int MedianGlyphWidth(const Plane& page, const TextLine& line, int a, int b, bool vertical) {
  Rect band = vertical ? Rect{a, line.top, b, line.bottom} : Rect{line.left, a, line.right, b};
  Profile along = vertical ? RowInkProfile(page, band) : ColumnInkProfile(page, band);
  // Closes a run that reaches the end of the band, which would otherwise not be counted.
  along.push_back(0);
  std::vector<int> widths;
  int runStart = -1;
  for (int i = 0; i < static_cast<int>(along.size()); ++i) {
    if (along[size_t(i)] > 0 && runStart < 0) runStart = i;
    if (along[size_t(i)] == 0 && runStart >= 0) {
      if (i - runStart >= 4) widths.push_back(i - runStart);
      runStart = -1;
    }
  }
  if (widths.empty()) return 0;
  // With an even number of widths this picks the upper of the two middle ones: 10, 20, 30, 40 give
  // 30.
  std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
  return widths[widths.size() / 2];
}

// Square glyphs whose parts stand one above the other (a Hangul syllable over its final
// consonant, a kanji such as 二) leave an empty row across a short line, and the profiles then
// give two thin lines where there is one. Two neighbouring lines are taken as one when the gap
// between them is at most a tenth of their glyphs' width (and 2 pixels), each is thinner than
// those glyphs are wide, and together they are no thicker than one and a half glyph widths;
// lines of text set one above the other are each about as thick as their glyphs are wide.
void MergeSplitGlyphLines(const Plane& page, std::vector<TextLine>& lines, bool vertical) {
  auto start = [&](const TextLine& l) { return vertical ? l.left : l.top; };
  auto end = [&](const TextLine& l) { return vertical ? l.right : l.bottom; };
  size_t i = 0;
  while (i + 1 < lines.size()) {
    TextLine& a = lines[i];
    TextLine& b = lines[i + 1];
    const int gap = start(b) - end(a) - 1;
    const int joint = end(b) - start(a) + 1;
    // Measured over both lines at once, so parts standing one above the other count as one glyph
    // with its full width.
    const int w = MedianGlyphWidth(page, a, start(a), std::max(end(a), end(b)), vertical);
    // The gap is measured against the glyphs of each line's own band: over two lines of a
    // turned page the band runs the glyphs of one line into the gaps of the other.
    const int own = std::max(MedianGlyphWidth(page, a, start(a), end(a), vertical),
                             MedianGlyphWidth(page, b, start(b), end(b), vertical));
    const bool merge = w > 0 && gap <= std::max(2, std::min(w, own) / 10) && end(a) - start(a) < w &&
                       end(b) - start(b) < w && 2 * joint <= 3 * w;
    if (!merge) {
      ++i;
      continue;
    }
    // A piece of the second line widens the first piece it overlaps along the line, or is added as
    // a new piece when it overlaps none.
    for (const LinePiece& q : b.pieces) {
      LinePiece* partner = nullptr;
      for (LinePiece& r : a.pieces) {
        const int r0 = AlongStart(r, vertical), r1 = vertical ? r.bottom : r.right;
        const int q0 = AlongStart(q, vertical), q1 = vertical ? q.bottom : q.right;
        if (r0 <= q1 && q0 <= r1) { partner = &r; break; }
      }
      if (!partner) {
        a.pieces.push_back(q);
        continue;
      }
      if (vertical) { partner->left = std::min(partner->left, q.left); partner->right = std::max(partner->right, q.right); }
      else { partner->top = std::min(partner->top, q.top); partner->bottom = std::max(partner->bottom, q.bottom); }
    }
    // Added pieces were put at the end, so the order along the line has to be restored.
    std::sort(a.pieces.begin(), a.pieces.end(),
              [&](const LinePiece& x, const LinePiece& y) { return AlongStart(x, vertical) < AlongStart(y, vertical); });
    if (vertical) { a.left = std::min(a.left, b.left); a.right = std::max(a.right, b.right); }
    else { a.top = std::min(a.top, b.top); a.bottom = std::max(a.bottom, b.bottom); }
    // The index does not advance, so the joined line is tried against the next one and a glyph in
    // three parts can be gathered step by step.
    lines.erase(lines.begin() + static_cast<long>(i) + 1);
  }
}

// Whether row (column, for vertical blocks) `across` holds ink between alongA and alongB.
bool InkAcross(const Plane& page, int across, int alongA, int alongB, bool vertical) {
  if (!vertical) return CountBits(page, across, alongA, alongB) > 0;
  // Rows are clipped to the page but the column is not, so the caller must pass a column that lies
  // on it.
  for (int y = std::max(alongA, 0); y <= std::min(alongB, page.height - 1); ++y)
    if (TestBit(page, across, y)) return true;
  return false;
}

// In a short line the strokes that stand above or below the body of its glyphs (the stem over
// 東, the dot and bar of 亠 over 京) ink only a few pixels of their rows; their run is too thin
// to be a line and is dropped, and the glyphs would be cut off at the line's edge. Each piece
// therefore grows over the inked rows (columns) that touch it, by at most half its
// thickness, never into the neighbouring line nor out of the block; the line takes the union.
void GrowLinesToTouchingInk(const Plane& page, std::vector<TextLine>& lines, bool vertical, Rect block) {
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine& l = lines[i];
    // Lines are handled in order, so the lower bound already includes what the previous line has
    // grown, while the upper bound is the next line's edge before its own growth. Two neighbours
    // therefore cannot claim the same row.
    const int low = i > 0 ? (vertical ? lines[i - 1].right : lines[i - 1].bottom) + 1 : (vertical ? block.left : block.top);
    const int high = i + 1 < lines.size() ? (vertical ? lines[i + 1].left : lines[i + 1].top) - 1
                                          : (vertical ? block.right : block.bottom);
    for (LinePiece& p : l.pieces) {
      int& start = vertical ? p.left : p.top;
      int& end = vertical ? p.right : p.bottom;
      const int a = vertical ? p.top : p.left, b = vertical ? p.bottom : p.right;
      // Taken from the thickness before growth and applied to each side: a piece 100..130 may gain
      // up to 15 rows at either edge. Growth stops at the first row without ink.
      const int limit = std::max(2, (end - start) / 2);
      for (int n = 0; n < limit && start - 1 >= low && InkAcross(page, start - 1, a, b, vertical); ++n) --start;
      for (int n = 0; n < limit && end + 1 <= high && InkAcross(page, end + 1, a, b, vertical); ++n) ++end;
      if (vertical) { l.left = std::min(l.left, p.left); l.right = std::max(l.right, p.right); }
      else { l.top = std::min(l.top, p.top); l.bottom = std::max(l.bottom, p.bottom); }
    }
  }
}

}  // namespace

// Clips the block, scans it into tracks, takes a second look when they are thick, then turns
// tracks into lines and repairs them. The page bits are working data: components erased between
// scans stay erased for the caller unless the second look replaces the tracks. An empty block or
// one without enough ink gives an empty list.
std::vector<TextLine> FindBlockLines(const Plane& page, Rect block, bool vertical) {
  std::vector<TextLine> lines;
  block.left = std::max(block.left, 0);
  block.top = std::max(block.top, 0);
  block.right = std::min(block.right, page.width - 1);
  block.bottom = std::min(block.bottom, page.height - 1);
  if (block.Empty()) return lines;
  Rect ink;
  if (!InkBox(page, block, &ink)) return lines;
  int f = ink.left, g = ink.top, h = ink.right, l = ink.bottom;
  if (!vertical && l - g < 3) return lines;
  if (vertical && h - f < 3) return lines;

  // A small, roughly square ink box with more than 5 pixels of margin on some side is taken as a
  // single glyph. Ink measuring 30 by 34 passes, as 4 < 30 / 4 = 7. The line gets the whole block
  // as its box and the ink as its one piece.
  bool inset = g - block.top > 5 || block.bottom - l > 5 || f - block.left > 5 || block.right - h > 5;
  if (inset && l - g < kLoneGlyph && h - f < kLoneGlyph && std::abs((l - g) - (h - f)) < (l - g) / 4) {
    lines.push_back({block.left, block.top, block.right, block.bottom, {{f, g, h, l}}});
    return lines;
  }

  // The bits before any erasing, needed both for the second look and for putting the page back.
  std::vector<unsigned char> saved(page.bits, page.bits + static_cast<size_t>(page.stride) * page.height);
  TrackList tracks;
  for (int pass = 0; pass < kPasses; ++pass) {
    tracks.clear();
    ScanPass(page, ink, vertical, tracks);
    // The last pass never erases, so the tracks that leave this loop always describe the page as
    // it stands.
    if (pass + 1 < kPasses && RemoveLineSpanningComponents(tracks, page, vertical)) continue;
    break;
  }

  int maxMean = 0;
  if (!tracks.empty()) {
    for (const LineTrack& t : tracks) {
      long sum = 0;
      for (const StripSegment& s : t.segs) sum += s.Thickness();
      // The divisor cannot be zero, because a track receives its first segment when it is created.
      maxMean = std::max(maxMean, static_cast<int>(sum / static_cast<long>(t.segs.size())));
    }
    if (maxMean > kThickTrack) {
      Plane copy(saved.data(), page.width, page.height, page.stride);
      RunList runs;
      WholeBlockResult res = AnalyseWholeBlock(copy, ink, !vertical, &runs);
      if (res != WholeBlockResult::kNone) {
        TrackList second;
        int across0 = vertical ? f : g;
        int a = vertical ? g : f, b = vertical ? l : h;
        // The whole block counts as one strip here, so each resulting line normally has a single
        // piece over its full length.
        for (const ProfileRun& r : runs) {
          StripSegment s{across0 + r.start, across0 + r.end, a, b};
          AddSegmentToTracks(second, s, (s.start + s.end) / 2);
        }
        UpdateTrackCentres(second);
        size_t n1 = tracks.size(), n2 = second.size();
        // A tall line is accepted whenever it yields a track. Otherwise rows need at least two
        // thirds of the earlier number, so 5 tracks ask for 3, while columns need more than
        // before.
        bool keep = n2 > 0 && (res == WholeBlockResult::kTallLine || (!vertical ? n2 >= 2 * n1 / 3 : n2 > n1));
        if (keep) {
          tracks.swap(second);
          // The new tracks were read from the untouched copy, so the page must match it again: the
          // later steps measure ink on the page.
          std::copy(saved.begin(), saved.end(), page.bits);
        }
      }
    }
  }

  for (const LineTrack& t : tracks) {
    TextLine tl;
    if (vertical) tl = {t.acrossStart, block.top, t.acrossEnd, block.bottom, {}};
    else tl = {block.left, t.acrossStart, block.right, t.acrossEnd, {}};
    std::vector<StripSegment> pieces;
    // Segments of one strip become one piece that reaches from the first one's start to the last
    // one's end.
    for (const StripSegment& s : t.segs) {
      bool merged = false;
      for (StripSegment& p : pieces)
        if (p.stripEnd == s.stripEnd) { p.end = s.end; merged = true; break; }
      if (merged) continue;
      StripSegment p = s;
      // Drops the overlap from every piece but the first: strips 0..199 and 150..349 give pieces
      // 0..199 and 200..349.
      if (!pieces.empty()) p.stripStart += kStripOverlap;
      pieces.push_back(p);
    }
    for (const StripSegment& p : pieces) {
      if (vertical) tl.pieces.push_back({p.start, p.stripStart, p.end, p.stripEnd});
      else tl.pieces.push_back({p.stripStart, p.start, p.stripEnd, p.end});
    }
    lines.push_back(std::move(tl));
  }
  // Growth comes last because it is bounded by the neighbouring lines, which the merges before it
  // can still remove or widen.
  MergeThinLines(lines, maxMean, vertical, block);
  MergeSinglePieceLines(lines, vertical);
  MergeSplitGlyphLines(page, lines, vertical);
  GrowLinesToTouchingInk(page, lines, vertical, block);
  return lines;
}

// Copies the lines into a linked list that the caller owns. Returns null when memory runs out,
// after freeing what was built. A block without lines still gets its entry, with an empty list.
BLOCKLine* BuildBlockLines(const std::vector<TextLine>& lines, const _recblock& block, int index) {
  BLOCKLine* bl = new (std::nothrow) BLOCKLine{};
  if (!bl) return nullptr;
  bl->blockIndex = static_cast<std::int16_t>(index);
  bl->direction = static_cast<std::int16_t>(block.direction);
  bl->left = block.left; bl->top = block.top; bl->right = block.right; bl->bottom = block.bottom;
  ROWLINE** tail = &bl->lines;
  for (const TextLine& l : lines) {
    ROWLINE* r = new (std::nothrow) ROWLINE{};
    if (!r) { FreeBlockLines(bl); return nullptr; }
    r->left = l.left; r->top = l.top; r->right = l.right; r->bottom = l.bottom;
    // Pieces beyond the fixed array are left out; the line's own box still covers them.
    int n = std::min(static_cast<int>(l.pieces.size()), ROWSPLIT_MAX_PIECES);
    for (int i = 0; i < n; ++i) {
      r->pieces[i][0] = l.pieces[i].left; r->pieces[i][1] = l.pieces[i].top;
      r->pieces[i][2] = l.pieces[i].right; r->pieces[i][3] = l.pieces[i].bottom;
    }
    r->nPieces = n;
    *tail = r;
    // A row is linked only once it is filled, and its next is null from the start, so the list can
    // be freed at any point.
    tail = &r->next;
  }
  return bl;
}

// Returns one entry per block handled, in input order; the list is released with FreeBlockLines.
// Blocks share the page, so what one erases is gone for the blocks after it.
BLOCKLine* SegmentBlocks(const Plane& page, _recblock* blocks) {
  BLOCKLine* head = nullptr;
  BLOCKLine** tail = &head;
  int k = 0;
  for (_recblock* b = blocks; b; b = b->next, ++k) {
    // The counter advances for skipped blocks too, so blockIndex remains the position in the input
    // list. A block whose entry cannot be allocated is left out in the same way.
    if (b->bottom - b->top < 3) continue;
    bool vertical = (b->direction & 1) != 0;
    std::vector<TextLine> lines = FindBlockLines(page, Rect{b->left, b->top, b->right, b->bottom}, vertical);
    BLOCKLine* bl = BuildBlockLines(lines, *b, k);
    if (!bl) continue;
    *tail = bl;
    tail = &bl->next;
  }
  return head;
}

// The next pointer is read before the node is deleted; a null list is accepted.
void FreeRowLines(ROWLINE* list) {
  while (list) {
    ROWLINE* n = list->next;
    delete list;
    list = n;
  }
}

// Frees the rows of each block before the block itself, which holds the only pointer to them.
void FreeBlockLines(BLOCKLine* list) {
  while (list) {
    BLOCKLine* n = list->next;
    FreeRowLines(list->lines);
    delete list;
    list = n;
  }
}

}  // namespace rowsplit
