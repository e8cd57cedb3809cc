// runs.cpp - the marking walks of the Latin-run finder. A character the library read as one of
// its own script but whose size, place or score sets it apart from its neighbours joins the
// Latin run beside it; small strokes (dots, commas, dashes) become marks and end the run.
#include "runs.h"

#include <algorithm>
#include <cstdlib>

namespace rowsplit::post {

// Lays a line's characters out along one axis and rewrites their classes round each Latin run.
// LineItems swaps the axes of a vertical line, so x runs along the line and y across it in both
// walks. Walk picks the reference sizes, from MeasureLineHangul or from the region, and both walks
// then go through the shared class array from the start, scanning up to three characters before a
// Latin run and three after it. A class changed by one step is seen by the next, so a run can grow
// outward, and the order of the tests decides the result.
std::vector<LineItem> LineItems(const _lineinfo* line, bool vertical) {
  std::vector<LineItem> items;
  for (const _charinfo* c = line->chars; c && static_cast<int>(items.size()) < kMaxLineItems; c = c->next) {
    LineItem it;
    if (!vertical) { it.x0 = c->left; it.x1 = c->right; it.y0 = c->top; it.y1 = c->bottom; }
    else { it.x0 = c->top; it.x1 = c->bottom; it.y0 = c->left; it.y1 = c->right; }
    it.score = c->score[0];
    it.code = c->nCand > 0 ? c->code[0] : 0;
    it.symbol = c->type & 0x800;
    // Blank columns since the previous character: an end at 20 and a start at 25 give 4. Overlaps
    // are negative.
    it.gap = items.empty() ? 0 : it.x0 - items.back().x1 - 1;
    items.push_back(it);
  }
  items.emplace_back();  // the zero entry after the last character
  return items;
}

bool IsSyllable(Script script, int code) {
  const int lead = code & 0xFF, trail = (code >> 8) & 0xFF;
  if (script == Script::kKorean) return lead >= 0xB0 && lead <= 0xC9 && trail >= 0xA0 && trail <= 0xFE;
  // The lead byte is stored low, so the bytes are swapped to compare codes in order: 0x9F82
  // becomes 0x829F and passes. Both range ends are exclusive.
  const int value = (lead << 8) | trail;
  return (value > 0x829D && value < 0x839F) || value == 0x815B || value == 0x8D48;
}

LineMeans MeasureLineHangul(bool vertical, const _lineinfo* line, const PostContext& ctx) {
  const int limit = std::min(ctx.measure.lineSize / 2, 16);
  long across = 0, along = 0;
  int count = 0;
  for (const _charinfo* c = line->chars; c; c = c->next) {
    std::uint16_t code = c->nCand > 0 ? c->code[0] : 0;
    if (code < 0x80 || !IsCleanDoubleByte(ctx.script, code) || c->score[0] >= 85) continue;
    int h = c->bottom - c->top, w = c->right - c->left;
    int ac = vertical ? w : h, al = vertical ? h : w;
    // Small characters and, below, those far from square are left out, so that punctuation and
    // narrow glyphs do not pull the means down. For lineSize 24 the limit is 12, and from 32 on it
    // is 16.
    if (ac <= limit || al <= limit) continue;
    double ratio = double(ac) / al;
    if (ratio <= 0.6 || ratio >= 1.5) continue;
    across += ac;
    along += al;
    ++count;
  }
  // One character is too thin a basis for a mean. The region's line size returned here cannot
  // exceed one and a half times itself, so Walk then falls back on the region's sizes.
  if (count < 2) return {ctx.measure.lineSize, ctx.measure.charWidth};
  return {static_cast<int>(across / count), static_cast<int>(along / count)};
}

namespace {

// What both walks share: the line, its reference sizes and the classes being rewritten.
struct Walk {
  const std::vector<LineItem>& it;
  std::vector<std::uint8_t>& cls;
  const PostContext& ctx;
  int n = 0;
  int T = 0;              // the line's extent across, without the +1
  int lineY0 = 0, lineY1 = 0;  // the line across, in line coordinates
  // Reference size across the line, along it, and the larger of the two.
  int A = 0, L = 0, M = 0;
  bool unlike = false;    // the line's size is far from its region's
  bool ownMeans = false;  // the line's own characters give the reference sizes
  bool japanese = false;

