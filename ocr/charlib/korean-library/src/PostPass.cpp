// The dictionary variant's pass over the finished result list: word starts, re-segmentation of
// runs of doubtful characters over a lattice of box merges, 다 ending ㅂ니다, 여 and 였 after 하,
// the word check with the trie, syllables cut in two read as one again, syllables cut before
// the last stroke of their vowel joined again, sentence-final full stops, half-width folding and
// the folding of confident scores.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "ClassSets.h"
#include "Recognition.h"
#include "Syllables.h"
#include "charlib/korean_classes.h"
#include "kglyphset/KGLYPHSET.h"

namespace kglyphset {
namespace {

constexpr int kMaxRun = 128;
constexpr int kMaxSpan = 5;
constexpr int kClassD = 7251;
// Distance under which two boxes classified as one are taken for the syllable they make.
constexpr int kJoinedSyllableLimit = 100;
constexpr std::uint16_t kNotComputed = 65535, kRawCost = 65534, kFixedCost = 65533;

constexpr std::uint16_t Code(unsigned lead, unsigned trail) { return static_cast<std::uint16_t>(lead | (trail << 8)); }
constexpr std::uint16_t kDa = Code(0xB4, 0xD9);  // 다

bool IsDigitCode(std::uint16_t code) { return code >= '0' && code <= '9'; }

struct Span {
  std::uint16_t cost = kNotComputed;
  int count = 0;
  std::int32_t cls[11];
  std::int32_t dist[11];
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Cost of a span from its candidates (the span cost rules); may change its first classes.
int SpanCost(Span& s, int size, int top, std::int32_t aux0, bool vertical) {
  const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
  const int d = s.dist[0];
  const int t3 = size / 3, t2 = size / 2;
  std::int32_t& c0 = s.cls[0];
  int cost = d;
  auto firstThree = [&](int cls) {
    for (int i = 0; i < std::min(3, s.count); ++i)
      if (s.cls[i] == cls) return true;
    return false;
  };
  const bool smallMark = c0 == 7335 || c0 == 7336 || c0 == 7337 || c0 == 7326 || c0 == 7302 || c0 == 7303 ||
                         c0 == 7304 || c0 == 7381 || c0 == 7345 || c0 == 7415 || c0 == 7344 || c0 == 7414 ||
                         c0 == 7334 || c0 == 7409 || c0 == 7310 ||
                         (c0 == 7300 && top > 2 * t3);
  if (w < 4 && h < 4) {
    cost = d + 20;
  } else if (w < 2 * t3 && firstThree(7381)) {
    c0 = 7381;
    cost = d / 3;
  } else if (h < t3 && smallMark) {
    cost = d - 30;
    if (c0 == 7310 && top > t3) c0 = 7301;
  } else {
    const int lower = 7274, upper = 7248;
    const bool quote = c0 == 7338 || c0 == 7339;
    const bool bar = c0 == upper + ('J' - 'A') || c0 == 7356 || c0 == 7426 || c0 == 7239 ||
                     c0 == lower + ('l' - 'a') || c0 == lower + ('j' - 'a') || c0 == 7344 || c0 == 7414 ||
                     c0 == upper + ('I' - 'A') || c0 == 7357 || c0 == 7427 || c0 == 7359;
    if (quote && top < t3 && h < t2 && w < t2) {
      cost = d - 70;
    } else if (bar && h < t3) {
      for (int i = 1; i < std::min(8, s.count); ++i)
        if (s.cls[i] >= 7336 && s.cls[i] <= 7339) {
          std::swap(s.cls[0], s.cls[i]);
          std::swap(s.dist[0], s.dist[i]);
          cost = s.dist[0] - 30;
          break;
        }
    } else if (c0 >= 7238 && c0 <= 7247) {
      cost = d - 60;
    } else if ((c0 >= upper && c0 < upper + 26) || ((c0 == 7354 || c0 == 7355) && top > t3)) {
      cost = d - 20;
    } else if (w < size && (((c0 == 7341 || c0 == 7411) && h > t2) || c0 == 7329 || c0 == 7345 || c0 == 7415 ||
                            c0 == 7344 || c0 == 7414 || c0 == 7383 || c0 == 7241)) {
      cost = d - 30;
    } else if ((c0 == 1031 || c0 == 51 || c0 == 1155 || c0 == 1603) && d < 50) {
      cost = 10;
    } else if ((c0 == 159 || c0 == 1547 || c0 == 51 || c0 == 1155 || c0 == 773 || c0 == 0 || c0 == 1410 ||
                c0 == 1353) && d > 50 && d < 150) {
      cost = d - 50;
    } else if (c0 == 7369 || c0 == 7321 || c0 == 7395) {
      cost = 2 * d;
    } else if ((c0 == 7311 || c0 == 7374) && size - top < top) {
      c0 = 7302;
    } else if (c0 == 7310 && size - top < top && vertical) {
      c0 = 7301;
    } else {
      const std::pair<int, int> second[] = {{2344, 2210}, {1563, 1685}, {2342, 2208}, {159, 0}, {889, 773}};
      bool changed = false;
      for (const auto& [from, to] : second)
        if (c0 == from && s.count > 1) s.cls[1] = to, changed = true;
      if (c0 == 4 && aux0 == 4 && s.count > 1) s.cls[1] = 15, changed = true;
      if (!changed && (c0 == 2208 || c0 == 2210 || c0 == 1561)) cost = d - 30;
    }
  }
  if (c0 == 7304 && top > 2 * t3) c0 = 7303;
  else if (c0 == 7302 && top < t3) c0 = 7312;
  else if (c0 == 7336 && top > t3) c0 = 7303;
  else if (c0 == 7337 && top > t3) c0 = 7302;
  return cost < 0 ? 10 : cost;
}

struct RunChar {
  _charinfo* node;
  int left, right, top, bottom, space;
};

}  // namespace

int SplitColumnOfD(const RecogCall& call, int left, int right, int top, int bottom) {
  if (right <= left) return left;
  const int row = (call.pageWidth + 7) / 8;
  auto PageInk = [&](const RecogCall&, int x, int y) {
    if (!call.page || x < 0 || y < 0 || x >= call.pageWidth || y >= call.pageHeight) return 0;
    return (call.page[std::size_t(y) * row + x / 8] & (0x80 >> (x % 8))) != 0 ? 1 : 0;
  };
  // Per column of the box: its ink, and the number of separate ink runs from top to bottom. A
  // column between two strokes has little ink and crosses few strokes.
  auto ink = [&](int x) {
    int count = 0;
    for (int y = top; y <= bottom; ++y) count += PageInk(call, x, y);
    return count;
  };
  auto runs = [&](int x) {
    int count = 0;
    bool inside = false;
    for (int y = top; y <= bottom; ++y) {
      const bool on = PageInk(call, x, y);
      count += on && !inside;
      inside = on;
    }
    return count;
  };
  const int mid = left + (right - left) / 2;
  const int from = std::max(left, mid - 3), to = std::min(right - 1, mid + 3);
  int best = std::clamp(mid, from, to);
  int bestInk = ink(best), bestRuns = runs(best);
  for (int x = from; x <= to; ++x) {
    if (x == best) continue;
    const int v = ink(x), r = runs(x);
    const bool better = x > best ? v < bestInk - (x - best) / 4 : v <= bestInk;
    if (better && r <= bestRuns) best = x, bestInk = v, bestRuns = r;
  }
  return best;
}

namespace {

// Re-segments characters s..e of a line; the number of characters now in their place (0: the
// run is unchanged).
int ResegmentRun(RecogCall& call, _lineinfo* line, _charinfo* s, _charinfo* e, int hint, char direction) {
  std::vector<RunChar> run;
  for (_charinfo* c = s;; c = c->next) {
    run.push_back({c, c->left, c->right, c->top, c->bottom, c->spaceKind});
    if (c == e || !c->next || run.size() > kMaxRun) break;
  }
  int n = static_cast<int>(run.size());
  if (n > kMaxRun) return 0;
  // The run's own characters; a box cut in two below gives two positions of one character.
  std::vector<_charinfo*> originals;
  for (const RunChar& rc : run) originals.push_back(rc.node);
  const int originalCount = n;
  std::vector<bool> cut(n + 1, false);
  const bool vertical = direction == 'V';
  int minLeft = INT_MAX, minTop = INT_MAX, maxW = 0, small = 0;
  long sumH = 0;
  const int H = line->bottom - line->top + 1;
  for (const RunChar& c : run) {
    minLeft = std::min(minLeft, c.left);
    minTop = std::min(minTop, c.top);
    maxW = std::max(maxW, c.right - c.left + 1);
    if (c.bottom - c.top < H / 3) ++small;
    else sumH += c.bottom - c.top + 1;
  }
  const int estH = n > small ? static_cast<int>(sumH / (n - small)) : 0;
  int size;
  if (hint > 0) {
    size = hint;
  } else {
    size = estH;
    if (maxW > 2 * estH || (35 < maxW && maxW < estH) || estH == 0) size = maxW;
    if (hint < 0 && size <= 3 * H / 4 && -hint > size) size = -hint;
  }
  const int third = (size + 2) / 3, half = (size + 1) / 2, quarter = (half + 1) / 2, limit = size + third;

  // spans[k][i]: the span of k + 1 boxes ending at position i (1-based).
  std::vector<std::array<Span, kMaxSpan>> spans(n + 1);
  std::vector<int> preset(n + 1, -1);
  std::vector<std::int32_t> aux(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const _charinfo* c = run[i - 1].node;
    const int score = c->score[0];
    const bool digit = IsDigitCode(c->code[0]);
    Span& single = spans[i][0];
    single.left = run[i - 1].left, single.right = run[i - 1].right;
    single.top = run[i - 1].top, single.bottom = run[i - 1].bottom;
    if (score < 1000 && !digit) {
      single.cost = static_cast<std::uint16_t>(score);
      preset[i] = std::min<int>(c->nCand, 10);
      // The kept candidates as classes, for the rules that look at a neighbour's best class.
      single.count = std::max(1, preset[i]);
      for (int q = 0; q < single.count; ++q) single.cls[q] = charlib::KoreanClassOfCode(c->code[q]), single.dist[q] = score;
    } else if (score > 2000 && score <= 3000 && !digit) {
      single.cost = kRawCost;
    } else if (score > 3000) {
      single.cost = kFixedCost;
    }
  }

  const LineMetrics saved = call.metrics;
  LineMetrics& m = call.metrics;
  m.charAlong = m.charAcross = size;
  m.halfAlong = m.halfAcross = half;
  m.twoThirdsAlong = m.twoThirdsAcross = 2 * (size + 1) / 3;
  call.lineVertical = vertical;
  for (int i = 1; i <= n; ++i) {
    for (int k = 0; k < std::min(i, kMaxSpan); ++k) {
      Span& sp = spans[i][k];
      if (k == 0 && (preset[i] >= 0 || sp.cost == kFixedCost)) continue;
      const bool raw = k == 0 && sp.cost == kRawCost;
      if (k > 0) {
        const int extent = vertical ? run[i - 1].bottom - run[i - 1 - k].top : run[i - 1].right - run[i - 1 - k].left;
        if (extent > limit) break;
        int widest = 0;
        sp.left = INT_MAX, sp.top = INT_MAX, sp.right = INT_MIN, sp.bottom = INT_MIN;
        for (int j = i - 1 - k; j <= i - 1; ++j) {
          sp.left = std::min(sp.left, run[j].left), sp.right = std::max(sp.right, run[j].right);
          sp.top = std::min(sp.top, run[j].top), sp.bottom = std::max(sp.bottom, run[j].bottom);
          if (j < i - 1) widest = std::max(widest, run[j + 1].left - run[j].right);
        }
        if (widest > quarter && widest > 4) break;
      }
      sp.cost = kNotComputed;
      RECG_CANDIDATES cand{};
      const int x0 = vertical ? sp.top : sp.left, x1 = vertical ? sp.bottom : sp.right;
      const int y0 = vertical ? sp.left : sp.top, y1 = vertical ? sp.right : sp.bottom;
      const int found = std::min(10, ClassifyBox(call, x0, x1, y0, y1, size, size, cand, direction, 0));
      if (found <= 0) continue;
      sp.count = found;
      for (int j = 0; j < found; ++j) sp.cls[j] = cand.cls[j], sp.dist[j] = cand.dist[j];
      if (k == 0) aux[i] = static_cast<std::int16_t>(cand.aux[0]);
      // A box of a horizontal line read as a poor D wider than a third of the character is two
      // characters: it is cut near its middle into two positions of the lattice, and the first
      // is classified again.
      if (k == 0 && !vertical && !cut[i] && n < kMaxRun && cand.cls[0] == kClassD && cand.dist[0] > 100 &&
          run[i - 1].right - run[i - 1].left > third) {
        const RunChar whole = run[i - 1];
        const int c = SplitColumnOfD(call, whole.left, whole.right, whole.top, whole.bottom);
        if (c >= whole.left && c < whole.right) {
          run[i - 1].right = c;
          run.insert(run.begin() + i, RunChar{whole.node, c + 1, whole.right, whole.top, whole.bottom, 0});
          spans.insert(spans.begin() + i + 1, std::array<Span, kMaxSpan>{});
          preset.insert(preset.begin() + i + 1, -1);
          aux.insert(aux.begin() + i + 1, 0);
          cut.insert(cut.begin() + i + 1, true);
          cut[i] = true;
          ++n;
          Span& second = spans[i + 1][0];
          second.left = c + 1, second.right = whole.right, second.top = whole.top, second.bottom = whole.bottom;
          Span& first = spans[i][0];  // the insertion may have moved the spans
          first = Span{};
          first.left = whole.left, first.right = c, first.top = whole.top, first.bottom = whole.bottom;
          k = -1;  // the first half from its single box on
          continue;
        }
      }
      int cost;
      if (raw) {
        cost = sp.dist[0];
      } else {
        sp.cls[found] = -1;
        RerankCandidates(call, sp.cls, sp.dist, call.metrics, call.glyph, call.boxAlong, call.boxAcross);
        sp.count = SortCandidates(sp.cls, sp.dist, found);
        const int top = vertical ? sp.left - minLeft : sp.top - minTop;
        cost = SpanCost(sp, size, top, static_cast<std::int16_t>(cand.aux[0]), vertical);
      }
      cost += 15 * k;
      auto single = [&](int at) { return at >= 1 ? int{spans[at][0].cost} : int{kNotComputed}; };
      if (k == 1 && cost > 150 && single(i) < 120 &&
          (single(i - 1) < 120 || run[i - 2].right - run[i - 2].left + 1 < quarter))
        cost += single(i);
      const int best = sp.cls[0];
      if (best == 7285 && i >= 2 && spans[i - 1][0].count > 0 && spans[i - 1][0].cls[0] == 460) {
        cost += 80;
      } else if ((best == 7333 || best == 7305) && i >= 2 && spans[i - 1][1].count > 0 &&
                 (spans[i - 1][1].cls[0] == 549 || spans[i - 1][1].cls[0] == 432)) {
        spans[i - 1][1].cls[0] = 432;
        sp.cls[0] = 7303;
      } else if (InConfusableSet(best)) {
        cost += 20;
      }
      sp.cost = static_cast<std::uint16_t>(std::clamp(cost, 0, 65532));
    }
  }
  call.metrics = saved;

  // Cheapest path through the lattice.
  std::vector<long> P(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    P[i] = P[i - 1] + spans[i][0].cost;
    for (int k = 1; k < std::min(i, kMaxSpan); ++k)
      if (spans[i][k].cost != kNotComputed && spans[i][k].count > 0 && P[i - k - 1] + spans[i][k].cost < P[i])
        P[i] = P[i - k - 1] + spans[i][k].cost;
  }
  std::vector<std::pair<int, int>> chosen;  // (k, i), last first
  for (int i = n; i > 0;) {
    int pick = 0;
    for (int k = 0; k < std::min(i, kMaxSpan); ++k) {
      const Span& sp = spans[i][k];
      if (k > 0 && (sp.cost == kNotComputed || sp.count == 0)) continue;
      if (P[i - k - 1] + sp.cost == P[i]) {
        pick = k;
        break;
      }
    }
    chosen.emplace_back(pick, i);
    i -= pick + 1;
  }
  std::reverse(chosen.begin(), chosen.end());
  bool giveUp = false;
  for (const auto& [k, i] : chosen)
    if (spans[i][k].cost > 500) giveUp = true;
  if (giveUp) {
    for (_charinfo* c : originals) {
      if (c->score[0] <= 1000) continue;
      for (int j = 0; j < c->nCand && j < 10; ++j)
        if (c->score[j] >= 1000) c->score[j] = static_cast<std::uint16_t>(c->score[j] - 1000);
      if (c->score[0] > 1000) c->score[0] = static_cast<std::uint16_t>(c->score[0] - 1000);
    }
    return 0;
  }

  // Rewrite the run: drop or add nodes after s, then fill them from the chosen spans.
  const int mcount = static_cast<int>(chosen.size());
  std::vector<_charinfo*> nodes = originals;
  std::vector<_charinfo> keptCopy(n);
  for (int i = 0; i < n; ++i) keptCopy[i] = *run[i].node;
  if (mcount > originalCount) {
    std::vector<_charinfo*> added;
    for (int j = originalCount; j < mcount; ++j) {
      _charinfo* c = new (std::nothrow) _charinfo;
      if (!c) {
        for (_charinfo* a : added) delete a;
        return 0;
      }
      std::memset(c, 0, sizeof *c);
      added.push_back(c);
    }
    _charinfo* after = nodes.back()->next;
    for (_charinfo* a : added) nodes.push_back(a);
    for (std::size_t j = 0; j + 1 < nodes.size(); ++j) nodes[j]->next = nodes[j + 1];
    nodes.back()->next = after;
  } else if (mcount < originalCount) {
    _charinfo* after = nodes.back()->next;
    for (int j = mcount; j < originalCount; ++j) delete nodes[j];
    nodes.resize(mcount);
    nodes.back()->next = after;
  }
  line->nChars = static_cast<std::int16_t>(line->nChars + mcount - originalCount);
  for (int j = 0; j < mcount; ++j) {
    const auto [k, i] = chosen[j];
    const Span& sp = spans[i][k];
    _charinfo* c = nodes[j];
    _charinfo* next = c->next;
    const int firstBox = i - 1 - k;
    if (k == 0 && preset[i] >= 0) {
      *c = keptCopy[i - 1];
    } else {
      std::memset(c, 0, sizeof *c);
      c->nCand = static_cast<std::int16_t>(std::max(1, std::min(5, sp.count)));
      for (int q = 0; q < sp.count && q < 10; ++q)
        c->code[q] = sp.cls[q] >= charlib::kKoreanFirstJamo ? 0 : charlib::KoreanClassCode(sp.cls[q]);
      c->score[0] = sp.cost;
      const int b = sp.cls[0];
      if (b == 1563 || b == 2344 || b == 2342 || b == 159 || b == 889)
        c->score[1] = static_cast<std::uint16_t>(c->score[0] + 20);
      c->type = keptCopy[firstBox].type;
    }
    c->left = INT_MAX, c->top = INT_MAX, c->right = INT_MIN, c->bottom = INT_MIN;
    for (int q = firstBox; q <= i - 1; ++q) {
      c->left = std::min(c->left, run[q].left), c->right = std::max(c->right, run[q].right);
      c->top = std::min(c->top, run[q].top), c->bottom = std::max(c->bottom, run[q].bottom);
    }
    c->spaceKind = static_cast<std::int16_t>(j == 0 ? run[0].space : run[firstBox].space);
    c->next = next;
  }
  return mcount;
}

int SizeHint(const _lineinfo* line) {
  int c = 0;
  long sumW = 0;
  for (const _charinfo* ch = line->chars; ch; ch = ch->next) {
    const unsigned lead = ch->code[0] & 0xFF, trail = ch->code[0] >> 8;
    if (lead >= 0xB0 && lead <= 0xC9 && trail >= 0xB0 && ch->score[0] < 90) ++c, sumW += ch->right - ch->left + 1;
  }
  if (c == 0) return 0;
  int hint = c >= 6 ? static_cast<int>((sumW + c - 1) / c) : -static_cast<int>(sumW / c);
  if (hint > 40) {
    long dev = 0;
    for (const _charinfo* ch = line->chars; ch; ch = ch->next) {
      const unsigned lead = ch->code[0] & 0xFF, trail = ch->code[0] >> 8;
      if (lead >= 0xB0 && lead <= 0xC9 && trail >= 0xB0 && ch->score[0] < 90)
        dev += std::abs(hint - (ch->right - ch->left + 1));
    }
    if ((sumW + dev) / c > (long(hint) * c) / 4) hint = 0;
  }
  return hint;
}

bool Doubtful(const _charinfo* c, int threshold) {
  if (c->score[0] < threshold) return false;
  return !(IsDigitCode(c->code[0]) && c->score[0] <= 1000);
}

void ResegmentDoubtfulRuns(RecogCall& call, _lineinfo* line, int threshold, char direction) {
  const int hint = SizeHint(line);
  _charinfo* prev = nullptr;
  for (_charinfo* c = line->chars; c;) {
    if (!Doubtful(c, threshold)) {
      prev = c;
      c = c->next;
      continue;
    }
    _charinfo* start = prev ? prev : c;
    _charinfo* end = c->next ? c->next : c;
    while (end->next && end->next->score[0] >= 85) end = end->next;
    if (end->next) end = end->next;
    if (start == end) return;
    // The node ahead of the run (null when the run starts the line).
    _charinfo* before = nullptr;
    for (_charinfo* p = line->chars; p && p != start; p = p->next) before = p;
    _charinfo* afterRun = end->next;
    const int m = ResegmentRun(call, line, start, end, hint, direction);
    if (m == 0) {
      prev = end;
      c = afterRun;
      continue;
    }
    _charinfo* last = before ? before->next : line->chars;
    for (int j = 1; j < m && last; ++j) last = last->next;
    prev = last;
    c = last ? last->next : nullptr;
  }
}

// The formal ending ㅂ니다 (합니다, 습니다) ends a word: its last syllable read as 댜 or 타, with 다
// among its candidates, is 다.
void DaEndsFormalEnding(_lineinfo* line) {
  constexpr std::uint16_t kNi = Code(0xB4, 0xCF), kDya = Code(0xB4, 0xF4), kTa = Code(0xC5, 0xB8);
  for (_charinfo* c = line->chars; c && c->next && c->next->next; c = c->next) {
    _charinfo* ni = c->next;
    _charinfo* end = ni->next;
    if (Final(c->code[0]) != kFinalB || ni->code[0] != kNi || ni->spaceKind != 0 || end->spaceKind != 0 ||
        (end->code[0] != kDya && end->code[0] != kTa))
      continue;
    if (end->next && end->next->spaceKind == 0 && charlib::IsHangulCode(end->next->code[0])) continue;
    for (int q = 1; q < std::min<int>(end->nCand, 10); ++q)
      if (end->code[q] == kDa) {
        std::swap(end->code[0], end->code[q]);
        break;
      }
  }
}

// After 하 the vowel ㅓ is ㅕ (하여, 하였): 어 or 었 read right after a 하 of the same word is
// read as 여 or 였 when that is one of its candidates.
void YeoAfterHa(_lineinfo* line) {
  constexpr std::uint16_t kHa = Code(0xC7, 0xCF), kEo = Code(0xBE, 0xEE), kEot = Code(0xBE, 0xFA),
                          kYeo = Code(0xBF, 0xA9), kYeot = Code(0xBF, 0xB4);
  for (_charinfo* c = line->chars; c && c->next; c = c->next) {
    _charinfo* n = c->next;
    if (c->code[0] != kHa || n->spaceKind != 0 || (n->code[0] != kEo && n->code[0] != kEot)) continue;
    const std::uint16_t want = n->code[0] == kEo ? kYeo : kYeot;
    for (int q = 1; q < std::min<int>(n->nCand, 10); ++q)
      if (n->code[q] == want) {
        std::swap(n->code[0], n->code[q]);
        break;
      }
  }
}

// True when the line's last character ends a sentence: 다 or 까 (the endings of statements and
// questions) or a full stop, question or exclamation mark.
bool EndsSentence(const _lineinfo* line) {
  const _charinfo* last = line ? line->chars : nullptr;
  while (last && last->next) last = last->next;
  if (!last) return false;
  switch (last->code[0]) {
    case kDa: case Code(0xB1, 0xEE): case '.': case '?': case '!':
    case Code(0xA1, 0xA3): case Code(0xA3, 0xAE): case Code(0xA3, 0xBF): case Code(0xA3, 0xA1):  // 。．？！
      return true;
    default:
      return false;
  }
}

// A word at either end of a line may be the part of a word broken over two lines and is left
// alone there. Word edges are the start of a region's first line and the end of its last line
// (a table cell's one word is checked like any other), the start of a line after one that ends
// a sentence, and the end of a line that ends one (바랍니다 at a line's end is a whole word).
void CheckWords(RecogCall& call, _lineinfo* line, bool regionStart, bool regionEnd) {
  _charinfo* first = line->chars;
  for (_charinfo* c = first; c;) {
    if (!charlib::IsHangulCode(c->code[0])) {
      c = c->next;
      continue;
    }
    _charinfo* last = c;
    int length = 1;
    while (last->next && last->next->spaceKind == 0 && charlib::IsHangulCode(last->next->code[0]))
      last = last->next, ++length;
    _charinfo* next = last->next;
    if (length >= 2 && (c != first || regionStart) && (next != nullptr || regionEnd)) CheckWord(c, last, 0, &call.word);
    c = next;
  }
}

// What a piece standing right of a syllable adds to its vowel: 'i' for the vertical stroke (ㅣ
// and the bars, ones and Latin I and l it is read as), 'a' for ㅏ, 'e' for ㅓ; 0 otherwise.
char VowelStrokeOf(std::uint16_t code) {
  switch (code) {
    case '1': case 'I': case 'l': case '|':
    case 0xD3A4:  // ㅣ
    case 0xFCA3:  // ｜
    case 0xB1A3:  // １
    case 0xC9A3:  // Ｉ
    case 0xECA3:  // ｌ
      return 'i';
    case 0xBFA4: return 'a';  // ㅏ
    case 0xC3A4: return 'e';  // ㅓ
    default: return 0;
  }
}

// The vowel (Unicode medial index) that a stroke turns `medial` into, or -1.
int JoinedVowel(int medial, char stroke) {
  if (stroke == 'i') {
    static const int kWithBar[21] = {1, -1, 3, -1, 5, -1, 7, -1, 11, 10, -1, -1, -1, 16, 15, -1, -1, -1, 19, -1, -1};
    return kWithBar[medial];
  }
  if (stroke == 'a') return medial == 8 ? 9 : -1;    // ㅗ ㅏ: ㅘ
  if (stroke == 'e') return medial == 13 ? 14 : -1;  // ㅜ ㅓ: ㅝ
  return -1;
}

// A syllable without a final consonant followed close by (no word gap fits) by a tall narrow
// piece that is the last stroke of its vowel (어 and a bar: 에; 고 and ㅏ: 과) becomes the one
// syllable, when the code page holds it and the two stand no wider than a syllable. Horizontal
// lines only.
void JoinVowelStrokes(_lineinfo* line) {
  const int height = line->bottom - line->top + 1;
  if (height <= 0) return;
  for (_charinfo* c = line->chars; c && c->next; c = c->next) {
    _charinfo* p = c->next;
    const char32_t s = SyllableOfCode(c->code[0]);
    const char stroke = VowelStrokeOf(p->code[0]);
    if (!s || !stroke) continue;
    const int index = int(s - kFirstSyllable), final = index % 28, medial = (index / 28) % 21, initial = index / 28 / 21;
    const int joined = JoinedVowel(medial, stroke);
    if (final != 0 || joined < 0) continue;
    const int pieceHeight = p->bottom - p->top + 1, pieceWidth = p->right - p->left + 1;
    if (p->left - c->right > std::max(2, height / 8) || 2 * pieceHeight < height || 2 * pieceWidth > height ||
        4 * (p->right - c->left + 1) > 5 * height)
      continue;
    const std::uint16_t code = CodeOfSyllable(char32_t(kFirstSyllable + (initial * 21 + joined) * 28));
    if (!code) continue;
    c->code[0] = code;
    c->nCand = 1;
    c->right = p->right;
    c->top = std::min(c->top, p->top);
    c->bottom = std::max(c->bottom, p->bottom);
    c->next = p->next;
    delete p;
    --line->nChars;
  }
}

// The one-byte character of a code, full-width forms folded (0 for other two-byte codes).
unsigned OneByteOf(std::uint16_t code) {
  if (code < 0x80) return code;
  if ((code & 0xFF) == 0xA3 && (code >> 8) >= 0xA1) return (code >> 8) - 0x80;
  return 0;
}

bool IsDigitOrLetter(std::uint16_t code) {
  const unsigned c = OneByteOf(code);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsVowelJamo(std::uint16_t code) {
  constexpr int kFirstVowelJamo = charlib::kKoreanFirstJamo + 30;  // ㅏ
  const int cls = charlib::KoreanClassOfCode(code);
  return cls >= kFirstVowelJamo && cls < charlib::kKoreanClassCount;
}

// A piece a cut leaves of a syllable's vowel: a vowel jamo, or the bars, ones, brackets and
// letters a lone vertical stroke (ㅣ, ㅏ, ㅓ) is read as.
bool IsVowelPiece(std::uint16_t code) {
  if (IsVowelJamo(code) || VowelStrokeOf(code)) return true;
  switch (OneByteOf(code)) {
    case '1': case 'I': case 'l': case '|': case ']': case '[': case 'j': case 'J': case 'i': case '!': case 't':
      return true;
    default:
      return false;
  }
}

// A vowel piece standing as a syllable's vowel does in a line of the given height: at least half
// as tall as the line and at most half as wide.
bool IsTallNarrowVowelPiece(const _charinfo* c, int height) {
  const int w = c->right - c->left + 1, h = c->bottom - c->top + 1;
  return IsVowelPiece(c->code[0]) && 2 * h >= height && 2 * w <= height;
}

// A syllable cut in two before the classifier: in a horizontal line, a piece followed close by
// a tall narrow piece of a vowel (ㄱ and ㅏ read as 7 and ㅏ, ㅇ and ㅣ as 0 and l, 흐 and ㅏ for
// 하), or two narrow pieces of a Hanja (卓 and 韋 for 韓), that together stand no wider than a
// syllable. The two boxes are classified as one and become that character when it is a syllable
// or a Hanja read well. Digits and letters among digits and letters stay as they are.
void JoinSplitSyllables(RecogCall& call, _lineinfo* line) {
  const int height = line->bottom - line->top + 1;
  if (height < 12) return;
  const LineMetrics saved = call.metrics;
  LineMetrics& m = call.metrics;
  m.charAlong = m.charAcross = height;
  m.halfAlong = m.halfAcross = (height + 1) / 2;
  m.twoThirdsAlong = m.twoThirdsAcross = 2 * (height + 1) / 3;
  call.lineVertical = false;
  _charinfo* before = nullptr;
  for (_charinfo* c = line->chars; c && c->next; before = c, c = c->next) {
    _charinfo* p = c->next;
    if (p->spaceKind != 0) continue;
    const int cw = c->right - c->left + 1, pw = p->right - p->left + 1;
    const int gap = p->left - c->right - 1;
    const int width = p->right - c->left + 1;
    if (gap > std::max(3, height / 3) || 5 * width > 6 * height) continue;
    const bool vowel = IsTallNarrowVowelPiece(p, height);
    const bool narrow = 10 * cw <= 7 * height && 10 * pw <= 7 * height;
    if (!vowel && !narrow) continue;
    // A vowel jamo never follows a digit or a letter: the digit before it is a syllable's consonant.
    if (IsDigitOrLetter(c->code[0]) && before && c->spaceKind == 0 && IsDigitOrLetter(before->code[0]) &&
        !(vowel && IsVowelJamo(p->code[0])))
      continue;
    // A digit or letter after p counts only when no vowel follows it close (else it is the
    // consonant of the next syllable, cut off its vowel: 체가 read as 지, I, 2 and ㅏ). The vowel
    // is a vowel jamo, or, where c and q are no vowel pieces, a tall narrow vowel piece: 아이
    // read as 0, t, 0 and l.
    const _charinfo* q = p->next;
    const _charinfo* r = q ? q->next : nullptr;
    const bool vowelAfter =
        r && r->spaceKind == 0 &&
        (IsVowelJamo(r->code[0]) ||
         (vowel && !IsVowelPiece(c->code[0]) && !IsVowelPiece(q->code[0]) && IsTallNarrowVowelPiece(r, height)));
    if (IsDigitOrLetter(p->code[0]) && q && q->spaceKind == 0 && IsDigitOrLetter(q->code[0]) && !vowelAfter)
      continue;
    const int top = std::min(c->top, p->top), bottom = std::max(c->bottom, p->bottom);
    RECG_CANDIDATES cand{};
    const int found = std::min(10, ClassifyBox(call, c->left, p->right, top, bottom, height, height, cand, 'H', 0));
    if (found <= 0) continue;
    std::int32_t cls[11], dist[11];
    for (int j = 0; j < found; ++j) cls[j] = cand.cls[j], dist[j] = cand.dist[j];
    cls[found] = -1;
    RerankCandidates(call, cls, dist, call.metrics, call.glyph, call.boxAlong, call.boxAcross);
    const int count = SortCandidates(cls, dist, found);
    if (count <= 0 || cls[0] < 0 || cls[0] >= charlib::kKoreanFirstAscii || dist[0] >= kJoinedSyllableLimit) continue;
    c->nCand = static_cast<std::int16_t>(std::min(count, 5));
    for (int q = 0; q < c->nCand; ++q) {
      c->code[q] = cls[q] >= charlib::kKoreanFirstJamo ? 0 : charlib::KoreanClassCode(cls[q]);
      c->score[q] = static_cast<std::uint16_t>(std::clamp<int>(dist[q], 0, 999));
    }
    c->right = p->right;
    c->top = top;
    c->bottom = bottom;
    c->next = p->next;
    delete p;
    --line->nChars;
  }
  call.metrics = saved;
}

// True when the page has a dot's ink right of c at its foot, before the next character: in a
// horizontal line the lowest third of c's height, from c's right edge for half its height. A
// vertical line's stop stands beside its foot and is taken as there.
bool InkOfStopAfter(const RecogCall& call, const _charinfo* c, bool vertical) {
  if (vertical) return true;
  if (!call.page) return false;
  const int height = c->bottom - c->top + 1;
  const int right = std::min({c->right + height / 2, c->next ? c->next->left - 1 : c->right + height / 2,
                              call.pageWidth - 1});
  const int top = std::max(0, c->bottom - height / 3), bottom = std::min(call.pageHeight - 1, c->bottom + 2);
  const int row = (call.pageWidth + 7) / 8;
  int ink = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = std::max(0, c->right + 1); x <= right; ++x)
      ink += (call.page[std::size_t(y) * row + x / 8] & (0x80 >> (x % 8))) != 0 ? 1 : 0;
  return ink >= 2;
}

// Full stops after 다 where the page shows one, half-width folding, confident scores; false
// when a node could not be had.
bool FixCharacters(const RecogCall& call, _lineinfo* line, bool vertical) {
  for (_charinfo* c = line->chars; c; c = c->next) {
    if (c->code[0] == kDa) {
      if (!c->next || c->next->spaceKind != 0) {
        if (InkOfStopAfter(call, c, vertical)) {
          _charinfo* stop = new (std::nothrow) _charinfo;
          if (!stop) return false;
          std::memset(stop, 0, sizeof *stop);
          stop->nCand = 1;
          stop->code[0] = '.';
          stop->score[0] = 10;
          stop->right = c->right;
          stop->bottom = c->bottom;
          stop->left = c->right - 2;
          stop->top = c->bottom - 2;
          stop->next = c->next;
          c->next = stop;
          ++line->nChars;
        }
      } else if (c->next->code[0] == Code(0xA1, 0xC6)) {
        c->next->code[0] = Code(0xA1, 0xA3);
      }
    }
    const unsigned lead = c->code[0] & 0xFF, trail = c->code[0] >> 8;
    if (lead == 0xA3 && trail >= 0x80) {
      std::uint16_t one = static_cast<std::uint16_t>(trail - 0x80);
      if (one == ',' && c->next && c->next->spaceKind == 0) c->next->spaceKind = 1;
      if (one == '`') one = '\'';
      c->code[0] = one;
    } else if (c->code[0] == Code(0xA1, 0xC7)) {
      c->code[0] = '\'';
    }
    if (c->score[0] < 135) c->score[0] = 79;
  }
  return true;
}

}  // namespace

void PostPass(RecogCall& call, _regioninfo* list) {
  if (!list) return;
  const bool wordSeg = list->flags != 1;
  if (wordSeg) KRWordSeg(list);
  for (_regioninfo* r = list; r; r = r->next) {
    const bool vertical = r->flags == 1;
    const char direction = vertical ? 'V' : 'H';
    const int threshold = vertical ? 85 : 1000;
    call.direction = direction;
    for (_lineinfo* line = r->lines, *before = nullptr; line; before = line, line = line->next) {
      const int boxes = line->nChars;
      ResegmentDoubtfulRuns(call, line, threshold, direction);
      if (!vertical) JoinSplitSyllables(call, line);
      if (!vertical) JoinVowelStrokes(line);
      // The word gaps were measured between the pieces of the syllables now joined, whose
      // narrow gaps made the gaps between syllables look like word gaps: measured again.
      if (wordSeg && line->nChars != boxes) SegmentLineWords(line);
      if (wordSeg && !vertical) AddPitchWordGaps(line);
      DaEndsFormalEnding(line);
      YeoAfterHa(line);
      CheckWords(call, line, !before || EndsSentence(before), !line->next || EndsSentence(line));
      if (!FixCharacters(call, line, vertical)) return;
    }
  }
}

}  // namespace kglyphset
