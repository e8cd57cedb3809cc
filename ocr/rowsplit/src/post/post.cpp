// post.cpp - region measures, the Latin reader's result as chains and regions, and the
// character-context mends of the post-recognition.
#include "post.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "frame/chain.h"

namespace rowsplit::post {

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(int c) { return IsUpper(c) || IsLower(c); }
bool IsAlnum(int c) { return IsLetter(c) || IsDigit(c); }

}  // namespace

// Only the lead byte decides. In Shift-JIS the two-byte kana, symbols and full-width letters have
// leads up to 0x87, so they do not count here, while kanji, which start at lead 0x88, do.
bool IsCleanDoubleByte(Script script, std::uint16_t code) {
  int lead = LeadByte(code);
  return script == Script::kJapanese ? lead > 0x87 : lead >= 0x80;
}

// Each character counts at most once, as clean own script (i), printable ASCII (p, with its
// letters also in q) or a sign (z). The shares of these counts choose regionKind, and the clean
// characters supply the sizes. A null region gives the defaults: kind 2 and zero sizes.
RegionMeasure MeasureRegion(const _regioninfo* region, Script script) {
  RegionMeasure m;
  if (!region) return m;
  const bool vertical = region->flags & 1;
  long across = 0;
  int lines = 0, n = 0;
  for (const _lineinfo* l = region->lines; l; l = l->next) {
    across += vertical ? l->right - l->left : l->bottom - l->top;
    ++lines;
    for (const _charinfo* c = l->chars; c; c = c->next) ++n;
  }
  const int a = lines ? static_cast<int>(across / lines) : 0;
  const int signLead = script == Script::kJapanese ? 0x81 : 0x80;
  int i = 0, p = 0, q = 0, z = 0;
  long sumH = 0, sumW = 0;
  for (const _lineinfo* l = region->lines; l; l = l->next)
    for (const _charinfo* c = l->chars; c; c = c->next) {
      int w = c->right - c->left, h = c->bottom - c->top;
      std::uint16_t code = c->nCand > 0 ? c->code[0] : 0;
      // Both sides must exceed half the mean line thickness, capped at 20: a mean of 30 asks for
      // more than 15, a mean of 60 for more than 20.
      int limit = std::min(a / 2, 20);
      bool clean = false;
      if (code >= 0x80 && IsCleanDoubleByte(script, code) && c->score[0] <= 84 && w > limit && h > limit && w > 0 && h > 0) {
        // The ratio is the size across the line over the size along it in both directions, so a
        // near-square box passes and a narrow letter does not.
        double r = vertical ? double(w) / h : double(h) / w;
        clean = vertical ? (r > 0.6 && r < 1.5) : (r > 0.7 && r < 1.4);
      }
      if (clean) {
        ++i;
        sumH += h;
        sumW += w;
        continue;
      }
      if (code >= 0x21 && code <= 0x7E) {
        ++p;
        if (IsLetter(code)) ++q;
      }
      if (code >= 0x80 && LeadByte(code) == signLead) ++z;
    }
  const int f = p + z;
  int kind = 2;
  // For example, a horizontal region with n = 200 is Latin when f > 180 - 6 = 174 and i < 10.
  // Failing the Latin tests, it is mixed from f = 150 and stays kind 2 below that.
  if (n >= 100) {
    if ((f > 9 * n / 10 - n / 30 && i < n / 20) || (i < 6 && f > 4 * n / 5) ||
        (vertical && i <= n / 20 + 2 && f >= 3 * n / 4 && p > n / 8))
      kind = 0;
    else if (f >= 3 * n / 4 || (vertical && f >= n / 2))
      kind = 1;
  } else {
    // Ten characters or fewer are never taken as Latin; n = 20 passes with f = 18 and i = 2. The
    // mixed test uses q + z instead of f, so ASCII digits and punctuation add nothing towards it.
    if (n > 10 && ((f >= 9 * n / 10 && i <= std::min(n / 10, 5)) || (n > 30 && i <= std::max(n / 20, 2) && f >= 4 * n / 5) ||
                   (vertical && i <= std::max(n / 10, 5) && f >= 4 * n / 5)))
      kind = 0;
    else if ((q + z >= 3 * n / 4 && i < n / 6) || (vertical && q + z >= n / 2))
      kind = 1;
    else if (n < 16 && q < n / 3)
      kind = 3;
  }
  m.regionKind = kind;
  // The bound is never negative, so i is at least 1 in the divisions. With n = 30 it takes 7 clean
  // characters; with fewer, or in a Latin region, all three sizes fall back to the mean line
  // thickness.
  if (kind != 0 && i > std::min(n / 5, 10)) {
    m.charHeight = static_cast<int>(sumH / i);
    m.charWidth = static_cast<int>(sumW / i);
    m.lineSize = vertical ? m.charWidth : m.charHeight;
  } else {
    m.charHeight = m.charWidth = m.lineSize = a;
  }
  return m;
}

