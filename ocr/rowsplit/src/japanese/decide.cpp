// decide.cpp - the Japanese cutter's cut and merge rules: the runs of one line, walked left to
// right, become boxes of whole runs, boxes cut off wide runs, or merged groups of runs.
#include <algorithm>
#include <cstdlib>

#include "cutter.h"

namespace rowsplit::japanese {

namespace {

// Rule 47 in Visit() merges a flat pair about one pitch wide when it reads as this class, even if
// its score misses kAccept.
constexpr int kOne = 75;     // 一
// In vertical lines rules 9 and 35 refuse to merge three runs that read as this class.
constexpr int kThree = 1049;  // 三

// Holds the walk over one line. Prepare() derives the yardsticks once, then DecideCuts() calls
// Visit() for run i; the first rule that fits emits a box and records a move, and DecideCuts()
// carries the move out by stepping on or by shortening a run in the shared CutterState. Scores are
// distances, so lower is better, and kAccept is the usual limit for taking a box.
struct Walk {
  CutterState& s;
  int n = 0;
  int i = 0;
  // Line yardsticks.
  int F = 0, Hm = 0, V = 0, Vh = 0, V23 = 0, R = 0, R23 = 0, R4 = 0, R34 = 0, sp = 2, M = 0, X = 0, X2 = 0, X3 = 0,
      X23 = 0, X34 = 0, X4 = 0, XP = 0, t = 0;
  bool vert = false, hor = true;
  // Probe slots of the visit: D0, D01, D012, D0123, D01234, D012345, Da, Db, Dm.
  int slot[9];
  // Classes read by G(0), G(1) and G(2). An entry is -1 until that probe has run in the current
  // visit, so a rule must call G(k) before it looks at cls[k].
  int cls[3];
  bool probed = false;
  enum Move { kNone, kNext, kAgain, kOnTo };
  Move move = kNone;
  int moveArg = 0, moveCol = 0;

  explicit Walk(CutterState& state) : s(state) {}

  // The accessors read the live state, so a run shortened by an earlier cut is seen in its new
  // shape. Visit() looks ahead as far as run i + 5 without checking n, so the arrays must stay
  // readable up to index n + 4.
  int st(int k) const { return s.start[k]; }
  int en(int k) const { return s.end[k]; }
  int wd(int k) const { return s.width_[k]; }
  int gp(int k) const { return s.gap[k]; }
  int ht(int k) const { return s.height_[k]; }
  int tp(int k) const { return s.top[k]; }
  int bt(int k) const { return s.bottom[k]; }
  int Tk(int k) const {
    int v = tp(i);
    for (int j = 1; j <= k; ++j) v = std::min(v, tp(i + j));
    return v;
  }
  int Bk(int k) const {
    int v = bt(i);
    for (int j = 1; j <= k; ++j) v = std::max(v, bt(i + j));
    return v;
  }
  // Extent of runs i..i+k. gap[j] is the space before run j, so the gap before run i is left out:
  // widths 10 and 12 with a gap of 3 between them give 25.
  int Ek(int k) const {
    int v = wd(i);
    for (int j = 1; j <= k; ++j) v += gp(i + j) + wd(i + j);
    return v;
  }

  // Uncached probe. It overwrites s.lastClass, so a class that is needed later has to be copied
  // before the next call.
  int D(int c0, int c1, int r0, int r1) {
    probed = true;
    return ProbeBox(s, c0, c1, r0, r1);
  }
  // The group probe of runs i..i+k, made once per visit.
  int G(int k) {
    // kNoScore marks an unfilled slot. A probe that really returns that value is stored one lower,
    // so it counts as filled and is not repeated.
    if (slot[k] == kNoScore) {
      int r0 = k == 0 ? tp(i) : Tk(k), r1 = k == 0 ? bt(i) : Bk(k);
      slot[k] = D(st(i), en(i + k), r0, r1);
      if (slot[k] == kNoScore) slot[k] = kNoScore - 1;
      if (k < 3) cls[k] = s.lastClass;
    }
    return slot[k];
  }
  // Slots for trial cuts, named so the rules can compare them. One that was not probed in this
  // visit still holds kNoScore and takes part in the comparisons with that value.
  int& Da() { return slot[6]; }
  int& Db() { return slot[7]; }
  int& Dm() { return slot[8]; }

  // Box makers with the move that follows.
  bool Runs(int j, int code) {
    // The box takes the rows of the whole group, from the highest top to the lowest bottom, and
    // the walk resumes at run j + 1.
    int k = j - i;
    EmitRuns(s, i, j, code, k == 0 ? tp(i) : Tk(k), k == 0 ? bt(i) : Bk(k));
    move = kNext;
    moveArg = j;
    return true;
  }
  bool RunsRows(int j, int code, int r0, int r1) {
    EmitRuns(s, i, j, code, r0, r1);
    move = kNext;
    moveArg = j;
    return true;
  }
  // Cuts a box off the left of run i and visits the same run again, its start moved to c1 + 1. One
  // wide run can so yield several boxes, one per visit.
  bool CutAgain(int c0, int c1, int code, int r0, int r1) {
    EmitRange(s, c0, c1, code, r0, r1);
    move = kAgain;
    moveCol = c1;
    return true;
  }
  // For a box that ends inside run i + k: the runs before it are used up, and the walk goes on
  // with what is left of run i + k from c1 + 1.
  bool CutOnTo(int c1, int k, int code, int r0, int r1) {
    EmitRange(s, st(i), c1, code, r0, r1);
    move = kOnTo;
    moveArg = k;
    moveCol = c1;
    return true;
  }

