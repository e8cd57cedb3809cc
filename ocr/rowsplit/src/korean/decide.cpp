// decide.cpp - the Korean cutter's cut decisions: which column runs form one character box,
// which runs are cut inside, and where. The rules are tried in order for every run; the first
// that decides ends the run's visit. Every box carries the code of the rule that made it.
#include <algorithm>
#include <cstdlib>
#include <cstdio>

#include "cutter.h"

namespace rowsplit::korean {

namespace {

// Groups a line's column runs into character boxes. DecideCuts derives the line constants, then
// Decider::Run walks the runs from left to right. Visit tries its rules in order and returns the
// next run; returning the same index means the run's start has moved right, or valley cuts were
// applied, and it is to be visited again. Geometry filters the candidates, then the classifier
// scores them, a lower score being better. The rules share the runs array, which they shorten as
// they cut, the line constants and the scores cached for the current visit.
constexpr int kGood = 85;        // a score below this is a good character
constexpr int kSlashCode = '/';
constexpr int kClassDa = 432;

// Code 0 marks a run that was not recognised. It cannot stand in the string, whose end it marks,
// so the caller says through withZero whether it counts.
bool InList(int c, const char* list, bool withZero) {
  if (c == 0) return withZero;
  for (const char* p = list; *p; ++p)
    if (c == static_cast<unsigned char>(*p)) return true;
  return false;
}

class Decider {
 public:
  Decider(SplitContext& c, int n) : c_(c), n_(n), k_(c.k) {}

  void Run() {
    int v = 0;
    long guard = 0;
    // Visits of one run are bounded by its columns, so a line of 1000 columns and 40 runs may take
    // 9320 visits. Past that the guard stays exceeded, and each remaining run is boxed whole.
    const long limit = 8L * (c_.width + n_) + 1000;
    while (v < n_) {
      if (++guard > limit) {  // a rule that made no progress: the run is boxed as it stands
        Box(v, 0, Fallback());
        ++v;
        continue;
      }
      v = Visit(v);
    }
  }

 private:
  SplitContext& c_;
  int n_;
  // A reference into the context: the average gap that R10 updates is seen by the later runs of
  // the same line.
  LineConstants& k_;
  // Scores of the current visit, kNoScore until taken: the run alone, with its next one to four
  // runs, the next run alone, the next two without this one, and two trial cuts. Rules further
  // down reuse what earlier ones paid for.
  int s0_, s01_, s02_, s03_, s04_, s1_, s12_, sA_, sB_;

  static const korean::Run& Sentinel() {
    static const korean::Run s{0, 0, 255, 60, 0, 0, 0, 0};
    return s;
  }
  korean::Run& R(int i) { return c_.runs[i]; }
  // Reads past the last run give the sentinel, 255 wide after a gap of 60, so a width that
  // includes it is at least 315 and fails the usual pitch limits. R() has no such guard and must
  // get a real index.
  const korean::Run& Rc(int i) const { return i < n_ ? c_.runs[i] : Sentinel(); }
  int S(int i) const { return Rc(i).S; }
  int E(int i) const { return Rc(i).E; }
  int B(int i) const { return Rc(i).B; }
  int G(int i) const { return Rc(i).G; }
  int H(int i) const { return Rc(i).H; }
  int T(int i) const { return Rc(i).T; }
  int U(int i) const { return Rc(i).U; }
  int C(int i) const { return Rc(i).C; }
  bool Exists(int i) const { return i < n_; }
  // Width of runs v to v+k with the gaps between them but not the gap before v: widths 10 and 8
  // with a gap of 3 give 21.
  int W(int v, int k) const {
    int w = B(v);
    for (int i = 1; i <= k; ++i) w += G(v + i) + B(v + i);
    return w;
  }
  int Tk(int v, int k) const {
    int t = T(v);
    for (int i = 1; i <= k; ++i) t = std::min(t, T(v + i));
    return t;
  }
  int Uk(int v, int k) const {
    int u = U(v);
    for (int i = 1; i <= k; ++i) u = std::max(u, U(v + i));
    return u;
  }
  bool V() const { return c_.direction == 'V'; }
  bool Hz() const { return c_.direction != 'V'; }

  int ScoreRuns(int v, int k) {
    int last = std::min(v + k, n_ - 1);
    return ScoreBox(c_, S(v), E(last), Tk(v, k), Uk(v, k));
  }
  int Alone(int v) { return ScoreBox(c_, S(v), E(v), T(v), U(v)); }
  // kNoScore doubles as the mark for not yet scored. The helper uses cur_, so its value holds for
  // the run being visited and not for an arbitrary index.
  void Score0() { if (s0_ == kNoScore) s0_ = Alone(cur_); }
  void Score01() { if (s01_ == kNoScore) s01_ = ScoreRuns(cur_, 1); }
  void Score1() { if (s1_ == kNoScore) s1_ = Alone(cur_ + 1); }