// Each line is judged as a whole first, and only then are its characters appended. The caller owns
// the chain; null means that no line was accepted or the first node could not be allocated, and a
// later allocation failure returns the nodes built so far.
INDEXCHAIN* LatinToChain(const _regioninfoeng* result) {
  INDEXCHAIN* head = nullptr;
  INDEXCHAIN* last = nullptr;  // the packed node's links are written through the node
  int accepted = 0;
  for (const _regioninfoeng* r = result; r; r = r->next)
    for (const _lineinfoeng* l = r->lines; l; l = l->next) {
      int n = 0, rejects = 0, poor = 0, odd = 0;
      for (const _wordinfoeng* w = l->words; w; w = w->next)
        for (const _charinfoeng* c = w->chars; c; c = c->next) {
          ++n;
          int score = c->nCand > 0 ? c->score[0] : LATN20_NOT_ASCII;
          int code = c->nCand > 0 ? c->code[0] : '~';
          if (score >= LATN20_REJECTED) ++rejects;
          if (score > 80) ++poor;
          if (!IsAlnum(code) && code != '-' && code != '/') ++odd;
        }
      // A line of 10 is dropped at 6 rejects but not at 5, while a line under 4 characters is
      // dropped at the first one. Lines read poorly throughout, or with at least half their
      // characters odd (from 5 characters on), go too.
      if (n == 0 || (n > 3 && n < 2 * rejects) || (n < 4 && rejects > 0) || poor == n || (n > 4 && n <= 2 * odd) ||
          (n > 20 && 4 * n / 5 < poor))
        continue;
      int index = 0;
      for (const _wordinfoeng* w = l->words; w; w = w->next) {
        bool first = true;
        for (const _charinfoeng* c = w->chars; c; c = c->next) {
          auto* node = new (std::nothrow) INDEXCHAIN{};
          if (!node) return head;
          int score = c->nCand > 0 ? c->score[0] : LATN20_NOT_ASCII;
          int code = c->nCand > 0 ? c->code[0] : '~';
          // In these chains cutCode carries the reader's distance, which ChainToRegion turns into
          // the score.
          node->cutCode = static_cast<std::uint16_t>(score);
          node->ch = static_cast<std::uint8_t>(score < LATN20_REJECTED && code < 0x80 ? code : '~');
          // The rejected letter is kept beside the '~', so that ChainToRegion can offer it as a
          // second candidate.
          if (score >= LATN20_REJECTED && code < 0x80) node->aux = static_cast<std::uint16_t>(code);
          // The fields are unsigned, so a negative coordinate would wrap to a huge one without the
          // clamp.
          node->top = static_cast<std::uint16_t>(std::max<int>(c->top, 0));
          node->left = static_cast<std::uint16_t>(std::max<int>(c->left, 0));
          node->height = static_cast<std::uint16_t>(std::max(c->bottom - c->top + 1, 1));
          node->width = static_cast<std::uint16_t>(std::max(c->right - c->left + 1, 1));
          node->lineNo = static_cast<std::uint8_t>(accepted);
          node->boxesInLine = static_cast<std::uint8_t>(std::min(n, 255));
          node->indexInLine = static_cast<std::uint8_t>(std::min(index++, 255));
          // Only the first character of a word carries the spaces before it.
          node->spaces = first ? w->spaces : 0;
          first = false;
          if (last) last->next = node;
          else head = node;
          last = node;
        }
      }
      // Dropped lines do not advance the number, so accepted lines are numbered without gaps.
      ++accepted;
    }
  return head;
}