  void Prepare() {
    t = s.fixedTextHeight > 0 ? s.fixedTextHeight : s.textBottom - s.textTop + 1;
    int g = 0;
    // Counts gaps of one or two columns. F marks a tightly set line: with 10 runs, 6 such gaps are
    // enough (10 * 65 / 100 = 6), and 7 are enough at any length.
    for (int k = 1; k < n; ++k)
      if (gp(k) == 1 || gp(k) == 2) ++g;
    F = (g >= n * 65 / 100 || g >= 7) ? 1 : 0;
    Hm = 0;
    for (int k = 0; k < n; ++k) Hm = std::max(Hm, ht(k));
    int c = 0, Q = 0;
    for (int k = 0; k < n; ++k)
      if (ht(k) >= (Hm + 1) / 2 && ht(k) <= Hm) {
        ++c;
        Q += ht(k);
      }
    // Mean height, rounded up, of the runs at least half as tall as the tallest, with the tallest
    // counted once more. Heights 40, 36 and 10 give Hm = 40, c = 2, Q = 76 and V = 118 / 3 = 39;
    // the low run is left out so that marks don't pull the mean down.
    V = (Q + Hm + c) / (c + 1);
    Vh = (V + 1) / 2;
    V23 = (2 * V + 2) / 3;
    R = 11 * V / 12;
    R23 = (2 * R + 2) / 3;
    R4 = (R + 3) / 4;
    R34 = (3 * R + 3) / 4;
    sp = R < 35 ? 2 : R < 40 ? 3 : R < 50 ? 4 : R < 60 ? 5 : 6;
    M = 4 * Hm / 5;
    // ProbeBox() passes refSize on to the classifier, so it has to be set before the first visit.
    s.refSize = R;
    X = EstimatePitch(s, n, t, M);
    // In a tightly set line a pitch of 1.4 text heights or more is replaced by the text height:
    // with t = 40, an estimate of 58 reaches the limit of 56 and becomes 40.
    if (F == 1 && X >= 14 * t / 10) X = t;
    X2 = (X + 1) / 2;
    X3 = (X + 2) / 3;
    X23 = (2 * X + 2) / 3;
    X34 = 3 * X / 4;
    X4 = (X + 2) / 4;
    // Pitch plus about an eighth, the usual upper limit for one character's extent: X = 40 gives
    // 40 + 46 / 8 = 45.
    XP = X + (X + 6) / 8;
    s.pitch = X;
    vert = s.direction == 'V';
    hor = !vert;
  }

