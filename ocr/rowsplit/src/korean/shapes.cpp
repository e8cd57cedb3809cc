// shapes.cpp - the small-glyph recogniser: a narrow or small column run compared, by its outline
// profiles, with the 67 templates built from fonts, and the best candidates checked by shape
// tests per character. Gives the ASCII code of what the run most likely is, or 0.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cutter.h"
#include "glyph_features.h"

namespace rowsplit::korean {

extern const char kTemplateChars[];
extern const std::uint8_t kTemplates[67][64];

namespace {

constexpr int kTemplateCount = 67;
constexpr int kCandidates = 10;
constexpr int kPass = 60;      // a candidate passes at this distance or below
constexpr int kRejected = 100;
constexpr int kUnusedA = 41, kUnusedB = 42;  // '&' and '*' never match
constexpr int kSecondOne = 62;               // the second '1' template
constexpr int kMaxGlyphBox = 128;

// A nibble of 15 on either side costs nothing. Otherwise small differences are free: 4 against 6
// costs 0, 4 against 9 costs 1, and 4 against 10 costs 2.
int NibbleDistance(int x, int y) {
  if (x == 15 || y == 15) return 0;
  int d = std::abs(x - y);
  return d <= 2 ? 0 : d <= 5 ? 1 : 2;
}

struct Candidate {
  int tmpl;
  int ch;
  int v;
};

// Picks the strictly smallest distance each time and shifts the others instead of swapping, so
// equal distances keep their order and the earlier template wins a tie.
void SortCandidates(Candidate* list, int n) {
  for (int i = 0; i < n; ++i) {
    int best = i;
    for (int j = i + 1; j < n; ++j)
      if (list[j].v < list[best].v) best = j;
    if (best != i) {
      Candidate c = list[best];
      std::memmove(list + i + 1, list + i, sizeof(Candidate) * (best - i));
      list[i] = c;
    }
  }
}

// Keeps a reference to the features, so the object must not outlive them. Apply first lowers some
// distances, then lets Reject veto what passes; a veto becomes kRejected, which sinks the
// candidate in the second sort.
class Rules {
 public:
  Rules(const GlyphFeatures& f, int w, int h, int inkTop, int Ht, int dir) : f_(f), w_(w), h_(h), inkTop_(inkTop), Ht_(Ht), dir_(dir) {}

  // Returns the candidate's final distance.
  int Apply(const Candidate& c) const {
    int v = c.v;
    int ch = c.ch;
    // Rules that lower a distance above the pass mark.
    if (v > kPass) {
      // A '`' at 80 with enough weight in rr(0) and rr(1) becomes 59. That only earns it a
      // hearing: Reject still runs on the lowered value.
      if (ch == '`' && rr(0) + rr(1) >= 31 && v <= 89) v = 59;
      else if (ch == '/' && rr(0) + rr(1) > 30 && f_.maxHistL < 18 && v < 91) v = 50;
      else if ((ch == ':' || ch == ';') && cr(4) + cr(5) + cr(6) < 2 && rr(0) > 7 && cr(3) < 2) v = 50;
      // Candidates still above the mark keep their own distance and skip Reject.
      if (v > kPass) return v;
    }
    return Reject(c, v) ? kRejected : v;
  }

 private:
  const GlyphFeatures& f_;
  int w_, h_, inkTop_, Ht_, dir_;

  int rr(int k) const { return f_.rr[k]; }
  int cr(int k) const { return f_.cr[k]; }
  template <typename P>
  bool AnyRow(int a, int b, P p) const {
    // Both bounds are included. The index is a row or a column, depending on which profile the
    // predicate reads.
    for (int r = a; r <= b; ++r) if (p(r)) return true;
    return false;
  }
  template <typename P>
  int CountRows(int a, int b, P p) const {
    int n = 0;
    for (int r = a; r <= b; ++r) n += p(r) ? 1 : 0;
    return n;
  }
  bool V() const { return dir_ == 'V'; }