// Coordinates stay those of the chain, and the line boxes are not set here: RecognizeRegionLatin
// converts the characters to page coordinates and builds the line boxes from them. The old region
// lends only its flags and box.
_regioninfo* ChainToRegion(const INDEXCHAIN* chain, const _regioninfo* old) {
  auto* region = new (std::nothrow) _regioninfo{};
  if (!region) return nullptr;
  if (old) {
    region->flags = old->flags;
    region->left = old->left; region->top = old->top; region->right = old->right; region->bottom = old->bottom;
  }
  _lineinfo** lineTail = &region->lines;
  _lineinfo* line = nullptr;
  _charinfo** charTail = nullptr;
  int prev = -1;
  for (const INDEXCHAIN* c = chain; c; c = c->next) {
    // A change of lineNo opens a new line, so the nodes of one line must stand together in the
    // chain.
    if (!line || c->lineNo != prev) {
      line = new (std::nothrow) _lineinfo{};
      if (!line) { charlib::FreeRegionList(region); return nullptr; }
      *lineTail = line;
      lineTail = &line->next;
      charTail = &line->chars;
      ++region->nLines;
      prev = c->lineNo;
    }
    auto* ch = new (std::nothrow) _charinfo{};
    if (!ch) { charlib::FreeRegionList(region); return nullptr; }
    ch->nCand = 1;
    ch->spaceKind = static_cast<std::int16_t>(c->spaces & 0xFFFF);
    // PromoteAlternatives looks for this bit and leaves characters without it alone.
    ch->type = 0x400;
    ch->code[0] = c->ch >= 0x80 ? '~' : c->ch;
    ch->score[0] = c->cutCode > 60 ? 81 : c->cutCode;
    if (ch->code[0] == '~' && c->aux) {
      ch->code[1] = c->aux;
      ch->nCand = 2;
    }
    ch->top = c->top;
    // Bottom and right are inclusive: top 10 with height 5 ends at 14.
    ch->bottom = c->top + c->height - 1;
    ch->left = c->left;
    ch->right = c->left + c->width - 1;
    *charTail = ch;
    charTail = &ch->next;
    ++line->nChars;
  }
  return region;
}

// Codes '~', 'k' with two candidates become 'k' with one. Only codes move, so score[0] is still
// the distance stored with the '~'. Run it after RestoreKoreanStretches, which needs the '~' marks
// this removes.
void PromoteAlternatives(_regioninfo* region) {
  if (!region) return;
  for (_lineinfo* l = region->lines; l; l = l->next)
    for (_charinfo* c = l->chars; c; c = c->next)
      if ((c->type & 0x400) && c->nCand > 1 && c->code[0] == '~') {
        --c->nCand;
        for (int k = 0; k + 1 < 10; ++k) c->code[k] = c->code[k + 1];
        c->code[9] = 0;
      }
}