  bool Visit();
  bool Rule46();
  bool Rule59();
};

// Tries the rules in order, and the first that fits ends the visit, so a later rule may count on
// the earlier ones having failed. Moving a rule changes which cases reach those after it. Geometry
// is mostly tested before a score, which keeps classifier calls few.
bool Walk::Visit() {
  const int T1 = Tk(1), B1 = Bk(1), T2 = Tk(2), B2 = Bk(2);
  const int E1 = Ek(1), E2 = Ek(2), E3 = Ek(3), E4 = Ek(4), E5 = Ek(5);
  const int h_img = s.height;

  if (wd(i) < 20 && n == 1) return Runs(i, 901);  // 1
  if (X + 4 < wd(i) + gp(i + 1) && X - 3 <= wd(i) && wd(i) <= X + 4) return Runs(i, 999);  // 2

  // 3
  if (i + 1 < n && E1 <= XP && 4 * X / 5 < E1 + gp(i + 2) && (X + 3 < E2 || ht(i + 2) <= X / 6) && B1 - T1 > 10 &&
      B1 - T1 > Vh && !(gp(i + 1) > std::max(X / 6, 6) || E1 < X - X / 10)) {
    // Fills the pair's slot before the single run is considered; the later calls to G(1) in this
    // visit reuse it.
    G(1);
    if (X - 3 < wd(i) && wd(i) < X + 3 && G(0) < 65) return Runs(i, 794);
    if (G(1) < kAccept) return Runs(i + 1, 794);
    if (4 * X / 5 <= wd(i)) return Runs(i, 795);
  }
  // 4
  if (gp(i + 1) + wd(i) < X - 10 && X + 10 < E1 && wd(i + 1) < X3 && i + 1 < n && V23 <= B1 - T1 + 1) {
    // Looks for the cut within three columns of one pitch: a start of 100 and X = 40 search
    // columns 137 to 143.
    int v = FindValley(s, st(i) + X - 3, st(i) + X + 3);
    // The valley must lie beyond the start of run i + 1, or there would be nothing of that run to
    // put in the box. The box ends at v - 1, so the rest begins at v.
    if (st(i + 1) < v && D(st(i), v - 1, T1, B1) < kAccept) return CutOnTo(v - 1, 1, 782, T1, B1);
  }
  // 5
  if (E1 < X && X + 10 < E2 && i + 2 < n && V23 <= B2 - T2 + 1 && gp(i + 2) < X2) {
    int v = FindValley(s, st(i) + X - 3, st(i) + X + 3);
    if (st(i + 2) < v) {
      Da() = D(st(i), v - 1, T2, B2);
      int d01 = G(1), d0 = G(0);
      // The cut wins by beating both the single run and the pair, or outright with a score under
      // 50.
      if ((Da() < kAccept && Da() < d0 && Da() < d01) || Da() < 50) return CutOnTo(v - 1, 2, 781, T2, B2);
      if (d01 < kAccept && d01 < d0) return Runs(i + 1, 785);
    }
  }
  // Rules 6 to 9 try the longest group first, so that a character made of many pieces isn't closed
  // early by a shorter group that also reads well.
  if (E5 < X + 5 && E4 < X - 2 && G(5) < kAccept) return Runs(i + 5, 785);  // 6
  if (E4 < X + 5 && E3 < X - 2 && G(4) < kAccept) return Runs(i + 4, 785);  // 7
  if (E3 < X + 5 && E2 < X - 3 && G(3) < kAccept) return Runs(i + 3, 783);  // 8
  if (E2 < XP + 5 && G(2) < kAccept && !(vert && cls[2] == kThree)) return Runs(i + 2, 780);  // 9

  // 10: very wide runs of touching characters.
  if (wd(i) >= 3 * X - 4 && wd(i) >= 2 * M && wd(i) >= 31 && ht(i) >= Hm / 2 && wd(i) >= 24 * ht(i) / 10) {
    int list[12];
    // FindMinima() fills list[0] even when it finds no real valley, so m is usable without looking
    // at the count.
    int m = (FindMinima(s, st(i), en(i), list), list[0]);
    Dm() = D(st(i), m, tp(i), bt(i));
    int c = st(i) + X;
    int v = FindValley(s, c - 4, c + 4);
    if (v == c) {
      Da() = D(st(i), v, tp(i), bt(i));
    } else {
      Da() = D(st(i), c - 1, tp(i), bt(i));
      Db() = D(st(i), v, tp(i), bt(i));
      // The valley is preferred to the plain pitch cut unless the latter scores more than 5
      // better: 60 against 70 moves the cut to c - 1, 66 against 70 does not.
      if (Da() < Db() - 5) v = c - 1;
    }
    if (Dm() < kAccept && Dm() < Da() && Dm() < Db()) return CutAgain(st(i), m, 731, tp(i), bt(i));
    return CutAgain(st(i), v, 904, tp(i), bt(i));
  }

  // 11: a run about two pitches wide.
  {
    bool W = (wd(i) >= 18 * X / 10 && ht(i) > 19 && wd(i) >= 175 * ht(i) / 100) ||
             (wd(i) >= 18 * ht(i) / 10 && ht(i) > 19 && wd(i) >= 17 * Hm / 10 && (gp(i) < 3 || gp(i + 1) < 3));
    // The width must be within a third of a pitch of two pitches: for X = 40, from 66 to 94
    // columns.
    if (W && std::abs(wd(i) - 2 * X) <= X3) {
      int d0 = G(0);
      int h = X;
      // Halves the run instead of using the pitch when the width itself is the better guide: X =
      // 40 and a width of 78 give h = 39.
      if (wd(i) < 2 * (X + 4) && (18 * X / 10 < wd(i) || wd(i) < 14 * X / 10)) h = (wd(i) + 1) / 2;
      int c = st(i) + h, r = F == 1 ? 6 : 5;
      int v = FindValley(s, c - r, c + r);
      Da() = D(st(i), v, tp(i), bt(i));
      // The run stays whole only if it reads at least twice as well as its left part: 30 against
      // 70 passes, 40 against 70 does not.
      if (d0 < kAccept && d0 <= Da() / 2) return Runs(i, 730);
      if (Da() < kAccept && v < en(i)) return CutAgain(st(i), v, 703, tp(i), bt(i));
      int list[12];
      FindMinima(s, st(i), en(i), list);
      int m = list[0];
      Dm() = D(st(i), m, tp(i), bt(i));
      if (Dm() < kAccept && Dm() < d0) return CutAgain(st(i), m, 741, tp(i), bt(i));
      int w = FindValley(s, v - 5, v + 5);
      if (CountColumnRuns(s, w) < 4) {
        Db() = D(st(i), w, tp(i), bt(i));
        int cut = (Db() > Da() && Dm() > Da()) ? v : (Dm() < Da() && Dm() < Db()) ? m : w;
        // When no trial cut reads even under 100 and the run isn't too wide, the accepted whole
        // run is kept.
        if (d0 < kAccept && Dm() > 100 && Da() > 100 && Db() > 100 && wd(i) < std::max(3 * X / 2, 50)) return Runs(i, 730);
        if (cut < en(i)) return CutAgain(st(i), cut, 733, tp(i), bt(i));
      }
    }
  }
  // 12: a long flat stroke.
  if (18 * X / 10 < wd(i) && ht(i) < M / 5) {
    // Splits the stroke in the middle without a probe. Both boxes contain column c, and the move
    // to the next run uses up the whole stroke.
    int c = st(i) + (wd(i) + 1) / 2;
    EmitRange(s, st(i), c, 430, tp(i), bt(i));
    EmitRange(s, c, en(i), 431, tp(i), bt(i));
    move = kNext;
    moveArg = i;
    return true;
  }
  // The box keeps the rows of run i alone, unlike Runs(), which would take in those of run i + 1
  // as well.
  if (i + 1 < n && bt(i) < tp(i + 2) && bt(i + 1) < tp(i + 2) && E1 < XP) return RunsRows(i + 1, 140, tp(i), bt(i));  // 13
  // 14
  if (bt(i + 1) + 4 < tp(i) && bt(i + 1) != 0) return Runs(i, 136);
  // The test against 0 keeps an entry with no bottom row, such as an empty one after the last run,
  // from passing as a run that lies above run i.
  if (bt(i + 1) - 4 < tp(i) && bt(i + 1) != 0 && wd(i) < gp(i + 1) && 3 < ht(i + 1) && ht(i + 1) <= Vh &&
      (i + 2 >= n || ht(i + 2) >= Vh))
    return Runs(i, 136);
  // 15
  if (bt(i) < tp(i + 1) && (ht(i) > Vh || ht(i + 1) > Vh) && wd(i) / 2 < ht(i) && ht(i + 1) + wd(i + 1) > 10 &&
      (wd(i + 1) <= Vh || ht(i + 1) <= Vh))
    return Runs(i, 137);
  if (bt(i + 1) < tp(i) && ht(i) < V23 && ht(i + 1) < V23) return Runs(i, 138);  // 16
  if (wd(i) < gp(i + 1) / 2 + 1 && ht(i) < gp(i + 1) && ht(i) < ht(i + 1) / 3 && ht(i + 1) <= Vh &&
      2 * ht(i + 1) / 3 + tp(i + 1) < tp(i))
    return Runs(i, 393);  // 17
  if (bt(i) < tp(i + 1) && bt(i) < 2 * h_img / 3 && ht(i + 1) > 3 && wd(i + 1) > 3) return Runs(i, 140);  // 18
  if (vert && wd(i) < gp(i + 1) && ht(i) < ht(i + 1) / 2 && gp(i + 1) > 10) return Runs(i, 135);  // 19
  if (bt(i) < tp(i + 2) && bt(i) < h_img / 2 && bt(i + 1) < tp(i + 2) && E1 < XP) return Runs(i + 1, 140);  // 20
  // 21
  if (i + 2 < n && E2 < XP + 5 && ht(i) < R23 && ht(i + 1) < R23 && ht(i + 2) < R23 && wd(i) < X4 && wd(i + 1) < X4 &&
      wd(i + 2) < X4 && R4 < tp(i) && R4 < tp(i + 2))
    return Runs(i + 2, 83);
  // 22
  {
    int lim = std::max(Vh, 15);
    // Three small pieces in a low, wide band. With B2 - T2 = 6 the extent must exceed 21, and the
    // pieces must fill more than about a third of it.
    if (i + 2 < n && B2 - T2 < 10 && 3 * (B2 - T2) + 3 < E2 && E2 / 3 < wd(i) + wd(i + 1) + wd(i + 2) && wd(i) < lim &&
        wd(i + 1) < lim && wd(i + 2) < lim)
      return Runs(i + 2, 83);
  }
  // 23, 24, 25
  if (vert) {
    // Thin upright strokes at nearly even spacing: gaps of 6 and 9 differ by 3, less than the
    // smaller gap, and pass; 4 and 9 differ by 5 and fail. The five-run group is tried before four
    // and three.
    bool runs = ht(i) >= V23 && wd(i) < X3 && wd(i + 1) < X3 && ht(i + 2) >= V23 && ht(i + 1) < ht(i + 2) &&
                std::abs(gp(i + 2) - gp(i + 1)) < std::min(gp(i + 1), gp(i + 2));
    if (runs && i + 4 < n && E4 < X + 5) return Runs(i + 4, 850);
    if (runs && i + 3 < n && E3 < X + 5) return Runs(i + 3, 1075);
    if (runs && i + 2 < n && ht(i + 1) < ht(i) && ht(i) / 2 + tp(i) < bt(i + 1) && E2 < X + 5) return Runs(i + 2, 150);
  }
  if (i + 1 < n && E1 < XP && bt(i) < V23 && bt(i + 1) < V23) return Runs(i + 1, 89);  // 26
  // 27
  if (vert && i + 1 < n && ht(i) <= R34 && wd(i) > X3 && ht(i + 1) < R23 && wd(i + 1) < X3 && XP + 5 < E2 &&
      ht(i + 1) < ht(i) && std::abs((bt(i) + tp(i)) / 2 - (tp(i + 1) + bt(i + 1)) / 2) < wd(i + 1) / 2 &&
      2 * ht(i + 1) < ht(i)) {
    // The larger run stands alone only if it reads as kana with a score under 65; otherwise the
    // small neighbour joins it when the extent allows.
    if (G(0) < 65 && IsKanaClass(cls[0])) return Runs(i, 150);
    if (E1 < XP + 5) return Runs(i + 1, 150);
  }
  // 28
  if (vert && i + 1 < n && ht(i) <= V23 && wd(i) < X23 && ht(i + 1) < R34 && wd(i) < wd(i + 1) && gp(i + 1) < X2 &&
      ht(i + 1) < wd(i + 1) && E1 < XP + 5)
    return Runs(i + 1, 150);
  // 29
  if (hor && E2 < X + 4 && B2 - T2 - 5 <= ht(i + 1) && ht(i) < V23 && gp(i + 1) < std::max(X / 6, 6) && ht(i) < ht(i + 1) &&
      ht(i + 2) < ht(i + 1) && tp(i + 1) < tp(i) && tp(i + 1) < tp(i + 2) && bt(i) + 2 < bt(i + 1) &&
      bt(i + 2) + 2 < bt(i + 1) && gp(i + 2) < gp(i + 1))
    return Runs(i + 2, 604);
  // 30
  if (vert && i + 1 < n && ht(i) > Vh - 2 && E1 < X + 3 && wd(i) < X3 && ht(i + 1) >= V23 && wd(i + 1) < X3 &&
      wd(i) < gp(i + 1) && wd(i + 1) < gp(i + 1) && ht(i) < ht(i + 1) && std::abs(wd(i + 1) - wd(i)) < 5)
    return Runs(i + 1, 150);
  // 31
  if (vert && i + 1 < n && E1 < XP + 3 && ht(i) > Vh && wd(i) < X3 - 3 && 2 * wd(i) < wd(i + 1) && ht(i + 1) > V23 + 2 &&
      wd(i + 1) > Vh && gp(i + 1) > wd(i) - 2 && gp(i + 1) < std::max(X / 2, 3 * wd(i)) && (i < 1 || gp(i) / 2 < gp(i + 2)))
    return Runs(i + 1, 151);
  if (vert && i + 4 < n && E4 < XP + 5 && G(4) < kAccept) return Runs(i + 4, 174);  // 32
  if (vert && i + 3 < n && X - 3 < E3 && E3 < X + 3 && gp(i + 1) < gp(i + 4)) return Runs(i + 3, 144);  // 33
  if (i + 2 < n && E2 < X + 6 && B2 - T2 <= R23) return Runs(i + 2, 145);  // 34
  // 35
  if (vert && i + 2 < n && E2 < XP + 2 && ht(i) > V23 && ht(i + 1) > V23 && ht(i + 2) > V23 &&
      std::abs(wd(i) - wd(i + 1)) < 5 && std::abs(wd(i + 2) - wd(i + 1)) < 5 && X - 4 < E2) {
    // Called for its class alone; the score isn't tested, because the shapes of the three runs
    // already decide the merge.
    G(2);
    if (cls[2] != kThree) return Runs(i + 2, 148);
  }
  if (vert && i + 2 < n && E2 < XP + 2 && gp(i + 1) < R23 && gp(i + 2) < R23 && X - 4 < E2 && G(2) < kAccept)
    return Runs(i + 2, 148);  // 36
  // 37
  if (vert && i + 1 < n && ht(i) >= V23 && wd(i) < X3 && ht(i + 1) >= V23 && wd(i + 1) < X3 && wd(i) < gp(i + 1) &&
      wd(i + 1) < gp(i + 1) && E1 < XP + 4 && ht(i) < ht(i + 1))
    return Runs(i + 1, 150);
  // 38
  if (hor && i + 1 < n && gp(i) + gp(i + 1) + wd(i) < X / 2 && E1 < XP && XP < E2 && G(1) < 100) return Runs(i + 1, 795);
  // 39
  if (i + 1 < n && ht(i) < ht(i + 1) / 2 && std::abs(bt(i) - bt(i + 1)) < sp && wd(i + 1) < X23 && gp(i) < gp(i + 1))
    return Runs(i, 206);
  if (wd(i + 1) <= gp(i + 1) && wd(i) / 2 < wd(i + 1) && ht(i + 1) < ht(i) / 2) return Runs(i, 222);  // 40

  // The pair test.
  bool P = i + 1 < n && wd(i) < X && (E1 < XP + 5 || E1 < 11 * (B1 - T1 + 1) / 10);
  // P says that the two runs could share one box, judged by the pitch or by an extent under 1.1
  // times their joint height.
  if (P) {
    // 41
    if (E1 < 2 * X / 3 && i + 2 < n && st(i + 2) + 5 < st(i) + X && XP + 3 < E2 && gp(i + 2) < X2) {
      int d0 = G(0);
      int c = st(i) + X;
      Da() = D(st(i), c, T2, B2);
      // The cut falls at exactly one pitch, with no valley search. The outer test puts run i + 2
      // more than five columns before that point, so the box does reach into it.
      if (Da() < kAccept && Da() < d0) return CutOnTo(c, 2, 727, T2, B2);
    }
    if (hor && bt(i) < ht(i + 1) / 2 + tp(i + 1) && tp(i) < ht(i + 1) / 6 + tp(i + 1) && gp(i + 1) > 2) return Runs(i, 227);  // 42
    // 43
    if (hor && E1 < XP + 7 && std::abs(ht(i + 1) - ht(i)) < R / 4) {
      int hm = std::max(ht(i), ht(i + 1));
      if (E1 < 11 * hm / 10 && wd(i) <= 2 * X / 3 && gp(i + 1) < wd(i)) {
        int d01 = G(1), d0 = G(0);
        if (d01 < kAccept && d01 <= d0) return Runs(i + 1, 751);
      }
    }
  }
  if (vert && E1 < XP + 2 && gp(i + 1) <= std::max(X / 5, 6) && XP < E2 && G(0) > kAccept) return Runs(i + 1, 243);  // 44
  // 45
  if (E1 < XP + 3 && 2 * ht(i + 1) / 3 <= ht(i) && gp(i + 1) < 3 && gp(i + 2) > 2 && 2 * E1 / 3 < B1 - T1 &&
      ht(i) / 3 < ht(i + 1) && wd(i) + gp(i + 1) < X) {
    int d0 = G(0), d01 = G(1);
    // The first run must read well and beat the pair by more than 20: 60 against 75 is not enough
    // and the pair is merged. A fragment whose pair reads as a ka class stays merged whatever the
    // margin.
    if (d0 < kAccept && d0 < d01 - 20 && !(IsKaFragmentClass(cls[0]) && IsKaClass(cls[1]))) return Runs(i, 744);
    return Runs(i + 1, 745);
  }

  // How many characters the pair i, i + 1 holds.
  {
    int s2 = E1 + gp(i + 2), Xq = 3 * XP / 2, k = 0;
    // Extent in pitches, rounded up only from two thirds on: X = 40 and E1 = 85 give (13 + 85) /
    // 40 = 2, while E1 = 66 gives 1. The max() prevents a division by zero.
    int kk = (X / 3 + E1) / std::max(X, 1);
    if (Xq <= s2 && 7 * ht(i + 1) / 4 < E1 && 2 * Hm / 3 <= ht(i) && (wd(i) < X23 || wd(i + 1) < X23) &&
        2 * Hm / 3 <= ht(i + 1) && (F == 1 || gp(i + 1) <= std::max(X / 10, 2)))
      k = kk;
    if (3 * X / 2 <= s2 && 7 * ht(i + 1) / 4 < s2 && E1 <= 22 * (B1 - T1 + 1) / 10 && 2 * Hm / 3 <= ht(i) &&
        2 * Hm / 3 <= ht(i + 1) && (F == 1 || gp(i + 1) < 3) && 3 * wd(i) - 2 <= wd(i + 1))
      k = kk;
    if (Xq <= E1 && 7 * ht(i + 1) / 4 < E1 && 2 * Hm / 3 <= ht(i) && 2 * Hm / 3 <= ht(i + 1) &&
        (F == 1 || gp(i + 1) < 3) && 2 * wd(i + 1) <= wd(i))
      k = kk;
    // Drops the count when the two runs are clearly apart or when run i + 1 fits into one box with
    // run i + 2, since a cut across the pair would then be wrong.
    if (gp(i + 1) > X / 5 || (i + 2 < n && wd(i + 1) + gp(i + 2) + wd(i + 2) < XP + 7)) k = 0;
    if (k >= 2 && std::abs(E1 - k * X) <= X3) return Rule59();
  }
  // Takes runs of about 1.2 to 2 pitches that are also wider than tall; for X = 40 this starts at
  // 48 columns.
  if (wd(i) >= 6 * X / 5 - X / 50 && wd(i) >= 12 * ht(i) / 10 && wd(i) >= 20 && wd(i) < 2 * X && ht(i) > R23) return Rule46();

  // 47
  {
    int g = std::max(X / 10, 3);
    if ((E1 < XP + g || E1 < B1 - T1 + 5) && gp(i + 1) < 6) {
      if (4 * X / 3 < wd(i) + gp(i + 1)) return Runs(i, 715);
      int d0 = G(0), d01 = G(1);
      // A pair score under 50 is enough by itself. Above that the pair may be up to 9 worse than
      // the single run, or the first run must be small, or the pair must form a flat stroke near
      // one pitch wide.
      if (d01 < 50 || (d01 < kAccept && d01 < d0 + 10) || (d01 < kAccept && wd(i) < X2 && ht(i) < X2) ||
          (B1 - T1 + 1 <= M / 4 && E1 > 3 * (B1 - T1) && E1 > X - 4 && (d01 < kAccept || cls[1] == kOne)))
        return Runs(i + 1, 716);
    }
  }
  // 48
  if (wd(i) <= X / 3 && i + 2 < n) {
    int c = st(i) + X;
    if (c < en(i + 2) && st(i + 2) < wd(i) + E1 && E1 <= 4 * X / 5) {
      int v = FindValley(s, c - 4, c + 4);
      Da() = D(st(i), v, T1, B1);
      if (Da() < kAccept && st(i + 2) <= v) return CutOnTo(v, 2, 717, T1, B1);
    }
  }
  // 49
  if (((wd(i) <= 4 * X / 5 && wd(i) > X3) || (vert && wd(i) < X2) || (ht(i) > R34 && wd(i) > 4)) && i + 1 < n &&
      st(i) + X < en(i + 1) && (gp(i + 1) < wd(i) || (vert && gp(i + 1) < 2 * wd(i))) && gp(i + 1) + wd(i) <= X) {
    int d0 = G(0);
    int v = FindValley(s, st(i) + X - 4, st(i) + X + 4);
    Da() = D(st(i), v, T1, B1);
    // A pair too wide for one character isn't probed; 200 stands in as a poor score so that the
    // comparisons below still work.
    int d01 = (E1 < X + X / 4 || E1 < B1 - T1 + 10) ? G(1) : 200;
    // Ties go to the whole run, so a cut or a merge has to be strictly better.
    if (d0 <= d01 && d0 < kAccept && d0 <= Da()) return Runs(i, 718);
    if (d01 < Da() && d01 < kAccept) return Runs(i + 1, 719);
    if (Da() < kAccept && Da() < d0 && Da() < d01 && st(i + 1) <= v) return CutOnTo(v, 1, 723, T1, B1);
  }
  // 50
  if (wd(i) >= 2 * X) {
    int h = X;
    if (wd(i) < 2 * (X + 4) && (18 * X / 10 < wd(i) || wd(i) < 14 * X / 10)) h = (wd(i) + 1) / 2;
    int c = st(i) + h;
    int v = FindValley(s, c - 5, c + 5);
    Da() = D(st(i), v, tp(i), bt(i));
    if (Da() < kAccept && v < en(i)) return CutAgain(st(i), v, 723, tp(i), bt(i));
    if (G(0) < kAccept) return Runs(i, 724);
    int list[12];
    FindMinima(s, st(i), en(i), list);
    int m = list[0];
    Dm() = D(st(i), m, tp(i), bt(i));
    if (Dm() < kAccept && Dm() < G(0)) return CutAgain(st(i), m, 725, tp(i), bt(i));
    // The search reach grows with the run but stays between 5 and 8 columns: a width of 130 gives
    // 6.
    int r = std::clamp(wd(i) / 20, 5, 8);
    int w = FindValley(s, c - r, c + r);
    if (CountColumnRuns(s, w) < 4 && w < en(i)) return CutAgain(st(i), w, 132, tp(i), bt(i));
  }
  // 51
  if (wd(i) >= 12 * X / 10) {
    if (G(0) < kAccept) return Runs(i, 762);
    int list[12];
    int count = FindMinima(s, st(i), en(i), list);
    // Rule 51 ends the box one column before the deepest minimum, then tries the second one at its
    // own column. Dm() is reused, so the first score is gone after that.
    int m1 = list[0] - 1;
    Dm() = D(st(i), m1, tp(i), bt(i));
    if (Dm() < kAccept && Dm() < G(0)) return CutAgain(st(i), m1, 763, tp(i), bt(i));
    if (count >= 2) {
      int m2 = list[1];
      Dm() = D(st(i), m2, tp(i), bt(i));
      if (Dm() < kAccept && Dm() < G(0)) return CutAgain(st(i), m2, 764, tp(i), bt(i));
    }
  }
  // 52
  if ((X34 <= E1 || (X2 <= E1 && X34 <= B1 - T1 && gp(i + 1) < gp(i + 2)) || (vert && X2 + 2 <= E1)) && E1 < X / 10 + XP &&
      wd(i) < X34 && wd(i + 1) < X34 && (gp(i + 1) <= X / 3 + X / 10 || (vert && gp(i + 1) <= X / 2))) {
    int d0 = G(0), d01 = G(1);
    // Four separate grounds for the merge: a kana reading clearly better than the single run, a
    // pair score under 50 that beats it, a ka fragment with its partner close by, or a near-pitch
    // pair with a wide run following.
    if (((d01 < kAccept || (d01 <= 100 && d01 < d0 - 50)) && IsKanaClass(cls[1]) && d01 + 10 < d0) || (d01 < d0 && d01 < 50) ||
        (IsKaFragmentClass(cls[0]) && IsKaClass(cls[1]) && gp(i + 1) < X / 4) ||
        (d01 < d0 - 10 && E1 < X + 2 && wd(i + 2) > X34 && E2 > X23 + X && gp(i + 1) < gp(i + 2)))
      return Runs(i + 1, 716);
  }
  // 53
  if (vert && X34 <= E1 && E1 < XP + std::max(X / 5, 5) && wd(i) < X2 && X2 < wd(i + 1) && gp(i + 1) <= X / 4 &&
      G(1) < kAccept && IsKanaClass(cls[1]))
    return Runs(i + 1, 716);
  if (i + 4 < n && ht(i) > R34 && X - 4 < E4 && E4 < XP + 3 && (i < 1 || gp(i) / 2 < gp(i + 5))) return Runs(i + 4, 402);  // 54
  if (i + 3 < n && ht(i) > R34 && X - 4 < E3 && E3 < XP + 3 && wd(i + 4) > X2) return Runs(i + 3, 401);  // 55
  // 56, 57
  for (int k : {4, 3}) {
    // Handles runs that together stay under three quarters of a pitch until the last one carries
    // them past it, so the cut has to fall inside that last run i + k.
    if (!(i + k < n && Ek(k - 1) < X34 && X + 4 < Ek(k) && Bk(k - 1) - Tk(k - 1) > R34)) continue;
    int v = FindValley(s, st(i) + X - 3, st(i) + X + 3);
    Da() = D(st(i), v, Tk(k), Bk(k));
    if (Da() < kAccept && st(i + k) <= v) return CutOnTo(v, k, 712, Tk(k), Bk(k));
  }
  // 58
  int held = 0;
  // Counts the filled slots except Dm(). The code of the leftover box thus tells how many were
  // held: two filled slots give 442, and 244 means that no probe was made.
  for (int k = 0; k < 8; ++k)
    if (slot[k] < kNoScore) ++held;
  return Runs(i, probed ? 440 + held : 244);
}

// Decides a run of one to two pitches by comparing the whole run with cuts at the deepest minimum,
// at half the width, and near a half, one and a third of a pitch. Every path sets a move, so
// Visit() returns the result directly.
bool Walk::Rule46() {
  const int r0 = tp(i), r1 = bt(i);
  int d0 = G(0);
  if (d0 < 65 && IsKanaClass(cls[0])) return Runs(i, 720);
  int list[12];
  FindMinima(s, st(i), en(i), list);
  int m = list[0];
  Dm() = D(st(i), m, r0, r1);
  // A score under 40 settles the cut before the four other trial probes are made.
  if (Dm() < 40) return CutAgain(st(i), m, 711, r0, r1);
  int h = st(i) + wd(i) / 2;
  int Dh = D(st(i), h, r0, r1);
  int u1 = FindValley(s, st(i) + X / 2 - 5, st(i) + X / 2 + 5);
  int D1 = D(st(i), u1 - 1, r0, r1);
  int u2 = FindValley(s, st(i) + X - 5, st(i) + X + 5);
  int D2 = D(st(i), u2 - 1, r0, r1);
  int u3 = FindValley(s, st(i) + X3 - 5, st(i) + X3 + 5);
  int D3 = D(st(i), u3 - 1, r0, r1);
  int dm = Dm();
  if (d0 < kAccept && 2 * wd(i) < 3 * std::max(X, M) && d0 <= dm && d0 <= D2) return Runs(i, 720);
  if (dm < kAccept && dm < Dh && dm < D1 && dm < d0 && dm < D2) return CutAgain(st(i), m, 711, r0, r1);
  if ((Dh < 100 || Dh <= d0) && Dh <= D1 && Dh <= D2) return CutAgain(st(i), h, 220, r0, r1);
  int cut = -1;
  // The order matters: the one-pitch cut comes first and wins outright at 40 or less, then the
  // half-pitch cut, then the third, which must be under kAccept.
  if (((D2 < 100 || D2 <= d0) && D2 <= D1 && D2 <= Dh && D2 <= D3) || D2 <= 40) cut = u2;
  else if ((D1 < 100 || D1 <= d0) && D1 <= Dh && D1 <= D2 && D1 <= D3) cut = u1;
  else if (D3 < kAccept && D3 < d0 && D3 < D2) cut = u3;
  if (cut >= 0) {
    if (cut < en(i)) return CutAgain(st(i), cut, 712, r0, r1);
    move = kNext;  // the cut falls at or beyond the run's end: no box for it
    moveArg = i;
    return true;
  }
  // Too wide and tall for one character, so it is cut at the minimum although no score supports
  // that: for X = 40, from 68 columns on.
  if (wd(i) > X + X23 && bt(i) - tp(i) > R34) return CutAgain(st(i), m, 712, r0, r1);
  return Runs(i, 243);
}

// Splits a pair that holds two or more characters. Unlike the other rules it may change the start
// and width of a run itself, and then sets moveCol to -1 so that DecideCuts() doesn't move the
// start a second time.
bool Walk::Rule59() {
  const int T1 = Tk(1), B1 = Bk(1);
  int d0 = G(0);
  if (wd(i) <= XP + 4 && X34 <= gp(i + 1) + wd(i) && 3 * M / 4 <= ht(i) && d0 < kAccept) return Runs(i, 761);
  int m = st(i);
  // Runs of 20 columns or less get no minimum probe, so Dm() stays at kNoScore and that cut isn't
  // chosen.
  if (wd(i) > 20) {
    int list[12];
    FindMinima(s, st(i), en(i), list);
    m = list[0];
    Dm() = D(st(i), m, tp(i), bt(i));
  }
  // Picks the probe's rows: a cut before run i + 1 needs those of run i alone, a later one those
  // of both runs.
  auto rowsFor = [&](int c, int& q0, int& q1) {
    if (c < st(i + 1)) {
      q0 = tp(i);
      q1 = bt(i);
    } else {
      q0 = T1;
      q1 = B1;
    }
  };
  int c = st(i) + X;
  int v = FindValley(s, c - 5, c + 5);
  int q0, q1;
  rowsFor(c, q0, q1);
  Da() = D(st(i), v - 1, q0, q1);
  if (Dm() < kAccept && Dm() < d0 && Dm() < Da()) return CutAgain(st(i), m, 771, tp(i), bt(i));
  int u = -1;
  if (Da() < kAccept && Da() < d0 + 10 && Da() < Dm()) {
    EmitRange(s, st(i), v - 1, 753, T1, B1);
    u = v;
  } else {
    int cut = v;
    // Only when the one-pitch cut reads badly is a second cut near three quarters of a pitch
    // tried, and it replaces the first only if it beats both that cut and the whole run.
    if (Da() > kAccept) {
      int c2 = st(i) + X34;
      int u2 = FindValley(s, c2 - 5, c2 + 5);
      int p0, p1;
      rowsFor(c2, p0, p1);
      Db() = D(st(i), u2 - 1, p0, p1);
      if (Db() < kAccept && Db() < Da() && Db() < d0) cut = u2;
    }
    if (d0 < Da() && d0 < Db()) return Runs(i, 761);
    EmitRange(s, st(i), cut - 1, 753, T1, B1);
    u = cut;
  }
  // The box used up all of run i, so run i + 1 now begins at u; its end is unchanged and the width
  // is recomputed from it.
  if (en(i) < u) {
    s.start[i + 1] = u;
    s.width_[i + 1] = s.end[i + 1] - u + 1;
    move = kOnTo;
    moveArg = 1;
    moveCol = -1;  // the run was reshaped here
    return true;
  }
  // The cut fell inside run i, so its remainder is visited again. If u didn't pass the start there
  // is no progress, and the walk steps on instead of repeating the visit.
  if (u > st(i)) {
    s.start[i] = u;
    s.width_[i] = s.end[i] - u + 1;
    move = kAgain;
    moveCol = -1;
    return true;
  }
  move = kNext;
  moveArg = i;
  return true;
}

}  // namespace

// Drives the walk and is the place where moves take effect. The runs in s are reshaped in place,
// so their starts and widths afterwards are no longer those the caller filled in.
void DecideCuts(CutterState& s, int n) {
  if (n <= 0) return;
  // A single run wider than 500 columns gets no box at all.
  if (n <= 1 && s.width_[0] > 500) return;
  Walk w(s);
  w.n = n;
  w.Prepare();
  // Applied after Prepare(), so the yardsticks still come from the whole line although only its
  // first 20 runs are walked.
  if (w.n >= 250 && w.X <= 10) w.n = 20;
  // A visit either moves on or shortens its run, so the walk ends; the bound guards it all the same.
  long budget = 64L * w.n + 4096;
  while (w.i <= w.n - 1 && budget-- > 0) {
    int i = w.i;
    // Scores belong to one shape of the run. A shortened run is visited under the same index, so
    // old slots would describe columns already cut off.
    std::fill(w.slot, w.slot + 9, kNoScore);
    w.cls[0] = w.cls[1] = w.cls[2] = -1;
    w.probed = false;
    w.move = Walk::kNone;
    // Specks are passed over without a box. With sp = 3 this takes in any run whose width times
    // height is 5 or less.
    if (s.height_[i] < 1 || s.width_[i] < 2 || (s.height_[i] < 2 && s.width_[i] < 3) ||
        s.width_[i] * s.height_[i] <= w.sp + 2 || (s.height_[i] < 4 && s.width_[i] < 4)) {
      w.i = i + 1;
      continue;
    }
    w.Visit();
    switch (w.move) {
      case Walk::kNext:
        w.i = w.moveArg + 1;
        break;
      case Walk::kAgain:
        if (w.moveCol >= 0) {
          int c = w.moveCol;
          // The start must move forward, or the same visit would repeat. With start 100, end 179
          // and a cut at 139, the rest starts at 140 and is 40 wide.
          if (c + 1 > s.start[i]) {
            s.start[i] = c + 1;
            s.width_[i] = s.end[i] - c;
          } else {
            w.i = i + 1;
            break;
          }
        }
        if (s.width_[i] <= 0) w.i = i + 1;
        break;
      case Walk::kOnTo: {
        int k = i + w.moveArg;
        // Run k is reshaped only for a cut column past the start of run i; the walk goes on to k
        // either way.
        if (w.moveCol >= 0 && w.moveCol + 1 > s.start[i]) {
          s.start[k] = w.moveCol + 1;
          s.width_[k] = s.end[k] - w.moveCol;
        }
        w.i = k;
        break;
      }
      case Walk::kNone:
        w.i = i + 1;
        break;
    }
  }
}

}  // namespace rowsplit::japanese