  // Boxes runs v..v+k; returns the next run to visit.
  int Box(int v, int k, int code) {
    // Clipped to the last run, so the returned index is at most n_ and the walk ends cleanly.
    int last = std::min(v + k, n_ - 1);
    int kk = last - v;
    if (kk == 0) EmitMergedBox(c_, v, v, code, T(v), U(v));
    else EmitMergedBox(c_, v, last, code, Tk(v, kk), Uk(v, kk));
    return last + 1;
  }
  void Cut(int a, int b, int code, int y0, int y1) { EmitBox(c_, a, b, code, y0, y1); }
  // Re-examines run v from column x; the run's rest is gone when x passes its end.
  int Reexamine(int v, int x) {
    korean::Run& r = R(v);
    // A column at or before the start would leave the run as it is and repeat the same visit for
    // ever, so it ends the run just as a column past its end does.
    if (x <= r.S || x > r.E) return x > r.E ? v + 1 : v + 1;
    r.S = x;
    r.B = r.E - x + 1;
    // What is left may be lower than the whole run was, so its ink rows are measured again. Run
    // 100 to 160 re-examined from 130 gets S 130 and B 31.
    RunInkExtent(c_, v, r.S, r.E);
    return v;
  }
  // Score of columns a..b, or of a..y-1 when an alternative y exists and scores no worse.
  int ScoreWithAlt(int a, int x, int y, int y0, int y1, int* used) {
    int s = ScoreBox(c_, a, x - 1, y0, y1);
    *used = x;
    if (y >= 0) {
      int sy = ScoreBox(c_, a, y - 1, y0, y1);
      // On equal scores the alternative column wins.
      if (sy <= s) { s = sy; *used = y; }
    }
    return s;
  }
  // The box code tells how many scores were tried before the rules gave up: the run alone and the
  // pair scored give 442, none at all gives 244.
  int Fallback() const {
    int count = 0;
    for (int s : {s0_, s01_, s02_, s03_, s04_, sA_, sB_}) count += s < kNoScore ? 1 : 0;
    return count ? 440 + count : 244;
  }
  bool Valley(int v, int maxCuts, int minCuts) {
    // During a re-cut the box is already a doubtful piece, so no valley cuts are made in it.
    if (c_.recutting) return false;
    int list[24];
    int n = ValleyCuts(c_, S(v), E(v), list);
    // A maxCuts of 0 sets no upper limit. Fewer than minCuts valleys leave the run untouched for
    // the rules that follow.
    if (maxCuts > 0) n = std::min(n, maxCuts);
    if (n < minCuts || n == 0) return false;
    return ApplyValleyCuts(c_, n, v, list, k_.P) == 0;
  }

  int cur_ = 0;