// Mends are written back at once, left to right, so a character sees its left neighbour mended and
// its right one as read: "1OO" becomes "100", since the first new '0' is the digit that turns the
// second 'O'. Neighbours never cross a line end, and only the first candidate changes.
void FixCharContext(_regioninfo* regions) {
  for (_regioninfo* r = regions; r; r = r->next)
    for (_lineinfo* l = r->lines; l; l = l->next) {
      std::vector<_charinfo*> cs;
      for (_charinfo* c = l->chars; c; c = c->next) cs.push_back(c);
      const int n = static_cast<int>(cs.size());
      auto at = [&](int k) -> int {  // a one-byte neighbour's code, 0 for none
        if (k < 0 || k >= n || cs[k]->nCand < 1) return 0;
        int code = cs[k]->code[0];
        return code < 0x80 ? code : 0;
      };
      for (int k = 0; k < n; ++k) {
        if (cs[k]->nCand < 1 || cs[k]->code[0] >= 0x80) continue;
        int c = cs[k]->code[0];
        const bool first = k == 0, last = k == n - 1;
        const int prev = at(k - 1), next = at(k + 1);
        // The rules run in sequence on the same c, so their order matters. This one turns "l23"
        // into "123" but leaves an 'l' that follows a letter.
        if ((c == 'l' || c == 'I') && !last && IsDigit(next) && (first || !IsLetter(prev))) c = '1';
        if (c == '0' && !first && !last && IsUpper(next) && IsUpper(prev)) c = 'O';
        bool between = !first && !last && IsDigit(next) && IsDigit(prev);
        if (c == 'B' && between) c = '8';
        if (c == 'g' && between) c = '9';
        if ((c == 'z' || c == 'Z') && between) c = '2';
        if (c == '0' && !first && !last && IsLetter(next) && IsLower(prev)) c = 'o';
        if (c == '1' && !last && IsLower(next) && !first && IsLower(prev)) c = 'l';
        if (c == '1' && k >= 2 && !last && IsLetter(at(k - 2)) && IsLetter(prev) && !IsDigit(next)) c = 'l';
        if ((c == 'o' || c == 'O') && ((!last && IsDigit(next)) || (!first && IsDigit(prev)))) c = '0';
        cs[k]->code[0] = static_cast<std::uint16_t>(c);
      }
      // Spaces go only after the mends, because until then they part neighbours: in "1 O" the 'O'
      // sees a space, not a digit, and stays.
      _charinfo** link = &l->chars;
      while (*link) {
        _charinfo* c = *link;
        if (c->nCand > 0 && c->code[0] == 0x20) {
          *link = c->next;
          // Unlinked first, since FreeCharList frees the list from c onwards.
          c->next = nullptr;
          charlib::FreeCharList(c);
          --l->nChars;
        } else {
          link = &c->next;
        }
      }
    }
}

// Copies this one region, not those after it; null for a null region or when memory runs out, with
// the partial copy freed.
_regioninfo* CopyRegion(const _regioninfo* r) {
  if (!r) return nullptr;
  auto* nr = new (std::nothrow) _regioninfo{};
  if (!nr) return nullptr;
  nr->nLines = r->nLines; nr->flags = r->flags;
  nr->left = r->left; nr->top = r->top; nr->right = r->right; nr->bottom = r->bottom;
  _lineinfo** lt = &nr->lines;
  for (const _lineinfo* l = r->lines; l; l = l->next) {
    auto* nl = new (std::nothrow) _lineinfo{};
    if (!nl) { charlib::FreeRegionList(nr); return nullptr; }
    nl->nChars = l->nChars;
    nl->left = l->left; nl->top = l->top; nl->right = l->right; nl->bottom = l->bottom;
    *lt = nl;
    lt = &nl->next;
    _charinfo** ct = &nl->chars;
    for (const _charinfo* c = l->chars; c; c = c->next) {
      auto* nc = new (std::nothrow) _charinfo{};
      if (!nc) { charlib::FreeRegionList(nr); return nullptr; }
      *nc = *c;
      // Clamped to the ten candidate slots, so later loops over nCand stay inside the arrays.
      nc->nCand = static_cast<std::int16_t>(std::clamp<int>(c->nCand, 0, 10));
      // The struct copy brought the source's link along; left in place, it would tie the copy to
      // the source's characters.
      nc->next = nullptr;
      *ct = nc;
      ct = &nc->next;
    }
  }
  return nr;
}

}  // namespace rowsplit::post