  Walk(const _lineinfo* line, bool vertical, std::vector<std::uint8_t>& c, const std::vector<LineItem>& items,
       const PostContext& context)
      : it(items), cls(c), ctx(context) {
    n = static_cast<int>(cls.size());
    japanese = ctx.script == Script::kJapanese;
    T = vertical ? line->right - line->left : line->bottom - line->top;
    lineY0 = vertical ? line->left : line->top;
    lineY1 = vertical ? line->right : line->bottom;
    const int lineSize = ctx.measure.lineSize;
    LineMeans means = MeasureLineHangul(vertical, line, ctx);
    // The line's own characters are the measure once they are over one and a half times the
    // region's line size, above 45 for 30; unlike then stays false.
    if (means.across > lineSize * 3 / 2) {
      A = means.across;
      L = means.along;
      ownMeans = true;
    } else {
      A = vertical ? ctx.measure.charWidth : ctx.measure.charHeight;
      L = vertical ? ctx.measure.charHeight : ctx.measure.charWidth;
      unlike = std::abs(T - lineSize) > std::min(lineSize, 40) || T > 80 || lineSize > 80;
    }
    M = std::max(A, L);
  }
  // An index past the end lands on the zero entry, so items must hold one more entry than cls. The
  // last character thus has a following gap of 0 and fails the tests that ask for space after it.
  const LineItem& at(int k) const { return it[static_cast<size_t>(std::clamp(k, 0, n))]; }
  int nextGap(int k) const { return at(k + 1).gap; }
  int nextScore(int k) const { return at(k + 1).score; }
  bool syllable(int k) const { return IsSyllable(ctx.script, at(k).code); }
  std::uint8_t& c(int k) { return cls[static_cast<size_t>(k)]; }
  bool small(int k) const { return (at(k).w() < 4 && at(k).h() < 4) || at(k).w() + at(k).h() < 10; }
};

// Horizontal ------------------------------------------------------------------------------

struct HorizontalWalk : Walk {
  using Walk::Walk;
  int bound() const { return japanese ? T / 3 + 1 : T / 4 + 1; }
  bool markCondition(int k) const {  // rule 2(a): a small stroke above or below the middle
    const LineItem& x = at(k);
    const int h = x.h(), w = x.w();
    // A large y0 - lineY0 means the stroke sits low, a large lineY1 - y1 that it sits high. A high
    // stroke may be up to half the line's extent wide, a low one is held to the tighter bound.
    return std::min(T / 6, 8) < h && h <= bound() &&
           ((w <= bound() && x.y0 - lineY0 > A / 2 + 2) || (w <= T / 2 && lineY1 - x.y1 > A / 2 + 2));
  }
  bool sizeDiffers(int k) const {  // rule 7: its size or aspect is off the mean by a fifth
    const LineItem& x = at(k);
    const long h = x.h(), w = x.w();
    // The last test compares h / w with A / L without dividing and allows a difference of 0.2. For
    // A and L 30, a character 34 wide and 26 high passes the size limits but differs in aspect, as
    // 5 * 240 > 1020.
    return h < 8 * A / 10 || h > 12 * A / 10 || w < 8 * L / 10 || w > 12 * L / 10 || 5 * std::labs(L * h - A * w) > L * w;
  }

  // One scanned character; true when the scan stops.
  bool scan(int k, bool backwards) {
    const LineItem& x = at(k);
    const int h = x.h(), w = x.w();
    // The gap on the side that faces the run: going backwards it is the one after the character.
    const int g = backwards ? nextGap(k) : x.gap;
    const bool apart = backwards ? (k == 0 || x.gap > 2) : x.gap > 2;
    // A free-standing, well scored character of normal size ends the scan, as does one of the
    // library's own class with a clear gap to the run. This comes before any rewriting, so such a
    // character keeps its class.
    if ((apart && nextGap(k) > 2 && x.score < 60 && w > L / 2 && std::abs(h - A) < A / 6) ||
        (c(k) == kOwn && g > A / 5 && h > A / 2 && w > L / 2))
      return true;
    if (!unlike) {
      if (markCondition(k)) { c(k) = kMark; return true; }
      if (h > T / 2 && w < T / 3 && g > L / 6 && c(k) != kDoubtful) { c(k) = kMark; return true; }
    }
    if (small(k) && nextGap(k) > 3) { c(k) = kMark; return true; }
    if (h < A / 5 && w > 3 * h && nextScore(k) <= 84) { c(k) = kMark; return true; }
    // Classes set earlier in the same scan count here, so doubtful characters can join the run one
    // after another.
    const bool nextToRun = backwards ? (k + 1 < n && c(k + 1) == kLatin) : (k > 0 && c(k - 1) == kLatin);
    const bool freeOfSyllable = !syllable(k) || x.score > 84;
    if (c(k) == kDoubtful && nextToRun && g < 6 && ((backwards || japanese) ? freeOfSyllable : true)) {
      c(k) = kLatin;
      return false;
    }
    if (g > 2 * T) return true;
    // No contact with the run is needed here: a character of odd size within the scan's reach
    // turns Latin, and the scan goes on.
    if (!unlike && !syllable(k) && sizeDiffers(k)) c(k) = kLatin;
    return false;
  }

