// recognise.cpp - the per-region post-recognition: crops, Latin runs found and re-read by the
// Latin reader, whole Latin regions, and the re-read characters merged into the lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame/chain.h"
#include "korean_post.h"
#include "post.h"
#include "reread.h"
#include "runs.h"

namespace rowsplit::post {

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsZeroLike(int c) { return c == '0' || c == 'O' || c == 'o'; }

bool IsBracket(Script script, std::uint16_t code) {
  int value = (LeadByte(code) << 8) | TrailByte(code);  // lead first
  return script == Script::kJapanese ? value >= 0x8175 && value <= 0x817A : value >= 0xA1B8 && value <= 0xA1BD;
}

int Code(const _charinfo* c) { return c->nCand > 0 ? c->code[0] : 0; }

}  // namespace

bool CropRegion(const unsigned char* page, int pageWidth, int pageHeight, const _regioninfo* r, RegionCrop* out) {
  const int stride = (pageWidth + 7) / 8;
  auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < pageWidth && y < pageHeight && ((page[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1);
  };
  int left = std::clamp(r->left, 0, pageWidth - 1), right = std::clamp(r->right, 0, pageWidth - 1);
  int top = std::clamp(r->top, 0, pageHeight - 1), bottom = std::clamp(r->bottom, 0, pageHeight - 1);
  if (right < left || bottom < top) return false;
  if (!(r->flags & 1)) {
    int b = std::min(bottom + 3, pageHeight - 1);
    int bytes = (right + 8) / 8 - left / 8;
    int rows = std::max(b - top + 1, 40);
    out->width = bytes * 8;
    out->height = rows;
    out->bits.assign(static_cast<size_t>(bytes) * rows, 0);
    int x0 = 8 * (left / 8);
    for (int y = top; y <= b; ++y)
      for (int x = left; x <= right; ++x)
        if (ink(x, y)) out->bits[static_cast<size_t>(y - top) * bytes + (x - x0) / 8] |= 0x80 >> ((x - x0) % 8);
  } else {
    int bytes = (bottom - top + 8) / 8;
    int rows = std::max(right - left + 1, 40);
    out->width = bytes * 8;
    out->height = rows;
    out->bits.assign(static_cast<size_t>(bytes) * rows, 0);
    for (int k = 0; k <= right - left; ++k)
      for (int j = 0; j <= bottom - top; ++j)
        if (ink(right - k, top + j)) out->bits[static_cast<size_t>(k) * bytes + j / 8] |= 0x80 >> (j % 8);
  }
  return true;
}

namespace {

bool AcceptRun(const RunRect& run, int lineLength, int count, int firstClass1, const PostContext& ctx) {
  const int m = std::max(ctx.measure.charHeight, ctx.measure.charWidth);
  const int h = run.y1 - run.y0 + 1, w = run.x1 - run.x0 + 1;
  if (h <= m / 3 + 2) return false;
  if (ctx.script == Script::kJapanese && w <= m / 3 + 2) return false;
  // A run of a Japanese line in which the library read no Latin letter is poorly read kana and
  // kanji (a kanji blurred by grain, a kana with a mark run into its box): the Latin reader's
  // letters for it would only replace them with other wrong ones.
  if (ctx.script == Script::kJapanese && firstClass1 == 0) return false;
  if (h < m / 2 && w < m / 2) return false;
  if (h <= 2 * m && w <= 2 * lineLength / 3) return true;
  return firstClass1 > std::min(count / 5, 5);
}

}  // namespace

std::vector<RunRect> FindLatinRuns(const _regioninfo* region, const PostContext& ctx) {
  std::vector<RunRect> result;
  const bool vertical = region->flags & 1;
  const bool japanese = ctx.script == Script::kJapanese;
  for (const _lineinfo* l = region->lines; l; l = l->next) {
    const int T1 = vertical ? l->right - l->left + 1 : l->bottom - l->top + 1;
    if (T1 >= 300) continue;
    std::vector<LineItem> items = LineItems(l, vertical);
    const int n = static_cast<int>(items.size()) - 1;
    std::vector<std::uint8_t> cls(static_cast<size_t>(n), kOwn);
    const _charinfo* here = l->chars;  // the character of item k
    // On a grainy page of small print every score of the Japanese library rises past the doubtful
    // bound, and the size rules then carry whole stretches of well-read kana and kanji into a
    // Latin run. A Japanese horizontal line's character is doubtful only when it also reads
    // clearly worse than the line's own characters do.
    int ownBound = japanese ? 74 : 84;
    if (japanese && !vertical) {
      std::vector<int> own;
      for (int k = 0; k < n; ++k)
        if (items[static_cast<size_t>(k)].code >= 0x80) own.push_back(items[static_cast<size_t>(k)].score);
      if (own.size() >= 3) {
        std::nth_element(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(own.size() / 2), own.end());
        ownBound = std::max(ownBound, 3 * own[own.size() / 2] / 2);
      }
    }
    for (int k = 0; k < n; ++k) {
      const LineItem& it = items[static_cast<size_t>(k)];
      const _charinfo* nextChar = k + 1 < n ? here->next : nullptr;
      bool oneByte = it.code < 0x80;
      if (vertical && oneByte && !IsZeroLike(it.code) && (japanese ? (!it.symbol && it.score < 60) : it.score <= 84))
        cls[static_cast<size_t>(k)] = kLatinAsRead;
      else if (oneByte)
        cls[static_cast<size_t>(k)] = kLatin;
      else if (it.score > ownBound)
        cls[static_cast<size_t>(k)] = kDoubtful;
      else if (!japanese && IsTiOrIDoubtful(here, nextChar, k > 0 ? cls[static_cast<size_t>(k - 1)] : -1))
        cls[static_cast<size_t>(k)] = kDoubtful;
      here = here->next;
    }
    const std::vector<std::uint8_t> initial = cls;
    if (vertical) MarkLatinVertical(l, cls, items, ctx);
    else MarkLatinHorizontal(l, cls, items, ctx);
    const int maxGap = std::min(2 * T1, 50);
    const int length = vertical ? l->bottom - l->top + 1 : l->right - l->left + 1;
    std::vector<RunRect> lineRuns;
    auto close = [&](int a, int b) {  // run of items a..b
      int count = b - a + 1;
      bool digits = true;
      for (int k = a; k <= b; ++k) digits = digits && IsDigit(items[static_cast<size_t>(k)].code);
      if (!vertical && digits) return false;
      const LineItem& fa = items[static_cast<size_t>(a)];
      if (count == 1 && (IsZeroLike(fa.code) || IsBracket(ctx.script, static_cast<std::uint16_t>(fa.code)))) return false;
      int s = a, e = b;
      if (count >= 2 && IsBracket(ctx.script, static_cast<std::uint16_t>(items[static_cast<size_t>(s)].code))) ++s;
      if (count >= 2 && e > s && IsBracket(ctx.script, static_cast<std::uint16_t>(items[static_cast<size_t>(e)].code))) --e;
      RunRect r{1 << 30, 1 << 30, -1, -1};
      int ones = 0;
      for (int k = s; k <= e; ++k) {
        const LineItem& it = items[static_cast<size_t>(k)];
        r.x0 = std::min(r.x0, it.x0); r.y0 = std::min(r.y0, it.y0);
        r.x1 = std::max(r.x1, it.x1); r.y1 = std::max(r.y1, it.y1);
        if (initial[static_cast<size_t>(k)] == 1 || (!japanese && initial[static_cast<size_t>(k)] == 2)) ++ones;
      }
      if (AcceptRun(r, length, count, ones, ctx)) lineRuns.push_back(r);
      return true;
    };
    // A run that ends at a wide gap hands the Latin character after it to the next run, unless
    // the run was dropped as digits, a lone zero or a bracket.
    for (int k = 0; k < n;) {
      if (cls[static_cast<size_t>(k)] != kLatin) { ++k; continue; }
      int e = k;
      while (e + 1 < n && cls[static_cast<size_t>(e + 1)] == kLatin && items[static_cast<size_t>(e + 1)].gap <= maxGap) ++e;
      bool kept = close(k, e);
      k = e + 1;
      if (!kept && k < n && cls[static_cast<size_t>(k)] == kLatin) ++k;
    }
    // A run inside another along the line is left out.
    std::vector<bool> gone(lineRuns.size(), false);
    for (size_t b = 0; b < lineRuns.size(); ++b)
      for (size_t a = 0; a < b; ++a) {
        if (gone[a] || gone[b]) continue;
        if (lineRuns[b].x0 >= lineRuns[a].x0 && lineRuns[b].x1 <= lineRuns[a].x1) gone[b] = true;
        else if (lineRuns[a].x0 >= lineRuns[b].x0 && lineRuns[a].x1 <= lineRuns[b].x1) gone[a] = true;
      }
    for (size_t k = 0; k < lineRuns.size(); ++k)
      if (!gone[k] && lineRuns[k].y0 != lineRuns[k].y1) result.push_back(lineRuns[k]);
  }
  return result;
}

namespace {

bool CropInk(const RegionCrop& crop, int x, int y) {
  int stride = crop.width / 8;
  return x >= 0 && y >= 0 && x < crop.width && y < crop.height &&
         ((crop.bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1);
}


}  // namespace

_charinfo* RecognizeRuns(const RegionCrop& crop, const std::vector<RunRect>& runs, _regioninfo* region,
                         const PostContext& ctx) {
  if (runs.empty()) return nullptr;
  // The reader is handed each run with a few white rows and columns round it: glyphs cut tight
  // at their ink are misread far more often.
  std::vector<_recblockeng> blocks(runs.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    blocks[k] = LatinBlock(crop, runs[k], ctx);
    blocks[k].next = k + 1 < runs.size() ? &blocks[k + 1] : nullptr;
  }
  _regioninfoeng* latin = KX_LATN20_RECOGLINE_ENGSTR(crop.bits.data(), static_cast<short>(crop.width),
                                                     static_cast<short>(crop.height), blocks.data());
  INDEXCHAIN* chain = LatinToChain(latin);
  KX_LATN20_FREERGNINFO_ENGSTR(latin);
  if (!chain) return nullptr;
  LatinChain nodes(chain);
  const bool vertical = region->flags & 1;
  FilterRunReadings(nodes, runs, vertical, ctx);
  if (vertical) {
    DropTildeStretches(nodes, ctx);
    FilterVerticalWords(nodes, ctx);
  }
  if (ctx.script == Script::kJapanese) {
    RereadDoubtful(nodes, runs, crop, region, ctx, RereadWhich::kRejected);
  } else {
    RereadDoubtful(nodes, runs, crop, region, ctx, RereadWhich::kDoubtful);
    RereadDoubtful(nodes, runs, crop, region, ctx, RereadWhich::kOBeforeL);
  }
  FixZeroInWords(nodes, ctx);
  return ChainToChars(nodes, region, ctx);
}

namespace {

int CountChars(const _charinfo* c) {
  int n = 0;
  for (; c; c = c->next) ++n;
  return n;
}

// The characters at the front of the Latin list that belong to the line.
_charinfo* TakeLineChars(_charinfo** latin, const _lineinfo* line, bool vertical, const PostContext& ctx) {
  _charinfo* head = nullptr;
  _charinfo** tail = &head;
  int prev = -(1 << 30);
  const int lineSize = ctx.measure.lineSize;
  // The Japanese library judges a horizontal Latin character by the line character whose columns
  // hold its left or right edge (the search goes on along the line from the last one found); the
  // line box decides only when no such character is left.
  const _charinfo* cursor = line->chars;
  const bool byEdge = ctx.script == Script::kJapanese && !vertical;
  while (*latin) {
    _charinfo* c = *latin;
    bool belongs;
    const _charinfo* holder = nullptr;
    if (byEdge) {
      for (const _charinfo* k = cursor; k && !holder; k = k->next)
        if ((k->left <= c->left && c->left <= k->right) || (k->left <= c->right && c->right <= k->right)) holder = k;
    }
    if (holder) {
      cursor = holder;
      belongs = holder->top <= c->top + 6 && holder->bottom >= (c->top + c->bottom) / 2;
    } else if (!vertical)
      belongs = c->top + 6 >= line->top && (c->top + c->bottom) / 2 - 5 <= line->bottom && c->left < line->right &&
                c->left >= prev - 2 * lineSize;
    else
      belongs = c->left + 6 >= line->left && (c->left + c->right) / 2 + 5 >= line->left && c->top < line->bottom &&
                c->top >= prev - 2 * lineSize;
    if (!belongs) break;
    prev = vertical ? c->top : c->left;
    *latin = c->next;
    c->next = nullptr;
    *tail = c;
    tail = &c->next;
  }
  return head;
}

_charinfo* MergeIntoLine(_lineinfo* line, _charinfo* taken, bool vertical, const PostContext& ctx) {
  const int ch = ctx.measure.charHeight;
  auto start = [&](const _charinfo* c) { return vertical ? c->top : c->left; };
  auto end = [&](const _charinfo* c) { return vertical ? c->bottom : c->right; };
  _charinfo* head = nullptr;
  _charinfo** tail = &head;
  _charinfo* last = nullptr;
  _charinfo* C = line->chars;
  _charinfo* prevL = nullptr;
  int removedSpace = 0;
  auto append = [&](_charinfo* c) {
    c->next = nullptr;
    *tail = c;
    tail = &c->next;
    last = c;
  };
  for (_charinfo* L = taken; L;) {
    _charinfo* nextL = L->next;
    while (true) {
      if (C && (start(L) >= end(C) || (!vertical && start(L) > end(C) - 5 && C->right - C->left > ch / 2))) {
        _charinfo* n = C->next;
        append(C);
        C = n;
        continue;
      }
      if (!C || (end(L) < start(C) + 5 && (end(L) < start(C) || (!vertical && end(C) - start(C) >= ch / 2)))) {
        bool afterWide = last && last->nCand > 0 && last->code[0] >= 0x80;
        bool farOnRow = prevL && (!vertical ? ((L->top + L->bottom) / 2 <= prevL->bottom && L->left - prevL->right > 50)
                                            : ((L->left + L->right) / 2 <= prevL->right && L->top - prevL->bottom > 50));
        if (afterWide || farOnRow) {
          L->spaceKind = static_cast<std::int16_t>(removedSpace);
          removedSpace = 0;
        }
        append(L);
        prevL = L;
        break;
      }
      _charinfo* n = C->next;
      removedSpace = C->spaceKind;
      C->next = nullptr;
      charlib::FreeCharList(C);
      C = n;
    }
    L = nextL;
  }
  while (C) {
    _charinfo* n = C->next;
    append(C);
    C = n;
  }
  return head;
}

}  // namespace

void MergeLatinChars(_regioninfo* region, _charinfo* latin, const PostContext& ctx) {
  const bool vertical = region->flags & 1;
  for (_lineinfo* l = region->lines; l && latin; l = l->next) {
    _charinfo* taken = TakeLineChars(&latin, l, vertical, ctx);
    if (!taken) continue;
    if (ctx.script == Script::kJapanese) {
      int n = CountChars(taken);
      if (n == 1 && Code(taken) == 'J') {
        charlib::FreeCharList(taken);
        continue;
      }
      if (n > 1) {
        _charinfo* before = taken;
        while (before->next && before->next->next) before = before->next;
        if (Code(before->next) == 'J' && before->next->score[0] > 60) {
          charlib::FreeCharList(before->next);
          before->next = nullptr;
        }
      }
    }
    int firstSpace = l->chars ? l->chars->spaceKind : 0;
    l->chars = MergeIntoLine(l, taken, vertical, ctx);
    l->nChars = static_cast<std::int16_t>(CountChars(l->chars));
    if (l->chars) l->chars->spaceKind = static_cast<std::int16_t>(firstSpace);
  }
  charlib::FreeCharList(latin);
}

_regioninfo* RecognizeRegionLatin(const RegionCrop& crop, _regioninfo* region, const PostContext& ctx) {
  _recblockeng block{0, static_cast<std::int16_t>(crop.height - 1), 0, static_cast<std::int16_t>(crop.width - 1), nullptr};
  _regioninfoeng* latin = KX_LATN20_RECOGIMG_ENGSTR(crop.bits.data(), static_cast<short>(crop.width),
                                                    static_cast<short>(crop.height), &block, nullptr, nullptr);
  INDEXCHAIN* chain = LatinToChain(latin);
  KX_LATN20_FREERGNINFO_ENGSTR(latin);
  if (!chain) return region;
  _regioninfo* fresh = ChainToRegion(chain, region);
  if (!fresh) {
    rowsplit::FreeChain(chain);
    return region;
  }
  for (_lineinfo* l = fresh->lines; l; l = l->next) {
    bool first = true;
    for (_charinfo* c = l->chars; c; c = c->next) {
      CropToPage(region, c->left, c->top, c->right, c->bottom);
      if (first) { l->left = c->left; l->top = c->top; l->right = c->right; l->bottom = c->bottom; first = false; }
      l->left = std::min(l->left, c->left); l->top = std::min(l->top, c->top);
      l->right = std::max(l->right, c->right); l->bottom = std::max(l->bottom, c->bottom);
    }
  }
  RestoreKoreanStretches(chain, fresh, region, ctx);
  rowsplit::FreeChain(chain);
  PromoteAlternatives(fresh);
  region->next = nullptr;
  charlib::FreeRegionList(region);
  return fresh;
}

_regioninfo* PostRecognizeRegion(const RegionCrop& crop, _regioninfo* region, PostContext& ctx) {
  if (!region->lines) return region;
  ctx.measure = MeasureRegion(region, ctx.script);
  if (ctx.measure.regionKind == 0) return RecognizeRegionLatin(crop, region, ctx);
  // Vertical regions keep the library's reading of their Latin runs. Their crop is turned so
  // that sideways Latin reads upright, but upright letters stacked down a column then lie on
  // their side, and the Latin reader reads them as other letters with good scores that no
  // filter of the chain can tell from a true reading.
  if (region->flags & 1) {
    PromoteAlternatives(region);
    return region;
  }
  std::vector<RunRect> runs = FindLatinRuns(region, ctx);
  const int S = ctx.measure.lineSize <= 60 ? ctx.measure.lineSize : 40;
  const bool vertical = region->flags & 1;
  for (RunRect& r : runs) {
    if (!vertical) {
      int x0 = 8 * (region->left / 8);
      r = {r.x0 - x0, r.y0 - region->top, r.x1 - x0, r.y1 - region->top};
    } else {
      r = {r.x0 - region->top, region->right - r.y1, r.x1 - region->top, region->right - r.y0};
    }
    auto rowHasInk = [&](int y) {
      for (int x = r.x0; x <= r.x1; ++x)
        if (CropInk(crop, x, y)) return true;
      return false;
    };
    for (int k = 0; k < S / 6 && r.y0 - 1 >= 0 && rowHasInk(r.y0 - 1); ++k) --r.y0;
    for (int k = 0; k < S / 6 && r.y1 + 1 < crop.height && rowHasInk(r.y1 + 1); ++k) ++r.y1;
  }
  if (!runs.empty()) {
    _charinfo* latin = RecognizeRuns(crop, runs, region, ctx);
    if (latin) MergeLatinChars(region, latin, ctx);
  }
  PromoteAlternatives(region);
  return region;
}

_regioninfo* PostRecognizeRegions(const unsigned char* page, int width, int height, const _regioninfo* result,
                                  Script script, bool enabled, RereadFn reread, void* rereadUser, RecutFn recut,
                                  void* recutUser) {
  _regioninfo* head = nullptr;
  _regioninfo** tail = &head;
  PostContext ctx;
  ctx.script = script;
  ctx.reread = reread;
  ctx.rereadUser = rereadUser;
  ctx.recut = recut;
  ctx.recutUser = recutUser;
  for (const _regioninfo* r = result; r; r = r->next) {
    _regioninfo* copy = CopyRegion(r);
    if (!copy) {
      charlib::FreeRegionList(head);
      return nullptr;
    }
    if (enabled && copy->lines) {
      RegionCrop crop;
      if (!CropRegion(page, width, height, copy, &crop)) {
        *tail = copy;
        tail = &copy->next;
        continue;
      }
      copy = PostRecognizeRegion(crop, copy, ctx);
    }
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
  if (enabled) FixCharContext(head);
  return head;
}

}  // namespace rowsplit::post