  int Visit(int v);
};

int Decider::Visit(int v) {
  cur_ = v;
  // Scores belong to one visit. After a cut the same index covers other columns, so old values
  // would judge the wrong piece.
  s0_ = s01_ = s02_ = s03_ = s04_ = s1_ = s12_ = sA_ = sB_ = kNoScore;
  const int P = k_.P, P2 = k_.P2, P3 = k_.P3, P23 = k_.P23, P4 = k_.P4, P8 = k_.P8;
  const int Q = k_.Q, Q23 = k_.Q23, Pmax = k_.Pmax;
  const int h2 = k_.h2, h23 = k_.h23, h3 = k_.h3, h4 = k_.h4, h34 = k_.h34, t1 = k_.t1;
  const int Hmax = k_.Hmax, hRef = k_.hRef, halfH = k_.halfH;
  const int lh = c_.height;
  const char* const kR6 = "027OX[oxz";

  // R0: specks.
  if (H(v) < 1 || B(v) < 1) return v + 1;
  // Skipped without a box. With speckSize 2 an area of up to 4 pixels goes, such as 2 by 2; a
  // one-column run goes whatever its height.
  if (B(v) < 2 || (H(v) <= 1 && B(v) < 3) || H(v) * B(v) <= k_.speckSize + 2 || (H(v) < 3 && B(v) < 3)) return v + 1;
  // R1
  if (n_ == 1 && B(v) < 20) return Box(v, 0, 901);

  // R2: slash with the two runs after it.
  if (C(v) == kSlashCode && Exists(v + 2)) {
    int w2 = W(v, 2);
    if (H(v + 2) >= 3 * B(v + 2) && H(v + 1) >= 3 * B(v + 1) && w2 <= Pmax + 5) return Box(v, 2, 599);
    if (H(v + 1) >= 3 * B(v + 1) && w2 <= P + 3) return Box(v, 2, 599);
    if (C(v + 2) == '`' && w2 <= Pmax + 5) return Box(v, 2, 600);
  }
  // R3, R4: five and four runs that score as one character.
  if (Exists(v + 4) && !(W(v, 4) >= P + 5 || (C(v) != 0 && C(v) != 'l') || W(v, 3) >= P - 5 || Uk(v, 4) - Tk(v, 4) <= h4 ||
                         (s04_ = ScoreRuns(v, 4)) > 84))
    return Box(v, 4, 785);
  // All four runs must be needed to fill one pitch. At P 40, a total of 42 with the first three at
  // 30 passes, as 42 < 45 and 30 < 35. The score stands last, so the classifier runs only when the
  // geometry fits.
  if (Exists(v + 3) && !(W(v, 3) >= P + 5 || (C(v) != 0 && C(v) != 'l') || W(v, 2) >= P - 5 || Uk(v, 3) - Tk(v, 3) <= h4 ||
                         (s03_ = ScoreRuns(v, 3)) > 84))
    return Box(v, 3, 783);

  // R5: three runs.
  if (Exists(v + 2) && W(v, 2) < Pmax && InList(C(v), "[o", true)) {
    s02_ = ScoreRuns(v, 2);
    // Three runs that read badly as one character may be one plus two or two plus one. Both
    // pairings are scored, and the better one wins if it beats the triple and is good in itself.
    if (Hz() && s02_ > kGood) {
      s12_ = ScoreBox(c_, S(v + 1), E(v + 2), Tk(v, 2), Uk(v, 2));
      s01_ = ScoreRuns(v, 1);
      if (s12_ < s02_ && s12_ < s01_ && s12_ < kGood) return Box(v, 0, 795);
      if (s01_ < s12_ && s01_ < s02_ && s01_ < kGood) return Box(v, 1, 780);
    }
    // Vertical text asks for a much better score before it joins three runs.
    if ((Hz() && s02_ < 70) || (V() && s02_ < 42)) return Box(v, 2, 780);
  }

  const bool r6List = InList(C(v), kR6, true);
  // R6: two runs.
  if (Exists(v + 1) && r6List) {
    int u1t1 = Uk(v, 1) - Tk(v, 1);
    if (W(v, 1) < Pmax && P * 3 / 4 < W(v, 1) + G(v + 2) && u1t1 >= 11 && u1t1 > h2 && u1t1 / 3 < H(v) && u1t1 / 3 < H(v + 1) &&
        C(v + 1) != ')' && G(v + 1) < P3) {
      Score01();
      if (P23 < B(v)) s0_ = Alone(v);
      // Stays at 500 when the run is no wider than P23 and has no earlier score: a narrow part is
      // not expected to be a character by itself.
      int a0 = s0_;
      int a12 = s12_;
      if (!(Pmax < W(v, 2) - B(v) - G(v + 1) || !Exists(v + 2))) {
        a12 = s12_ != kNoScore ? s12_ : ScoreBox(c_, S(v + 1), E(v + 2), Tk(v, 1), Uk(v, 1));
        // The next two runs may belong together instead. With the pair at 60 and the next two at
        // 50, 55 < 60 leaves this run alone so that they can join at the next visit.
        if ((a12 + 5 < s01_ && a12 < kGood) || (a12 < 42 && a0 < 42)) return Box(v, 0, 795);
      }
      if (V() && Pmax >= W(v, 3) - B(v) - G(v + 1) && Exists(v + 3)) {
        int a13 = ScoreBox(c_, S(v + 1), E(v + 3), Tk(v, 2), Uk(v, 2));
        if ((a13 < s01_ + 5 && a13 < kGood) || (a13 < 42 && a0 < 42)) return Box(v, 0, 795);
      }
      if (P3 < B(v + 1) && B(v + 1) < Pmax && s01_ > kGood) {
        Score1();
        if (s1_ < kGood && s1_ < a12 && s1_ < s01_ + 5) return Box(v, 0, 795);
      }
      // The pair is taken unless the run alone scores better by more than 40, or by more than 15
      // in vertical text. With both scores at 500 a vertical pair is therefore still joined, a
      // horizontal one is not.
      if ((Hz() && s01_ < kGood && a0 + 40 >= s01_) || (V() && a0 + 15 >= s01_)) return Box(v, 1, 794);
      if (!((a12 > 84 && a0 > 84) || B(v) < 4 * P / 5)) return Box(v, 0, 795);
    }
  }

  // R7: pitch split of two runs.
  if (r6List && Exists(v + 1) && !InList(C(v + 1), kR6, false) && B(v) < P && G(v + 1) <= P4 + 2 && P + 5 < W(v, 1) &&
      G(v + 1) < P3 && Uk(v, 1) - Tk(v, 1) + 1 >= h23 && H(v) > h3 && H(v + 1) > h3 && U(v) - Tk(v, 1) > h2) {
    int x = RefineCut(c_, BestCutColumn(c_, S(v) + P - Q, S(v) + P + Q));
    int y = c_.altCut;
    // A cut found within 5 columns of the run's end only finds the gap again, so the exact pitch
    // is used instead.
    if (std::abs(x - E(v)) < 5) x = S(v) + P;
    // The cut must reach at least 4 columns into the next run, otherwise there is nothing to take
    // from it.
    if (S(v + 1) + 3 < x || S(v + 1) + 3 < y) {
      int used;
      sA_ = ScoreWithAlt(S(v), x, y, Tk(v, 1), Uk(v, 1), &used);
      if (s0_ == kNoScore && P23 < B(v)) Score0();
      if (sA_ < kGood && sA_ < s0_ + 20) {
        Cut(S(v), E(v), 777, T(v), U(v));
        Cut(E(v) + 1, x - 1, 777, T(v + 1), U(v + 1));
        if (x < y - 1) {
          Cut(x, y - 1, 778, Tk(v, 1), Uk(v, 1));
          x = y;
        }
        // The next run now begins at the cut. Only S and B change here, while T, U and H stay as
        // measured for the whole run, unlike in Reexamine.
        R(v + 1).S = x;
        R(v + 1).B = R(v + 1).E - x + 1;
        return v + 1;
      }
    }
  }

  // R8: runs up to two pitches.
  if (r6List && std::max(P4, 8) + P <= B(v) && B(v) <= 2 * P && P + P2 < W(v, 1) && 10 * H(v) > 4 * (Uk(v, 1) - Tk(v, 1))) {
    int x = RefineCut(c_, BestCutColumn(c_, S(v) + P - Q23, S(v) + P + Q23));
    int y = c_.altCut;
    // The cut has to fall before the next run, unless this is the last one.
    if (v == n_ - 1 || x < S(v + 1)) {
      int used;
      sA_ = ScoreWithAlt(S(v), x, y, T(v), U(v), &used);
      Score0();
      // A second try measures one pitch back from the right end. It helps when the left character
      // is off the pitch and the right one is not.
      int z = E(v) - P;
      if (S(v) < x - Q && x + Q < E(v)) z = RefineCut(c_, BestCutColumn(c_, z - Q, z + Q));
      sB_ = ScoreBox(c_, z, E(v), T(v), U(v));
      // On equal scores the left cut is kept, together with its alternative column. Only a
      // strictly better right piece replaces it, and then the alternative is dropped.
      if (sB_ >= sA_) { z = x; sB_ = sA_; }
      else y = -1;
      // Cutting must beat the whole by more than 5, and a whole of 42 or less is left alone: 40
      // against 70 cuts, 40 against 44 does not.
      if (sB_ < kGood && sB_ + 5 < s0_ && s0_ > 42) {
        Cut(S(v), z - 1, 782, T(v), U(v));
        if (z < y - 1) {
          Cut(z, y - 1, 778, T(v), U(v));
          z = y;
        }
        if (S(v) < z) return Reexamine(v, z);
        return v + 1;
      }
    }
    if (Hz() && s0_ > 42 && Valley(v, 0, 1)) return v;
  }

  // R9: wide runs.
  if (B(v) >= 2 * P && B(v) >= 2 * hRef && B(v) > 30 && H(v) >= Hmax / 2 && B(v) >= 2 * H(v)) {
    int x = RefineCut(c_, BestCutColumn(c_, S(v) + P + 2 - Q, S(v) + P + 2 + Q));
    int y = c_.altCut;
    bool done = false;
    if (S(v) < x && x < E(v)) {
      int used;
      sA_ = ScoreWithAlt(S(v), x, y, T(v), U(v), &used);
      if (sA_ < kGood) {
        Cut(S(v), x - 1, 782, T(v), U(v));
        if (x < y - 1) {
          Cut(x, y - 1, 778, T(v), U(v));
          x = y;
        }
        done = true;
        if (S(v) < x) return Reexamine(v, x);
        return v + 1;
      }
    }
    // A run at least two pitches wide holds several characters, so a single valley is not trusted
    // here.
    if (!done && Valley(v, 0, 2)) return v;
  }

  // R10
  {
    // Wide against the pitch, or in the next line wide against its own height and the line's
    // tallest run. The second form catches joined characters when the pitch was estimated too
    // large.
    bool a = B(v) >= 16 * P / 10 && H(v) >= P23 && B(v) >= 15 * H(v) / 10;
    bool b = B(v) >= 16 * H(v) / 10 && H(v) >= P23 && B(v) >= 15 * Hmax / 10 && !(G(v) > 2 && G(v + 1) > 2);
    if ((a || b) && B(v) <= 3 * P) {
      if (s0_ == kNoScore && B(v) < Pmax) Score0();
      int half = P;
      // Near two pitches, or well below one and a half, halves fit better than a cut at one pitch.
      // At P 40 a run of 76 is tried at 38, while one of 60 is tried at 40.
      if (B(v) < 2 * P + 8 && (B(v) > P * 18 / 10 || B(v) < P * 14 / 10)) half = (B(v) + 1) / 2;
      int x = S(v) + half, y = -1;
      if (x + Q < E(v)) {
        x = RefineCut(c_, BestCutColumn(c_, x - Q, x + Q));
        y = c_.altCut;
      }
      int used;
      sA_ = ScoreWithAlt(S(v), x, y, T(v), U(v), &used);
      // The whole wins ties, so a wide single character is not split without gain.
      if (s0_ < kGood && sA_ >= s0_) return Box(v, 0, 730);
      int z = E(v) - half;
      if (S(v) < z - Q) z = RefineCut(c_, BestCutColumn(c_, z - Q, z + Q));
      int cut = x, alt = y;
      // The cut measured from the right end is tried only when it leaves a left piece narrower
      // than one pitch.
      if (z - S(v) < P) {
        sB_ = ScoreBox(c_, z - 1, E(v), T(v), U(v));
        if (sB_ < sA_) { sA_ = sB_; cut = z; alt = -1; }
      }
      if (sA_ < 70) {
        Cut(S(v), cut - 1, 703, T(v), U(v));
        // Touching characters count as a gap of 0 in the running average: 4 over 3 gaps becomes 12
        // / 4 = 3. A lower average lets R11 apply to more of the runs that follow.
        k_.avgGap = k_.avgGap * k_.avgGapCount / (k_.avgGapCount + 1);
        ++k_.avgGapCount;
        if (cut < alt - 1) {
          Cut(cut, alt - 1, 778, T(v), U(v));
          cut = alt;
        }
        if (S(v) < cut) return Reexamine(v, cut);
        return v + 1;
      }
      if (Valley(v, 0, 1)) return v;
    }
  }

  // R11: a run about one pitch wide.
  if (P <= B(v) && B(v) <= P + Q && B(v) + P4 >= H(v) && B(v) >= P23 && P8 >= k_.avgGap) {
    Score0();
    // A run of about one pitch that reads well is one character; the cuts below serve only runs
    // that do not.
    if (s0_ < kGood) return Box(v, 0, 720);
    int x = std::max(S(v) + P2, E(v) - Q), y = -1;
    if (x + Q23 < E(v)) {
      x = RefineCut(c_, BestCutColumn(c_, x - Q, x + Q));
      y = c_.altCut;
    }
    int cls = -1;
    if (S(v) < x - 1) {
      int used;
      sA_ = ScoreWithAlt(S(v), x, y, T(v), U(v), &used);
      // Taken right after the left piece is scored and before the right one is, so it belongs to
      // the left piece.
      cls = c_.lastClass;
    }
    int z = std::min(E(v) - P, S(v) + 10);
    if (S(v) < x - Q23) z = RefineCut(c_, BestCutColumn(c_, z - Q23, z + Q23));
    if (z < E(v) && z - S(v) > 3) sB_ = ScoreBox(c_, z, E(v), T(v), U(v));
    // Beating the whole by more than 15 keeps small score differences from splitting a character:
    // 80 against 100 cuts, 80 against 90 does not.
    if (sA_ < sB_ && sA_ < kGood && sA_ + 15 < s0_ && s0_ > kGood) {
      if (cls == kClassDa && x < y) {
        Cut(S(v), y - 1, 773, T(v), U(v));
      } else {
        Cut(S(v), x - 1, 773, T(v), U(v));
        if (x < y - 1) {
          Cut(x, y - 1, 778, Tk(v, 1), Uk(v, 1));
          x = y;
        }
      }
      if (cls == kClassDa || x <= S(v)) return v + 1;
      return Reexamine(v, x);
    }
    // Here the right piece is the convincing one. The left part is boxed up to z, and the visit
    // goes on with the part from z + 1.
    if (sB_ < sA_ && sB_ < kGood && sB_ + 15 < s0_ && s0_ > kGood) {
      Cut(S(v), z, 773, T(v), U(v));
      if (z + 1 > S(v)) return Reexamine(v, z + 1);
      return v + 1;
    }
    if (Hz() && s0_ > kGood && Valley(v, 2, 1)) return v;
  }

  // R12: a very wide, very low run.
  if (B(v) > P * 18 / 10 && H(v) < hRef / 5) {
    // Both halves include the middle column: a run from 100 to 179 gives 100 to 140 and 140 to
    // 179.
    int m = S(v) + (B(v) + 1) / 2;
    Cut(S(v), m, 430, T(v), U(v));
    Cut(m, E(v), 431, T(v), U(v));
    return v + 1;
  }

  // Small runs and marks.
  const bool next = Exists(v + 1);
  if (next) {
    // R13
    if (U(v) < T(v + 2) && U(v + 1) < T(v + 2) && W(v, 1) < Pmax && G(v + 1) < P3) return Box(v, 1, 140);
    // Rows count downwards, so the next run ends more than 4 rows above this one and cannot share
    // a character with it. The test against 0 leaves out runs without measured rows.
    if (U(v + 1) != 0 && U(v + 1) + 4 < T(v)) return Box(v, 0, 136);
    if (U(v + 1) != 0 && U(v + 1) - 4 < T(v) && B(v) < G(v + 1)) return Box(v, 0, 136);
    if (U(v) < T(v + 1) + 5 && (H(v) > h2 || H(v + 1) > h2) && B(v) / 2 < H(v)) return Box(v, 0, 137);
    // R14
    if (U(v + 1) < T(v) && H(v) < h23 && H(v + 1) < h23) return Box(v, 0, 138);
    // A small mark low beside a tall run, such as a full stop. With a gap of 12, a 5 by 5 mark
    // from row 28 and a next run 30 high from row 5, all limits hold: 5 < 7, 5 < 12, 5 < 10 and 25
    // < 28.
    if (B(v) < G(v + 1) / 2 + 1 && H(v) < G(v + 1) && H(v) < H(v + 1) / 3 && (2 * H(v + 1)) / 3 + T(v + 1) < T(v))
      return Box(v, 0, 393);
    if (B(v) < B(v + 1) / 4 && B(v) < G(v + 1) && C(v + 1) != 0) return Box(v, 0, 1000);
  }
  // R15
  if (C(v) >= '0' && C(v) <= '9') return Box(v, 0, C(v));
  if (next) {
    // R16
    if (U(v) < T(v + 1) && U(v) < (2 * lh) / 3 && H(v + 1) > 3 && B(v + 1) > 3) return Box(v, 0, 140);
    if (V() && B(v) < G(v + 1) && H(v) < H(v + 1) / 2 && G(v + 1) > 10) return Box(v, 0, 135);
    // R17
    if (Exists(v + 2)) {
      if (U(v) < T(v + 2) && U(v) < lh / 2 && U(v + 1) < T(v + 2) && W(v, 1) < Pmax && G(v + 1) < P3) return Box(v, 1, 140);
      bool allLow = H(v) < h3 && H(v + 1) < h3 && H(v + 2) < h3;
      bool allNarrow = B(v) < P4 && B(v + 1) < P4 && B(v + 2) < P4;
      bool gaps3 = G(v) < P3 && G(v + 1) < P3 && G(v + 2) < P3;
      bool gaps2 = G(v) < P2 && G(v + 1) < P2 && G(v + 2) < P2;
      bool allT = T(v) > h4 && T(v + 1) > h4 && T(v + 2) > h4;
      int t2 = Tk(v, 2), u2 = Uk(v, 2), w2 = W(v, 2);
      // Three small low runs such as an ellipsis become one box. The second form takes a flat
      // group: rows 6 apart, total width 30 and ink widths adding up to 12 pass, as 21 < 30 and 10
      // < 12.
      if ((w2 < Pmax + 5 && allLow && allNarrow && T(v) > h4 && T(v + 2) > h4 && gaps3) ||
          (t2 > P3 && u2 - t2 <= 9 && 3 * (u2 - t2 + 1) < w2 && w2 / 3 < B(v) + B(v + 1) + B(v + 2) && allT && gaps2))
        return Box(v, 2, 83);
    }
    // R18
    if (V() && Exists(v + 4) && H(v) >= h23 && B(v) < P3 && B(v + 1) < P3 && H(v + 2) >= h23 && H(v + 1) < H(v + 2) &&
        W(v, 4) < Pmax + 5)
      return Box(v, 4, 850);
    // R19
    if (W(v, 1) < Pmax && U(v) < h23 && U(v + 1) < h23 && G(v + 1) < P4 && B(v) < P4 && B(v + 1) < P4) return Box(v, 1, 89);
    // R20
    if (V() && W(v, 1) < Pmax + 5 &&
        ((H(v) <= h34 && B(v) > P3 && H(v + 1) < h3 && B(v + 1) < P3 && W(v, 2) > Pmax + 5) ||
         (H(v) <= h23 && B(v) < P23 && H(v + 1) < h34 && B(v) < B(v + 1))))
      return Box(v, 1, 150);
    // R21, R22
    if (C(v) == 'k' && W(v, 1) < Pmax + 5 && W(v, 2) > Pmax + 10 && 4 * H(v) / 5 < H(v + 1)) return Box(v, 1, 107);
    if (C(v + 1) == '>' && W(v, 1) < Pmax + 5 && (2 * H(v)) / 3 >= H(v + 1)) return Box(v, 1, 62);
  }
  // R23
  if (C(v) == '(' || C(v) == ')') return Box(v, 0, C(v));
  if (next) {
    // R24
    if ((C(v + 1) == '`' || C(v + 1) == '\'') && T(v + 1) < T(v) + H(v) / 2 && W(v, 1) <= Pmax + 5 &&
        !(G(v + 1) >= H(v + 1) && G(v + 1) >= B(v + 1)) && P * 3 / 4 < W(v, 1))
      return Box(v, 1, C(v + 1));
    // R25
    if (W(v, 2) < Pmax + 5 && H(v + 1) >= Uk(v, 2) - Tk(v, 2) - 5 && C(v + 2) == '`' && C(v + 1) == 0 && H(v) < H(v + 1) &&
        H(v + 2) < H(v + 1) && Exists(v + 2))
      return Box(v, 2, 604);
    // R26
    if (C(v) != 0 && !InList(C(v), ",02O[]ao/", false) && !(C(v) == '`' && U(v) < halfH)) return Box(v, 0, C(v));
    if (C(v) == '/' && H(v) >= h23 && H(v + 1) < H(v) && B(v + 1) < B(v)) return Box(v, 0, 47);
    // R27
    if (C(v) == 0 && H(v) > h34 && W(v, 4) < Pmax + 3 && Exists(v + 4)) return Box(v, 4, 402);
    // R28
    if (C(v + 1) == '[' && W(v, 1) < Pmax + 5 && G(v + 1) < G(v)) return Box(v, 1, 91);
    // R29
    if (Hz()) {
      if (U(v + 1) != 0 && U(v + 1) + 4 < T(v)) return Box(v, 0, 136);
      if (U(v + 1) < T(v) && H(v) < h23 && H(v + 1) < h23) return Box(v, 0, 138);
    }
    // R30
    if (Exists(v + 4) && ((V() && W(v, 4) < Pmax + 5) || (W(v, 4) < Pmax + 1 && std::abs(U(v + 1) - U(v + 3)) < (2 * h2) / 3)))
      return Box(v, 4, 174);
    // R31, R32
    if (V() && Exists(v + 3) && W(v, 3) < P + 3) return Box(v, 3, 144);
    // Three runs that fit in one pitch and together form a flat band below the upper third are one
    // mark.
    if (Exists(v + 2) && W(v, 2) < P + 6 && Uk(v, 2) - Tk(v, 2) <= h3 && Tk(v, 2) > h3) return Box(v, 2, 145);
    // R33
    if (V() && H(v) >= h23 && B(v) < P3 && H(v + 1) >= h23 && B(v + 1) < P3 && B(v) < G(v + 1) && B(v + 1) < G(v + 1) &&
        W(v, 1) < Pmax + 4 && H(v) < H(v + 1))
      return Box(v, 1, 150);
    // R34
    if (T(v + 1) < T(v) && U(v + 1) < U(v) && ((H(v) < h2) != (H(v + 1) < h2)) && 2 < G(v + 1) && G(v + 1) < 8 && B(v + 1) < P2)
      return Box(v, 0, 154);
    // R35
    if (H(v) < h2 && T(v) < T(v + 1) && H(v + 1) > h2 && U(v) < T(v + 1) + H(v + 1) / 2) return Box(v, 0, 160);
    // R36
    if (G(v + 1) >= B(v + 1) && B(v) / 2 < B(v + 1) && H(v + 1) < H(v) / 2) return Box(v, 0, 222);
  }

  // R37: runs near the pitch.
  if (next && B(v) < P && (W(v, 1) < Pmax + 5 || W(v, 1) < (Uk(v, 1) - Tk(v, 1) + 1) * 11 / 10)) {
    // The pair overshoots the pitch and this run nearly fills it, so a good score alone settles it
    // without scoring the pair.
    if (W(v, 1) > P && B(v) >= 3 * P / 4) {
      Score0();
      if (s0_ < kGood) return Box(v, 0, 726);
    }
  }
  if (next && Hz()) {
    if (U(v) < T(v + 1) + H(v + 1) / 2 && T(v) < T(v + 1) + H(v + 1) / 6 && G(v + 1) > 2 && C(v) == 0 && B(v) < P &&
        (W(v, 1) < Pmax + 5 || W(v, 1) < (Uk(v, 1) - Tk(v, 1) + 1) * 11 / 10))
      return Box(v, 0, 227);
    // Two parts of nearly equal height, together hardly wider than they are high, look like the
    // halves of one character. The pair wins a tie against the run alone.
    if (W(v, 1) < Pmax + 7 && std::abs(H(v + 1) - H(v)) < t1 / 4 && W(v, 1) < std::max(H(v), H(v + 1)) * 11 / 10 &&
        B(v) <= (2 * P) / 3 && C(v + 1) == 0 && G(v + 1) < B(v)) {
      Score01();
      Score0();
      if (s01_ < kGood && s0_ >= s01_) return Box(v, 1, 751);
    }
  }

  // R38
  if (Hz() && next && W(v, 1) < Pmax + 3 && H(v) >= (2 * H(v + 1)) / 3 && G(v + 1) < 3 && G(v + 2) > 2 &&
      (2 * W(v, 1)) / 3 < Uk(v, 1) - Tk(v, 1) && H(v) / 3 < H(v + 1) && C(v + 1) != ')' && B(v) + G(v + 1) < P && C(v + 1) == 0) {
    Score0();
    // If no earlier rule scored the pair, s01_ is still 500 here and any good single score wins.
    // Once the pair is scored, the single must be better by more than 20.
    if (s0_ < kGood && s0_ < s01_ - 20) return Box(v, 0, 744);
    Score01();
    if (s01_ < kGood) return Box(v, 1, 745);
  }

  // R39: two runs spanning about r pitches.
  if (next) {
    int r = 0;
    int w1 = W(v, 1), t1u1 = Uk(v, 1) - Tk(v, 1) + 1;
    bool alt1 = Exists(v + 2) && w1 + G(v + 2) >= Pmax * 3 / 2 && H(v + 1) * 7 / 4 < w1;
    bool alt2 = Exists(v + 2) && w1 + G(v + 2) >= 3 * P / 2 && H(v + 1) * 7 / 4 < w1 + G(v + 2) && t1u1 * 22 / 10 >= w1 &&
                B(v + 1) >= 3 * B(v) - 2;
    bool alt3 = w1 >= Pmax * 3 / 2 && H(v + 1) * 7 / 4 < w1 && B(v) >= 2 * B(v + 1);
    // Whole pitches in the pair, rounded up from two thirds: P 40 and a width of 85 give (13 + 85)
    // / 40 = 2. The test further down then wants the width within P3 of 80.
    if (k_.tight && H(v) >= (2 * Hmax) / 3 && H(v + 1) >= (2 * Hmax) / 3 && (alt1 || alt2 || alt3) && P > 0) r = (P / 3 + w1) / P;
    // A gap of 8 columns or more is a real space between characters, so the pair is not taken as
    // one joined stretch.
    if (G(v + 1) >= 8) r = 0;
    if (r > 1 && std::abs(w1 - r * P) <= P3) {
      if (2 * Pmax >= B(v) && G(v + 1) + B(v) >= 3 * P / 4 && H(v) >= hRef * 3 / 4) {
        if (P < G(v + 1) + B(v) && B(v) < Pmax) return Box(v, 0, 530);
        if (s0_ == kNoScore && B(v) < Pmax) Score0();
        if (s0_ < kGood) return Box(v, 0, 761);
      } else {
        Score0();
      }
      if (!c_.recutting && B(v) > 20) {
        int list[24];
        // The first valley is used only when it lies more than a third of a pitch from the start;
        // a nearer one would split off a mere stroke.
        if (ValleyCuts(c_, S(v), E(v), list) > 0 && list[0] - S(v) > P3) {
          int sd = ScoreBox(c_, S(v), list[0], T(v), U(v));
          if (sd < kGood && sd < s0_) {
            Cut(S(v), list[0], 771, T(v), U(v));
            return Reexamine(v, list[0] + 1);
          }
        }
      }
      int x = S(v) + P;
      sA_ = x < S(v + 1) ? ScoreBox(c_, S(v), x - 1, T(v), U(v)) : ScoreBox(c_, S(v), x - 1, Tk(v, 1), Uk(v, 1));
      auto cutAt = [&](int code) {
        // The box ends before x and the walk goes on after it, so column x belongs to neither
        // piece. When x lies past this run, the next run's start is moved instead.
        Cut(S(v), x - 1, code, Tk(v, 1), Uk(v, 1));
        if (x + 1 <= E(v)) return Reexamine(v, x + 1);
        R(v + 1).S = x + 1;
        R(v + 1).B = R(v + 1).E - x;
        return v + 1;
      };
      if (sA_ < kGood && sA_ < s0_ + 10) return cutAt(753);
      int m = BestCutColumn(c_, x - 5, x + 5);
      int code = m == x ? 782 : 783;
      sB_ = ScoreBox(c_, S(v), m - 1, T(v), U(v));
      // The column found near the exact pitch replaces it on equal scores, as it was picked as the
      // better place to cut.
      if (sA_ >= sB_) { sA_ = sB_; x = m; }
      if ((s0_ < sA_ || sA_ > 99) && s0_ < kGood) return Box(v, 0, code);
      if (sA_ < kGood) return cutAt(code);
    }
  }

  // R40
  if (next && (W(v, 1) < Pmax - 2 || W(v, 1) < Uk(v, 1) - Tk(v, 1) + 5) && G(v + 1) <= 5 && C(v + 1) != ')' &&
      (H(v) > h23 || H(v + 1) > h23)) {
    if (P < G(v + 1) + B(v)) return Box(v, 0, 715);
    Score0();
    // Holds the better of the two single scores from here on, so the pair is compared with the
    // stronger of its parts.
    if (P23 < B(v + 1)) s0_ = std::min(s0_, Alone(v + 1));
    Score01();
    // The pair has a margin of 10 in its favour: 60 against a best single of 52 still joins them.
    if (s01_ < kGood && s01_ < s0_ + 10) return Box(v, 1, 716);
  }

  // R41
  if (B(v) <= P / 3 && Exists(v + 2) && S(v) + P < E(v + 2) && S(v + 2) < B(v) + W(v, 1) && W(v, 1) <= 4 * P / 5) {
    // The first two runs are short of a pitch and the third crosses it, so the cut is sought
    // within 2 columns of the exact pitch.
    int m = BestCutColumn(c_, S(v) + P - 2, S(v) + P + 2);
    if (ScoreBox(c_, S(v), m, Tk(v, 1), Uk(v, 1)) < kGood) {
      Cut(S(v), m, 717, Tk(v, 1), Uk(v, 1));
      if (S(v) < m) {
        // The third run is shortened to its rest and visited next; the second run is already
        // inside the box just made.
        R(v + 2).S = m;
        R(v + 2).B = R(v + 2).E - m + 1;
        return v + 2;
      }
      return v + 1;
    }
  }

  // R42
  if (B(v) <= 4 * P / 5 && next && S(v) + P < E(v + 1) && G(v + 1) < B(v) && C(v + 1) == 0 && B(v) + G(v + 1) <= P * 11 / 10) {
    Score0();
    int x = RefineCut(c_, BestCutColumn(c_, S(v) + P - 6, S(v) + P + 6));
    sA_ = ScoreBox(c_, S(v), x, Tk(v, 1), Uk(v, 1));
    Score1();
    int w1 = W(v, 1);
    // A pair too wide for one character keeps the no-score value, so it cannot win the comparison
    // below.
    s01_ = (w1 < P + 5 || w1 < Uk(v, 1) - Tk(v, 1) + 10) ? ScoreRuns(v, 1) : kNoScore;
    int m = std::min(s0_, s1_);
    if (s01_ >= m && m < kGood && sA_ >= m) return Box(v, 0, 718);
    if (s01_ < sA_ && s01_ <= 84) return Box(v, 1, 719);
    // Cutting into the next run is the boldest choice and must beat both the best single and the
    // pair by more than 10: 50 wins over 65 and 70, while 58 would not.
    if (sA_ < kGood && sA_ < m - 10 && sA_ < s01_ - 10) {
      Cut(S(v), x, 719, Tk(v, 1), Uk(v, 1));
      R(v + 1).S = x + 1;
      R(v + 1).B = R(v + 1).E - x;
      return v + 1;
    }
  }

  // R43: last resorts for a wide tall run.
  if (B(v) >= 2 * P && B(v) / 2 < H(v)) {
    // At P 40 a run of 84 is cut in its middle, one of 100 after the first pitch.
    int d = B(v) < 2 * P + 8 ? S(v) + (B(v) + 1) / 2 : S(v) + P;
    sA_ = ScoreBox(c_, S(v), d, T(v), U(v));
    if (sA_ <= 84) {
      Cut(S(v), d, 723, T(v), U(v));
      return Reexamine(v, d + 1);
    }
    Score0();
    if (s0_ < kGood) return Box(v, 0, 724);
    if (!c_.recutting) {
      int list[24];
      if (ValleyCuts(c_, S(v), E(v), list) > 0) {
        int sc = ScoreBox(c_, S(v), list[0], T(v), U(v));
        if (sc < kGood && sc < s0_) {
          Cut(S(v), list[0], 725, T(v), U(v));
          return Reexamine(v, list[0] + 1);
        }
      }
    }
    // The search window grows with the run, a twentieth of its width held between 5 and 8: 120
    // columns give 6 on each side.
    int g = std::clamp(B(v) / 20, 5, 8);
    d = BestCutColumn(c_, d - g, d + g);
    // The last cut is made without a score, so a column that crosses more than three stretches is
    // refused and the run is boxed whole.
    if (ColumnRunCount(c_, d) <= 3 && d >= S(v) && d < E(v)) {
      Cut(S(v), d, 132, T(v), U(v));
      return Reexamine(v, d + 1);
    }
  }

  // R44
  return Box(v, 0, Fallback());
}

void ComputeLineConstants(SplitContext& c, int n) {
  LineConstants& k = c.k;
  k = LineConstants{};
  k.q = (c.height + 2) / 4;
  int gapCount = 0, gapSum = 0, wide = 0, small = 0;
  // Starts at 1 because the gap of run 0 is the line's left margin.
  for (int i = 1; i < n; ++i) {
    int g = c.runs[i].G;
    if (g < k.q) {
      ++gapCount;
      gapSum += g;
      if (g >= 6) ++wide;
    }
    if (g == 1 || g == 2) ++small;
  }
  // Averages only gaps below q and adds q itself as one more sample, rounding up. Gaps of 2, 3 and
  // 4 with q = 11 give (3 + 9 + 11) / 4 = 5; without any small gap the result is q.
  k.avgGap = (gapCount + gapSum + k.q) / (gapCount + 1);
  if (n > 0 && wide >= (2 * n) / 3 && gapCount > 0) k.avgGap = 6;
  k.avgGapCount = gapCount + 1;
  k.tight = small >= n * 65 / 100 || small > 6;
  for (int i = 0; i < n; ++i) k.Hmax = std::max(k.Hmax, c.runs[i].H);
  int m = 0, t = 0;
  for (int i = 0; i < n; ++i)
    if (c.runs[i].H >= (k.Hmax + 1) / 2) { ++m; t += c.runs[i].H; }
  // Low runs such as marks are left out, and the tallest counts once more. Heights 40, 36 and 10
  // give (40 + 76 + 2) / 3 = 39.
  k.Havg = (k.Hmax + t + m) / (m + 1);
  k.hRef = c.direction == 'V' ? k.Hmax : k.Havg;
  k.h2 = (k.Havg + 1) / 2;
  k.h23 = (2 * k.Havg + 2) / 3;
  k.t1 = k.Havg * 11 / 12;
  k.h3 = (k.t1 + 1) / 3;
  k.h4 = (k.t1 + 3) / 4;
  k.h34 = (3 * k.t1 + 3) / 4;
  k.speckSize = k.t1 > 59 ? 6 : k.t1 > 49 ? 5 : k.t1 > 39 ? 4 : k.t1 > 34 ? 3 : 2;
  // hRef must be set before this call, since EstimatePitch reads it from the constants.
  int P = EstimatePitch(c, n);
  // In a tight line touching characters make wide runs that push the estimate up, so a pitch of
  // 1.4 text heights or more falls back to the text height.
  if (k.tight && P >= c.Ht * 14 / 10) P = c.Ht;
  // Keeps the pitch usable as a divisor and as a step through a run.
  P = std::max(P, 1);
  k.P = P;
  k.P2 = (P + 1) / 2;
  k.P3 = (P + 2) / 3;
  k.P23 = (2 * P + 2) / 3;
  k.P4 = (P + 2) / 4;
  k.P8 = (P + 6) / 8;
  k.Q = std::max(8, k.P4);
  k.Q23 = (2 * k.Q + 2) / 3;
  // The widest one character may be: P 40 gives 40 + 14 = 54, and 59 in vertical text.
  k.Pmax = P + k.P3 + (c.direction == 'V' ? k.P8 : 0);
  k.halfH = (c.height + 1) / 2;
}

}  // namespace

void DecideCuts(SplitContext& c, int n) {
  // A line that is a single run of more than 500 columns gets no boxes at all.
  if (n <= 1 && c.runs[0].B > 500) return;
  if (n <= 0) return;
  ComputeLineConstants(c, n);
  Decider(c, n).Run();
}

}  // namespace rowsplit::korean