  // In this helper and the ones below, true means the candidate is refused.
  bool NRules() const {
    return cr(3) + cr(4) + cr(5) > 4 || rr(3) + rr(4) + rr(5) > 4 || !AnyRow(0, 9, [&](int r) { return f_.L[r] < 3; }) ||
           CountRows(0, 31, [&](int r) { return f_.N[r] > 29; }) > 28;
  }
  bool BracketRules() const {
    // Ends in NRules, so a change to the limits for 'n' also moves those for both brackets.
    return h_ >= 7 * w_ || !AnyRow(28, 31, [&](int r) { return f_.N[r] > 29; }) || rr(3) + rr(4) > 6 ||
           CountRows(0, 31, [&](int r) { return f_.N[r] > 29; }) > 28 || f_.histT[0] < 15 || f_.histR[0] + f_.histR[1] > 16 ||
           NRules();
  }
  bool EightG() const {
    return cr(5) + cr(6) > 0 || rr(3) > 2 || AnyRow(0, 9, [&](int c) { return f_.M[c] > 29; }) ||
           AnyRow(26, 31, [&](int c) { return f_.M[c] > 29; });
  }
  bool SixB(int ch) const {
    // Shared by '6', '5' and 'b'; the last test concerns 'b' alone.
    if (AnyRow(21, 27, [&](int r) { return f_.R[r] > 14; })) return true;
    return ch == 'b' && rr(2) + rr(3) < 3;
  }
  bool ORules(int ch) const {
    if (cr(4) + cr(5) > 0 || rr(2) + rr(3) < 5 || cr(2) + cr(3) < 7) return true;
    // 'a' leaves after the first group of tests, so the limits below bind only 'o' and '0'.
    if (ch == 'a') return false;
    if (rr(1) > 17 || f_.lowCols > 1) return true;
    // For w = 10 an 'o' may be at most 15 high; '0' has no such limit.
    if (ch == 'o' && h_ > 3 * w_ / 2) return true;
    return cr(3) > 7 || rr(3) + rr(4) > 5;
  }
  bool SRules(int ch) const {
    // Shared by '3' and 's', with the histR limit applied to 's' alone.
    if (cr(2) + cr(3) < 10 || cr(3) < 6 || rr(3) > 4 || rr(4) > 2 || cr(4) > 2 || AnyRow(0, 7, [&](int c) { return f_.M[c] > 29; }) ||
        AnyRow(18, 26, [&](int r) { return f_.R[r] > 17; }) || !AnyRow(14, 18, [&](int c) { return f_.B[c] < 2; }))
      return true;
    return ch == 's' && f_.histR[0] > 29;
  }