  // The doubtful rule; true when the character became Latin.
  bool doubtful(int k) {
    const LineItem& x = at(k);
    // Well spaced, fairly scored and of normal size, it stays doubtful before the mark and size
    // rules can touch it.
    if ((k == 0 || x.gap >= 6) && nextGap(k) >= 6 && x.score < 80 && x.w() > L / 2 && std::abs(x.h() - A) < A / 6)
      return false;
    if ((japanese || x.score < 100) && markCondition(k)) { c(k) = kMark; return false; }
    if (small(k)) { c(k) = kMark; return false; }
    if ((!japanese || !syllable(k)) && sizeDiffers(k)) { c(k) = kLatin; return true; }
    return false;
  }

  void run() {
    bool scanned = false;
    for (int i = 0; i < n;) {
      if (c(i) == kLatin) {
        if (!scanned) {
          // The flag is set after one backward scan, so the remaining characters of the run do not
          // repeat it; the first character after the run clears it.
          for (int j = i - 1; j >= std::max(i - 3, 0); --j)
            if (c(j) != kLatin && scan(j, true)) break;
          scanned = true;
        }
      } else if (scanned) {
        for (int k = i; k < std::min(i + 3, n); ++k)
          if (c(k) != kLatin && scan(k, false)) break;
        scanned = false;
      } else if (c(i) == kDoubtful && !unlike && doubtful(i)) {
        // Without the increment the same character comes round as Latin and starts its own
        // backward scan. It cannot loop, as its class is no longer doubtful. The first character
        // has nothing before it to scan.
        if (i > 0) continue;  // looked at again as a Latin character
      }
      ++i;
    }
  }
};

// Vertical --------------------------------------------------------------------------------

struct VerticalWalk : Walk {
  using Walk::Walk;
  bool skip(int k) { return c(k) == kLatin || c(k) == kLatinAsRead; }
  bool markCondition(int k, bool backwards) const {  // rule 2(a): a small stroke off the middle
    const LineItem& x = at(k);
    const int h = x.h(), w = x.w();
    if (!(std::min(A / 6, 8) <= h && h <= M / 3 + 3 && w < M / 2)) return false;
    const int d1 = x.y0 - lineY0, d2 = lineY1 - x.y1;
    // Going backwards, a stroke near the middle needs 2 pixels less clearance on both sides to
    // become a mark.
    const int both = backwards ? A / 3 - 2 : A / 3;
    return d1 > M / 2 + 2 || d2 > M / 2 + 2 || (d1 > both && d2 > both);
  }
  bool sizeDiffers(int k, int slack) const {
    const LineItem& x = at(k);
    const long h = x.h(), w = x.w();
    // The slack widens the size limits but not the aspect test. A scan beside a run passes 3, the
    // doubtful rule a more lenient 5.
    return w < 8 * L / 10 - slack || w > 12 * L / 10 + slack || h < 8 * A / 10 - slack || h > 12 * A / 10 + slack ||
           5 * std::labs(A * w - L * h) > A * h;
  }

