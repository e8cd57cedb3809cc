// KRWordSeg: word starts of every recognised line from the gaps between its characters,
// written into the characters' spaceKind as the gap before the word in units of the line's
// smallest word gap; and the word starts the pitch of Hangul and Hanja shows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Recognition.h"
#include "kglyphset/KGLYPHSET.h"

namespace {

// Bounds the characters handed to SegmentLine and, doubled, the pruning passes in MarkBreaks.
constexpr int kMaxLineChars = 500;

struct Char {
  _charinfo* node;
  int left, right, top, bottom, type;
  unsigned code;  // code[0]
  int Width() const { return right - left; }
  bool Is(char c) const { return code == static_cast<unsigned char>(c); }
  bool IsAny(const char* set) const {
    for (; *set; ++set)
      if (Is(*set)) return true;
    return false;
  }
};

// The gap x between prev and cur, adjusted for narrow letters and punctuation.
int AdjustedGap(int x, int lim, const Char& prev, const Char& cur, int c1, int cd, int n) {
  // These letter corrections apply only while fewer than a third of the characters have type bit
  // 1. With lim 10, a gap of 8 after an l without bit 4 lowers lim to 8 and the gap to 8 - 8 / 3 =
  // 6. A lowered lim carries over to the later tests.
  if (3 * c1 < n) {
    if (prev.IsAny("liI1")) {
      const int d = x;
      if (1 < d && d < lim) lim = d;
      x -= (prev.type & 4) && prev.IsAny("lI") ? lim / 2 : lim / 3;
    } else if (prev.Is('f') && !(prev.type & 4)) {
      lim = std::min(lim, prev.Width());
      x += lim / 3;
    }
    if (cur.IsAny("liI1")) {
      // Measured again from the boxes, because x may already hold the correction for prev.
      const int d = cur.left - prev.right;
      if (1 < d && d < lim) lim = d;
      x -= (cur.type & 4) && cur.IsAny("lI") ? lim / 2 : lim / 3;
    } else if (cur.IsAny(")*+,./;")) {
      lim = std::min(lim, cur.Width());
      x -= lim / 3;
    } else if (prev.IsAny("*+./")) {
      lim = std::min(lim, prev.Width());
      x -= lim / 3;
    }
  }
  // When more than half the line is digits, a 1 is corrected here in addition to any change above.
  // The result can fall below zero; SegmentLine clamps it.
  if (n < 2 * cd) {
    if (cur.Is('1')) {
      lim = std::min(lim, cur.Width());
      x -= lim / 3;
    }
    if (prev.Is('1')) {
      lim = std::min(lim, prev.Width());
      x -= lim / 2;
    }
  }
  if ((prev.type & 1) && prev.IsAny("f(")) {
    lim = std::min(lim, prev.Width());
    x += lim / 2;
  }
  return x;
}

// g[k] is the gap before character k, and both vectors need n + 1 entries with n at least 1. A
// mark of 1 is a break that may be pruned; 2 is a very wide gap set by the caller, which stays out
// of the mean and is never removed.
void MarkBreaks(std::vector<int>& g, std::vector<int>& mark, int n, int thr) {
  g[n] = g[n - 1];
  long total = 0;
  int counted = 0;
  for (int k = 1; k < n; ++k)
    if (mark[k] != 2) total += g[k], ++counted;
  const int mean = counted ? static_cast<int>(total / counted) : 0;
  std::vector<int> rel(n + 1, 0);
  for (int k = 0; k < n; ++k) {
    if (mark[k] == 2) continue;
    const int cur = g[k];
    int left = k >= 2 ? g[k - 1] : mean;
    int right = k < n - 1 ? g[k + 1] : mean;
    // Neighbours within a fifth of a large gap are passed over, so that adjacent word gaps do not
    // hide each other. For a gap of 20, an 18 is skipped and a 6 is taken; if none differs enough,
    // the last one examined serves.
    if (cur > mean) {
      bool examined = false, found = false;
      int last = left;
      for (int j = k - 1; j > 2; --j) {
        examined = true;
        last = g[j];
        if (std::abs(cur - g[j]) >= cur / 5) {
          left = g[j];
          found = true;
          break;
        }
      }
      if (!found && examined) left = last;
      examined = found = false;
      last = right;
      for (int j = k + 1; j < n; ++j) {
        examined = true;
        last = g[j];
        if (std::abs(cur - g[j]) >= cur / 5) {
          right = g[j];
          found = true;
          break;
        }
      }
      if (!found && examined) right = last;
    }
    left = std::min(left, mean);
    right = std::min(right, mean);
    // Half the gap is weighed against its neighbours. With gap 20, neighbours 4 and 6 and mean 8,
    // the subtracted part is 12.9 cut to 12, so rel is 8.
    rel[k] = cur - static_cast<int>(0.25 * (left + right) + 0.5 * cur + 0.4);
    mark[k] = rel[k] > thr && cur > mean ? 1 : 0;
  }

  // Pruning of weak breaks, until a pass keeps the count of the one before.
  int previous = -1;
  // Each pass drops the weakest breaks first by rel, then by gap width, along with their equals.
  // Among rel values 3, 10 and 11 the average is 8, and 3 goes because 6 < 8.
  for (int pass = 0; pass < 2 * kMaxLineChars; ++pass) {
    int cnt = 0;
    long sum = 0;
    int r = 0;
    for (int k = 0; k < n; ++k)
      if (mark[k] == 1) {
        if (cnt == 0 || rel[k] < r) r = rel[k];
        ++cnt, sum += rel[k];
      }
    const long avgRel = sum / std::max(1, cnt);
    if ((cnt == 2 && 3L * r + 1 < 2 * avgRel) || (cnt > 2 && 2L * r < avgRel))
      for (int k = 0; k < n; ++k)
        if (mark[k] == 1 && rel[k] == r) mark[k] = 0;

    cnt = 0;
    sum = 0;
    int s = 0, e = 0;
    for (int k = 0; k < n; ++k)
      if (mark[k] == 1) {
        if (cnt == 0 || g[k] < s) s = g[k], e = 0;
        if (g[k] == s) ++e;
        ++cnt, sum += g[k];
      }
    long mean2 = 0;
    if (cnt > 0) {
      // From six equal smallest gaps on, half of them leave the mean so they cannot drag it down.
      // Six gaps of 4 and two of 14 give 8 instead of 6, and the 4s are then dropped since 8 < 9.
      const long den = e < 6 ? cnt : cnt - e / 2;
      mean2 = e < 6 ? sum / cnt : den > 0 ? (sum - long(e) * s / 2) / den : 0;
    }
    if ((cnt == 2 && 3L * s + 1 < 2 * mean2) || (cnt > 2 && 2L * s < mean2 + 1))
      for (int k = 0; k < n; ++k)
        if (mark[k] == 1 && g[k] == s) mark[k] = 0;
    if (cnt == previous) break;
    previous = cnt;
  }

  // On short lines a break must exceed every unmarked gap by more than one pixel. With breaks of 9
  // and 15 and an unmarked 8, the 9s are dropped and 15 is tested next.
  if (n < 30) {
    int last = -1;
    for (int pass = 0; pass < n + 1; ++pass) {
      int s = 1000000;
      for (int k = 1; k < n; ++k)
        if (mark[k] == 1) s = std::min(s, g[k]);
      if (s == last) break;
      last = s;
      bool close = false;
      for (int k = 1; k < n; ++k)
        if (mark[k] == 0 && g[k] + 1 >= s) close = true;
      if (close)
        for (int k = 1; k < n; ++k)
          if (mark[k] == 1 && g[k] == s) mark[k] = 0;
    }
  }
}

// Word gap values of one line (0 for characters inside a word).
std::vector<int> SegmentLine(const std::vector<Char>& c, int lineHeight) {
  const int n = static_cast<int>(c.size());
  std::vector<int> out(n, 0);
  if (n == 0) return out;
  long sumW = 0, sumH = 0;
  int c1 = 0, c4 = 0, cd = 0;
  for (const Char& ch : c) {
    sumW += ch.right - ch.left + 1;
    sumH += ch.bottom - ch.top + 1;
    c1 += ch.type & 1;
    c4 += (ch.type >> 2) & 1;
    cd += ch.code >= '0' && ch.code <= '9';
  }
  const double ratio = std::max(1.3, sumW > 0 ? double(sumH) / double(sumW) : 1.3);
  const int avgH = static_cast<int>(n > 1 ? sumH / (n - 1) : sumH);
  const int maxGap = std::max(4 * avgH / 5, lineHeight / 2);

  std::vector<int> g(n + 1, 0), mark(n + 1, 0);
  int twos = 0;
  for (int k = 1; k < n; ++k) {
    // The correction starts from a third of the average height, and overlapping boxes count as no
    // gap.
    g[k] = std::max(0, AdjustedGap(c[k].left - c[k - 1].right, avgH / 3, c[k - 1], c[k], c1, cd, n));
    // Capping keeps one huge gap from swamping the mean. With maxGap 24, a gap of 30 is only
    // capped, while 50 is also marked 2.
    if (g[k] > maxGap) {
      if (g[k] > 2 * maxGap) mark[k] = 2, ++twos;
      g[k] = maxGap;
    }
  }
  // Wide gaps that make up a tenth of the line are its normal spacing, so they go back to
  // MarkBreaks to be judged like the others: 3 among 30 characters are reset, 2 are not.
  if (twos >= 2 && twos >= n / 10)
    for (int k = 1; k < n; ++k)
      if (mark[k] == 2) mark[k] = 0;
  int thr = (avgH + 1) / 12;
  if (3 * c4 > n) thr = static_cast<int>((avgH + 1) / (7 * ratio));
  MarkBreaks(g, mark, n, thr);

  long minGap = sumW;
  for (int k = 1; k < n; ++k)
    if (mark[k] != 0) minGap = std::min<long>(minGap, g[k]);
  // The farthest right edge of the word so far is kept, since a later character's box may end
  // before an earlier one's.
  int wordRight = c[0].right;
  for (int k = 1; k < n; ++k) {
    if (mark[k] == 0) {
      wordRight = std::max(wordRight, c[k].right);
      continue;
    }
    // The raw distance is divided by the smallest break plus one, which avoids division by zero:
    // 25 over 9 + 1 gives 2. The lower clamp keeps each break nonzero, as 0 means inside a word.
    out[k] = static_cast<int>(std::clamp<long>((c[k].left - wordRight) / (minGap + 1), 1, 100));
    wordRight = c[k].right;
  }
  return out;
}

// Hangul syllables and Hanja: the characters of one full pitch.
bool IsFullPitch(std::uint16_t code) {
  const unsigned lead = code & 0xFF, trail = code >> 8;
  return code > 0xFF && lead >= 0xB0 && lead <= 0xFD && trail >= 0xA1 && trail <= 0xFE;
}

}  // namespace

