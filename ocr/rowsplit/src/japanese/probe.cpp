// probe.cpp - the Japanese cutter's classifier probe and its two cut-point finders.
#include <algorithm>
#include <cstring>

#include "charlib/records.h"
#include "cutter.h"

namespace rowsplit::japanese {

namespace {

constexpr int kKanaFirst = 6355;
constexpr int kKanaLast = 6523;
// Kana whose glyph is normally narrower than tall.
constexpr int kNarrowKana[] = {6359, 6360, 6361, 6362, 6369, 6370, 6377, 6378, 6394, 6420, 6425,
                               6426, 6427, 6428, 6437, 6438, 6439, 6440, 6441, 6468, 6477, 6478,
                               6481, 6482, 6483, 6487, 6500, 6502, 6510, 6511, 6512, 6513, 6519};
constexpr int kRadicals[] = {2970, 2972, 2977, 2985, 3102, 3108, 3169, 3176, 3191, 3196, 3203, 3497, 3658, 3660, 3934};

}  // namespace

// Both ends of the range count as kana, 6355 as well as 6523.
bool IsKanaClass(int cls) { return cls > kKanaFirst - 1 && cls < kKanaLast + 1; }

bool IsWideKana(int cls) {
  if (!IsKanaClass(cls)) return false;
  return std::find(std::begin(kNarrowKana), std::end(kNarrowKana), cls) == std::end(kNarrowKana);
}

bool IsRadicalClass(int cls) { return std::find(std::begin(kRadicals), std::end(kRadicals), cls) != std::end(kRadicals); }
// 6571 lies outside the kana range, so IsKanaClass() rejects it while this test accepts it. The
// cut rules use the two ka tests together to keep a fragment joined to its other half.
bool IsKaFragmentClass(int cls) { return cls == 6522 || cls == 6571; }
bool IsKaClass(int cls) { return cls == 6365 || cls == 6366 || cls == 6511; }

// Scores the inclusive box c0..c1, r0..r1: it trims the rows to the ink, samples the box into a 64
// x 64 glyph, runs the classifier and adjusts the distance for doubtful classes. The class is left
// in s.lastClass until the next probe. An empty box returns 490 with class 0.
int ProbeBox(CutterState& s, int c0, int c1, int r0, int r1) {
  c0 = std::max(c0, 0);
  c1 = std::min(c1, s.stride - 1);
  r0 = std::max(r0, 0);
  r1 = std::min(r1, s.height - 1);
  s.lastClass = 0;
  if (c1 < c0) return 490;
  // Starts with the rows crossed, so a box without ink normally stays crossed and is caught below.
  // T and B cover whole columns, hence the clamp back to r0 and r1.
  int t = r1, b = r0;
  for (int x = c0; x <= c1; ++x)
    if (s.P[x] != 0) {
      t = std::min<int>(t, s.T[x]);
      b = std::max<int>(b, s.B[x]);
    }
  t = std::max(t, r0);
  b = std::min(b, r1);
  if (b < t) return 490;
  int w = c1 - c0 + 1, h = b - t + 1;
  int col[62];
  // Nearest-column sampling to 62 cells; boxes narrower than that repeat columns. The outermost
  // cells of the glyph stay clear as a border.
  for (int i = 0; i < 62; ++i) col[i] = std::min(c1, c0 + i * w / 62);
  unsigned char glyph[64 * 64];
  std::memset(glyph, 0, sizeof glyph);
  if (s.direction == 'V') {
    // Turns the glyph a quarter clockwise for vertical lines: image columns become glyph rows, and
    // the image's top ends up on the right.
    for (int i = 0; i < 62; ++i)
      for (int j = 0; j < 62; ++j) glyph[(1 + i) * 64 + 1 + j] = static_cast<unsigned char>(s.Ink(col[i], std::min(b, t + (61 - j) * h / 62)));
  } else {
    for (int r = 0; r < 62; ++r) {
      int y = std::min(b, t + r * h / 62);
      for (int i = 0; i < 62; ++i) glyph[(1 + r) * 64 + 1 + i] = static_cast<unsigned char>(s.Ink(col[i], y));
    }
  }
  int along = s.direction == 'V' ? h : w;
  int across = s.direction == 'V' ? w : h;
  // The candidate record sits at the start of a cleared 128-byte area.
  alignas(RECG_CANDIDATES) unsigned char area[128];
  std::memset(area, 0, sizeof area);
  auto* rec = reinterpret_cast<RECG_CANDIDATES*>(area);
  // The record carries input as well: cls[1] to cls[4] pass the image's last row, the trimmed rows
  // and the reference size, and cls[0] and dist[0] are read back as the result.
  rec->cls[1] = static_cast<std::uint16_t>(s.height - 1);
  rec->cls[2] = static_cast<std::uint16_t>(t);
  rec->cls[3] = static_cast<std::uint16_t>(b);
  rec->cls[4] = static_cast<std::uint16_t>(std::max(s.refSize, 0));
  if (s.classify) s.classify(glyph, static_cast<short>(along), static_cast<short>(across), rec, s.direction);
  int c = rec->cls[0];
  int score = rec->dist[0];
  s.lastClass = c;
  // A wide kana read from a box at most two thirds as long as it is across gets 85 in place of its
  // own score; 20 by 30 just qualifies. The radical test comes later, so its 100 is final.
  if (c < 6524 && along <= (2 * across) / 3 && IsWideKana(c)) score = 85;
  if (IsRadicalClass(c)) score = 100;
  return score;
}

// Finds a cut column in from..to by taking one candidate from profile H, favouring the middle, and
// one from the lowest P, then choosing between them. A range that is empty or passes the stride
// returns its clamped start.
int FindValley(const CutterState& s, int from, int to) {
  int st = std::max(from, 0);
  if (to < st || to >= s.stride) return st;
  int r = st + (to - st + 1) / 2;
  int a = s.H[r];
  for (int i = r + 1; i <= to; ++i)
    if (s.H[i] < a - (i - r) / 2) {
      r = i;
      a = s.H[i];
    }
  for (int j = r - 1; j >= st; --j) {
    int p = a;
    a = s.H[j];
    // To the left, a value of half or less also wins at any distance.
    if (a < p - (r - j) / 2 || p / 2 >= a) r = j;
    else a = p;
  }
  int m = st;
  for (int x = st; x <= to; ++x)
    if (s.P[x] <= s.P[m]) m = x;
  // Equal counts leave m at the rightmost column. The H candidate is kept if half its count is
  // below the minimum: 12 against 7 stays, 12 against 4 gives way to m because 12 is over 10.
  int pm = s.P[m];
  if (r == m) return m;
  int c = s.P[r];
  if (c / 2 < pm) return r;
  if ((pm <= 5 && c < s.B[r] - s.T[r] + 1) || c > 10) return m;
  return r;
}

// Walks profile H from peak to peak, keeps the valleys that are deep and narrow enough, and
// returns their number, lowest first. Up to 11 entries are written before filtering, so the
// caller's list needs that much room.
int FindMinima(const CutterState& s, int a, int b, int* list) {
  a = std::max(a, 0);
  b = std::min(b, s.stride - 1);
  auto H = [&](int x) -> int { return x >= 0 && x < kColumns ? s.H[x] : 0; };
  int peak[12] = {};
  int f = 0;
  if (a < b) {
    int p = a;
    for (int x = a + 1; x <= b; ++x)
      if (H(x) < H(x - 1)) {
        p = x - 1;
        break;
      }
    int q = b;
    for (int x = b - 1; x >= p; --x)
      if (H(x) < H(x + 1)) {
        q = x + 1;
        break;
      }
    peak[0] = p;
    int top = H(p);
    if (p < q) {
      int x = p;
      for (;;) {
        while (H(x - 1) >= H(x) && x < q) ++x;
        list[f++] = x - 1;
        if (f > 10) break;
        while (H(x) >= H(x - 1) && x <= q) ++x;
        peak[f] = x - 1;
        top = std::max(top, H(x - 1));
        if (x + 1 >= q) break;
        ++x;
      }
      top = std::max(top, H(q));
    }
    // Ten or more valleys mean a profile too ragged to trust, so all are dropped and the fallback
    // below decides.
    if (f > 9) f = 0;
    int d = std::min(top, 5);
    int kept = 0;
    for (int j = 0; j < f; ++j) {
      int m = list[j];
      if (!(a + 2 < m && m < b - 2)) continue;
      if (!(f < 3 || H(peak[j]) - H(m) >= d)) continue;
      if (!(H(peak[j + 1]) - H(m) >= d)) continue;
      int k = 1;
      // Measures how flat the valley floor is: more than two columns within 2 of the minimum
      // reject it, unless H there is 1 or less.
      for (int x = m + 1; x < peak[j + 1] && std::abs(H(x) - H(m)) <= 2; ++x) ++k;
      for (int x = m - 1; x > peak[j] && std::abs(H(x) - H(m)) <= 2; --x) ++k;
      if (!(k <= 2 || H(m) <= 1)) continue;
      list[kept++] = m;
    }
    // Stable order by extent, smallest first.
    for (int i = 1; i < kept; ++i)
      for (int j = i; j > 0 && H(list[j]) < H(list[j - 1]); --j) std::swap(list[j], list[j - 1]);
    if (kept > 0) return kept;
  }
  // Without a usable valley, takes the lowest P between a quarter and one and a half pitches: a =
  // 100, b = 200 and a pitch of 40 search 110 to 160. Equal counts move the choice to the right.
  int hi = std::min(a + 3 * s.pitch / 2, b - 5);
  int lo = std::min(a + s.pitch / 4, hi);
  hi = std::clamp(hi, 0, kColumns - 1);
  lo = std::clamp(lo, 0, hi);
  int cand = lo, low = s.P[lo], found = 0;
  for (int x = lo; x <= hi; ++x)
    if (s.P[x] <= low) {
      cand = x;
      low = s.P[x];
      if (++found == 32) break;
    }
  list[0] = cand;
  return 1;
}

}  // namespace rowsplit::japanese