  bool scan(int k, bool backwards) {
    const LineItem& x = at(k);
    const int h = x.h(), w = x.w();
    const int g = backwards ? nextGap(k) : x.gap;
    const bool apart = backwards ? (k == 0 || x.gap > 2) : x.gap > 2;
    if (apart && nextGap(k) > 2 && x.score < 60 && h > A / 2 + 5 && std::abs(w - L) < L / 6) return true;
    if (!unlike) {
      if (markCondition(k, backwards)) { c(k) = kMark; return true; }
      // A thin stroke about as long as a character, such as a dash along the line, becomes a mark.
      if (h <= M / 3 && M / 2 < w && w <= M + 3) { c(k) = kMark; return true; }
    }
    if (small(k) && nextGap(k) > 3) { c(k) = kMark; return true; }
    const bool nextToRun = backwards ? (k + 1 < n && c(k + 1) == kLatin) : (k > 0 && c(k - 1) == kLatin);
    // Contact and a gap under a third of L are enough here; a syllable code does not hold the
    // character back.
    if (c(k) == kDoubtful && nextToRun && g < L / 3) {
      c(k) = kLatin;
      return false;
    }
    if (g > 2 * T) return true;
    if (!syllable(k) && sizeDiffers(k, 3)) c(k) = kLatin;
    return false;
  }

  bool doubtful(int k) {
    const LineItem& x = at(k);
    if (!unlike && (k == 0 || x.gap >= 3) && nextGap(k) >= 3 && x.score < 60 && x.h() > A / 2 + 5 &&
        std::abs(x.w() - L) < L / 6)
      return false;
    if (markCondition(k, false)) { c(k) = kMark; return false; }
    if (small(k)) { c(k) = kMark; return false; }
    if (!syllable(k) && sizeDiffers(k, 5)) { c(k) = kLatin; return true; }
    return false;
  }

  // Where one character of another class sits between two Latin ones, it joins them when its
  // gaps are small or its size is unlike the region's characters.
  void closeSingleGaps() {
    const int cw = ctx.measure.charWidth, ch = ctx.measure.charHeight;
    for (int i = 0; i + 2 < n;) {
      if (!(c(i) == kLatin && !skip(i + 1) && c(i + 2) == kLatin)) { ++i; continue; }
      const int k = i + 1;
      // A mark between two Latin characters stays a mark, so it still parts them.
      if (c(k) != kMark) {
        const LineItem& x = at(k);
        const long along = x.w(), across = x.h();
        const int small = std::max(cw / 4, 10);
        const bool close = x.gap < small && nextGap(k) < small;
        // The added 5 shifts both limits upward: with charHeight 40 a length along the line under
        // 37 or over 53 is off size.
        const bool offSize = along < 8 * ch / 10 + 5 || along > 12 * ch / 10 + 5 || across < 8 * cw / 10 + 5 ||
                             across > 12 * cw / 10 + 5 || 5 * std::labs(cw * along - ch * across) > cw * across;
        if (close || offSize) c(k) = kLatin;
      }
      i += 2;  // on from the closing Latin character
    }
  }

  void run() {
    bool scanned = false;
    for (int i = 0; i < n;) {
      if (c(i) == kLatin) {
        if (!scanned) {
          for (int j = i - 1; j >= std::max(i - 3, 0); --j)
            if (!skip(j) && scan(j, true)) break;
          scanned = true;
        }
      } else if (scanned) {
        for (int k = i; k < std::min(i + 3, n); ++k)
          if (!skip(k) && scan(k, false)) break;
        scanned = false;
      } else if (c(i) == kDoubtful && doubtful(i)) {
        if (i > 0) continue;
      }
      ++i;
    }
    // The rule measures against the region's characters, so it is skipped where the line's own
    // means replaced them.
    if (!ownMeans && ctx.measure.regionKind != 3) closeSingleGaps();
    for (int i = 0; i < n; ++i) {
      if (c(i) != kLatin) continue;
      const int before = i > 0 ? c(i - 1) : -1, after = i + 1 < n ? c(i + 1) : -1;
      // A single Latin character beside one marked as read takes that class, unless its other
      // neighbour is Latin; two Latin characters in a row hold each other. The -1 at the line's
      // ends matches no class.
      if ((before == kLatinAsRead && after != kLatin) || (after == kLatinAsRead && before != kLatin)) c(i) = kLatinAsRead;
    }
  }
};

}  // namespace

void MarkLatinHorizontal(const _lineinfo* line, std::vector<std::uint8_t>& cls, const std::vector<LineItem>& items,
                         const PostContext& ctx) {
  // The items must come from LineItems with the same orientation as the walk, here horizontal,
  // since the walk reads x as along the line.
  HorizontalWalk(line, false, cls, items, ctx).run();
}

void MarkLatinVertical(const _lineinfo* line, std::vector<std::uint8_t>& cls, const std::vector<LineItem>& items,
                       const PostContext& ctx) {
  VerticalWalk(line, true, cls, items, ctx).run();
}

}  // namespace rowsplit::post