  // True refuses the candidate. The argument v is the distance after lowering, and some cases
  // apply part of their tests only when it is below kPass.
  bool Reject(const Candidate& c, int v) const {
    const int ch = c.ch;
    const GlyphFeatures& f = f_;
    auto colB0 = [&](int a, int b) { return AnyRow(a, b, [&](int x) { return f.B[x] == 0; }); };
    auto colT0 = [&](int a, int b) { return AnyRow(a, b, [&](int x) { return f.T[x] == 0; }); };
    switch (ch) {
      case '`': return inkTop_ < Ht_ / 3;
      case '/': return cr(2) > 15;
      case ':': return !(rr(2) + rr(3) < 10 && rr(0) > 2 && cr(4) + cr(5) < 5);
      case ';': return false;
      case ']':
        if (h_ <= 3 * w_ / 2 || !AnyRow(29, 31, [&](int r) { return f.N[r] > 28; }) || CountRows(0, 31, [&](int r) { return f.N[r] > 29; }) > 28 ||
            f.histL[0] > 17)
          return true;
        return BracketRules() || f.histT[0] <= 14;
      case '[': return BracketRules();
      case '2': return f.histL[0] + f.histL[1] >= 20;
      case 'e':
        return cr(3) < 3 || cr(4) + cr(5) > 9 || (!colB0(15, 18) && f.histB[0] + f.histB[1] > 1) || h_ > 3 * w_ / 2;
      case '6':
        if (cr(3) < 3 || cr(4) + cr(5) > 9 || (!colB0(15, 18) && f.histB[0] + f.histB[1] > 1)) return true;
        // This pair of limits also opens the case for 'd'; 'e' shares only the tests of the line
        // before.
        if (cr(4) + cr(5) > 3 || cr(3) < 8) return true;
        return SixB(ch);
      case 'd':
        if (cr(4) + cr(5) > 3 || cr(3) < 8) return true;
        return CountRows(5, 28, [&](int r) { return f.R[r] > 14; }) > 2 || !AnyRow(24, 31, [&](int x) { return f.M[x] > 29; }) ||
               rr(2) + rr(3) < 8;
      case '9':
        // At a distance of exactly 60 these tests are skipped and only the height counts: for w =
        // 8, h must be at least 10.
        if (v < kPass && (!colT0(13, 18) || cr(4) > 3 || cr(3) + cr(4) < 4)) return true;
        return h_ < 5 * w_ / 4;
      case '?':
        if (v < kPass && (!colT0(13, 18) || cr(4) > 3)) return true;
        return AnyRow(0, 14, [&](int r) { return f.K[r] == 0; }) || rr(3) + rr(4) > 4;
      case 'g':
        if (v < kPass && (!colT0(13, 18) || cr(4) > 3)) return true;
        if (!colB0(14, 18) || rr(3) + rr(4) < 5 || cr(3) + cr(4) < 4) return true;
        return EightG();
      // Accepted in vertical text only.
      case 'r': return !V();
      case '8':
        if (EightG()) return true;
        return AnyRow(10, 21, [&](int r) { return f.N[r] > 29; }) || colB0(0, 2) || AnyRow(29, 31, [&](int r) { return f.L[r] == 0; }) ||
               !colT0(13, 18) || (!colB0(15, 18) && f.histB[0] + f.histB[1] >= 2);
      case 'm':
        return rr(3) < 10 || cr(3) + cr(4) + cr(5) > 4 || f.histR[0] + f.histR[1] < 17 || h_ >= 3 * w_ / 2 || (cr(3) < 10 && V()) ||
               !AnyRow(6, 25, [&](int x) { return f.B[x] > 9; });
      case 'x': return CountRows(0, 9, [&](int r) { return f.N[r] > 29; }) > 3 || f.histT[0] > 19;
      case 'w': return rr(3) < 5;
      case 'a':
        if (h_ >= 3 * w_ / 2 || CountRows(25, 31, [&](int r) { return f.N[r] > 29; }) >= 3) return true;
        return ORules(ch);
      case 'o':
      case '0': return ORules(ch);
      case 'n':
        if (cr(2) >= 15 || !AnyRow(5, 27, [&](int x) { return f.B[x] > 13; }) || rr(2) < 8) return true;
        return NRules();
      case 'l': return rr(2) > 15;
      case 'I': return rr(2) > 15 || AnyRow(10, 21, [&](int r) { return f.N[r] > 26; }) || h_ >= 5 * w_;
      case '!': return cr(2) + cr(3) > 10 || rr(2) + rr(3) > 1;
      case '3': return cr(3) < 5 || SRules(ch);
      case 'z':
        return AnyRow(10, 21, [&](int r) { return f.N[r] > 20; }) || f.histL[0] + f.histL[1] > 17 || f.cc[30] + f.cc[31] + f.cc[32] >= 2;
      case 'i': return !AnyRow(27, 31, [&](int r) { return f.N[r] > 27 || f.R[r] == 0; });
      case 'p': {
        int z = 0;
        // Keeps the last of rows 0 to 20 where R is 0. When there is none, z stays 0 and the
        // candidate is refused, as it is for a row outside 7 to 15.
        for (int r = 0; r <= 20; ++r) if (f.R[r] == 0) z = r;
        return z < 7 || z > 15 || w_ > (4 * h_) / 5 || rr(2) <= 2;
      }
      // An unconditional refusal takes the character out of the ranking, so the next best
      // candidate can win.
      case '\'': return true;
      case 'k': return true;
      case '5':
        if (cr(4) + cr(5) > 2 || cr(2) + cr(3) < 10 || cr(3) < 6 || rr(0) > 2) return true;
        return SixB(ch);
      case 'b': return SixB(ch);
      case 'f': return true;
      case 'y': return f.histT[0] + f.histT[1] + f.histT[2] + f.histT[3] > 27;
      case 'c': return h_ >= 3 * w_ || cr(3) + cr(4) > 10 || cr(2) <= 6 || rr(3) != 0;
      case 'j': return rr(0) == 0;
      case 'J': return true;
      case 'q':
        return AnyRow(5, 17, [&](int r) { return f.L[r] > 13; }) || AnyRow(14, 18, [&](int x) { return f.T[x] > 13; }) ||
               rr(3) + rr(4) > 4 || f.histL[0] > 17;
      case '7':
        return !AnyRow(0, 10, [&](int r) { return f.N[r] > 27; }) || AnyRow(17, 20, [&](int x) { return f.M[x] > 27; }) || rr(0) > 2;
      case '4': {
        if (!AnyRow(14, 27, [&](int r) { return f.N[r] > 29; }) || rr(2) + rr(3) < 5) return true;
        int multi = 0;
        // Counts rows with K above 1 from row 8 down to the first row with N above 29; at least
        // three are needed.
        for (int r = 8; r < 32 && f.N[r] <= 29; ++r) multi += f.K[r] > 1 ? 1 : 0;
        return multi < 3;
      }
      case 's': return SRules(ch);
      case '1': {
        // The second template must come closer, at 50 or below. The height rule asks for 15 rows
        // when w = 5.
        if (rr(0) > 7 || (c.tmpl == kSecondOne && v > 50) || rr(2) + rr(3) > 7 || h_ < 3 * w_) return true;
        for (int r = 2; r <= 10; ++r) {
          // From row 8 on, a row with L under 2 ends the check early, so larger values below it do
          // not matter.
          if (r > 7 && f.L[r] < 2) break;
          if (f.L[r] > 18) return true;
        }
        return false;
      }
      case '(':
        if (V() && (rr(0) > 1 || cr(3) > 5)) return true;
        return cr(3) > 5 || rr(0) > 0;
      case ')': return cr(3) > 5 || rr(0) > 0;
      case '<':
        // Both tests need vertical text; in horizontal text '<' is never refused.
        if (V() && (rr(0) > 1 || cr(3) > 5)) return true;
        return V() && AnyRow(16, 31, [&](int x) { return f.M[x] > 17; });
      case 'u':
        return AnyRow(13, 18, [&](int r) { return f.N[r] > 20; }) || !AnyRow(0, 13, [&](int x) { return f.T[x] < 4; }) ||
               !AnyRow(13, 18, [&](int x) { return f.T[x] > 10; }) || AnyRow(10, 30, [&](int r) { return f.L[r] > 11; });
      case 'h': return f.histB[0] + f.histB[1] + f.histB[2] >= 20;
      // Characters without a case, such as ',', keep their distance.
      default: return false;
    }
  }
};

}  // namespace

// Ranks the templates by profile distance, puts the ten nearest through Rules, ranks them again
// and checks the winner against the text height. The glyph is the resampled square, while w, h and
// the ink rows describe the run before sampling.
int MatchSmallGlyph(const unsigned char* glyph, int w, int h, int inkTop, int inkBottom, int Ht, int direction) {
  GlyphFeatures f = ComputeGlyphFeatures(glyph);
  Candidate all[kTemplateCount];
  for (int t = 0; t < kTemplateCount; ++t) {
    int d = 0;
    if (t == kUnusedA || t == kUnusedB) {
      // No rule in Apply lowers a distance for these two characters, so at 200 they cannot reach
      // the pass mark.
      d = 200;
    } else {
      for (int j = 0; j < kProfileBytes; ++j) {
        d += NibbleDistance(kTemplates[t][j] >> 4, f.profile[j] >> 4);
        d += NibbleDistance(f.profile[j] & 15, kTemplates[t][j] & 15);
      }
    }
    all[t] = {t, static_cast<unsigned char>(kTemplateChars[t]), d};
  }
  SortCandidates(all, kTemplateCount);
  Candidate best[kCandidates];
  std::copy(all, all + kCandidates, best);
  int b = best[0].ch;
  // A leading '9' at 61 to 65 is moved under the mark, where its stricter tests in Reject apply.
  if (b == '9' && best[0].v > 60 && best[0].v < 66) best[0].v = 50;
  int d = best[0].v;
  // These exits look at the nearest template before any rule has run, so they give 0 even if
  // another candidate would have passed.
  if (direction == 'V' && (b == ';' || b == ':' || b == '?')) return 0;
  if (direction != 'V' && (b == '[' || b == ']') && w <= 5) return 0;
  // Apply lowers ':' and ';' from any distance, so without this limit a very poor match could come
  // back as 50.
  if (d >= 100) return 0;
  Rules rules(f, w, h, inkTop, Ht, direction);
  for (Candidate& c : best) c.v = rules.Apply(c);
  SortCandidates(best, kCandidates);
  if (best[0].v > kPass) return 0;
  // Only the winner is checked from here on: a failed size test gives 0 and does not fall back to
  // the second candidate.
  int ch = best[0].ch;
  switch (ch) {
    case ',':
    // With Ht = 30 the limit is 20, so a ',' or 'i' 21 rows high gives 0.
    case 'i': return h > (2 * Ht) / 3 ? 0 : ch;
    case '3': return (h < 4 * w && w > 9) ? ch : 0;
    // A '9' lower than half the text height is reported as a comma: with Ht = 30, a height of 14
    // gives ','.
    case '9': return h < Ht / 2 ? ',' : ch;
    case ':':
    case ';':
    case '`': return direction == 'V' ? 0 : ch;
    case ')':
    case '0':
    case '[': return h < Ht / 2 ? 0 : ch;
    case 'J': return w < Ht / 2 ? 0 : ch;
    case 'd': return h <= Ht / 2 ? 0 : ch;
    case 'j':
    // A winning 'j' or 'p' ends as 0, unlike a candidate refused in Reject, which makes room for
    // the next one.
    case 'p': return 0;
    case 'n': return inkBottom <= (3 * Ht) / 4 ? 0 : ch;
    case 'o': return w < h / 3 ? 0 : ch;
    case 'z': return 4 * w < h ? 0 : ch;
    default: return ch;
  }
}

// The tight box gives the size and the sampled pixels, but the run's own T and U are passed on as
// the ink rows.
int GlyphShapeCode(SplitContext& c, int k) {
  const Run& r = c.runs[k];
  int top, bottom;
  if (!TightBox(c, r.S, r.E, r.T, r.U, &top, &bottom)) return 0;
  int w = r.E - r.S + 1, h = bottom - top + 1;
  // Heights of 1 or 2 rows are too little to compare, and a side above kMaxGlyphBox is not tried.
  if (h <= 2 || w > kMaxGlyphBox || h > kMaxGlyphBox || w <= 0) return 0;
  unsigned char glyph[kGlyphSide * kGlyphSide];
  SampleGlyph(w, h, [&](int x, int y) { return Pixel(c, r.S + x, top + y); }, glyph);
  return MatchSmallGlyph(glyph, w, h, r.T, r.U, c.Ht, c.direction);
}

}  // namespace rowsplit::korean