namespace kglyphset {

// Lines of more than ten characters have every spaceKind overwritten. A line too tall for
// segmentation therefore ends with all zeros.
void SegmentLineWords(_lineinfo* line) {
  std::vector<Char> chars;
  for (_charinfo* c = line->chars; c; c = c->next)
    chars.push_back({c, c->left, c->right, c->top, c->bottom, c->type, c->code[0]});
  // Short lines keep the space kinds recognition gave them.
  if (chars.size() <= 10) return;
  std::vector<int> gaps(chars.size(), 0);
  if (line->bottom - line->top < 501) {
    // At most 500 characters are segmented; the rest of a longer line stays one word.
    const std::size_t n = std::min<std::size_t>(chars.size(), kMaxLineChars);
    std::vector<Char> head(chars.begin(), chars.begin() + n);
    const std::vector<int> words = SegmentLine(head, line->bottom - line->top + 1);
    std::copy(words.begin(), words.end(), gaps.begin());
  }
  for (std::size_t i = 0; i < chars.size(); ++i) chars[i].node->spaceKind = static_cast<std::int16_t>(gaps[i]);
  chars[0].node->spaceKind = 0;
}

// Only raises a spaceKind of 0 to 1, so breaks already found keep their values. On longer lines it
// must follow SegmentLineWords, which would erase its marks. Fewer than four adjacent full-pitch
// pairs are too few to judge.
void AddPitchWordGaps(_lineinfo* line) {
  std::vector<_charinfo*> chars;
  for (_charinfo* c = line->chars; c; c = c->next) chars.push_back(c);
  std::vector<std::pair<std::size_t, int>> pitches;  // second character, twice the centre distance
  for (std::size_t k = 1; k < chars.size(); ++k)
    if (IsFullPitch(chars[k]->code[0]) && IsFullPitch(chars[k - 1]->code[0]))
      pitches.emplace_back(k, chars[k]->left + chars[k]->right - chars[k - 1]->left - chars[k - 1]->right);
  if (pitches.size() < 4) return;
  std::vector<int> sorted;
  for (const auto& p : pitches) sorted.push_back(p.second);
  std::sort(sorted.begin(), sorted.end());
  // Fewer than seven gaps in ten are word gaps on any line of words: the pitch three tenths up
  // the order is one inside a word.
  const int inside = sorted[(sorted.size() - 1) * 3 / 10];
  // A pitch must exceed the inside pitch by more than 14 percent: against 68, a 78 is marked and a
  // 77 is not.
  for (const auto& [k, pitch] : pitches)
    if (chars[k]->spaceKind == 0 && 100 * pitch > 114 * inside) chars[k]->spaceKind = 1;
}

}  // namespace kglyphset

void KRWordSeg(_regioninfo* regions) {
  for (_regioninfo* r = regions; r; r = r->next)
    for (_lineinfo* line = r->lines; line; line = line->next) kglyphset::SegmentLineWords(line);
}
