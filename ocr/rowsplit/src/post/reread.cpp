// reread.cpp - the filters over the Latin reader's chain of a region's runs, and the chain made
// into characters in page coordinates.
#include "reread.h"

#include <algorithm>
#include <new>

#include "frame/chain.h"

namespace rowsplit::post {

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlnum(int c) { return IsDigit(c) || IsLetter(c); }
int Right(const INDEXCHAIN* n) { return n->left + n->width - 1; }
int Gap(const INDEXCHAIN* a, const INDEXCHAIN* b) { return b->left - (a->left + a->width); }
bool WellRead(const INDEXCHAIN* n) { return IsAlnum(n->ch) && n->cutCode < 60; }

}  // namespace

LatinChain::LatinChain(INDEXCHAIN* head) {
  for (INDEXCHAIN* c = head; c; c = c->next) nodes.push_back(c);
}

LatinChain::~LatinChain() {
  for (INDEXCHAIN* n : nodes) delete n;
}

void LatinChain::Remove(size_t first, size_t last) {
  last = std::min(last, nodes.size());
  if (first >= last) return;
  for (size_t k = first; k < last; ++k) delete nodes[k];
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(first), nodes.begin() + static_cast<std::ptrdiff_t>(last));
}

void LatinChain::Replace(size_t first, size_t last, std::vector<INDEXCHAIN*> fresh) {
  Remove(first, last);
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(std::min(first, nodes.size())), fresh.begin(), fresh.end());
}

INDEXCHAIN* LatinChain::Release() {
  INDEXCHAIN* head = nullptr;
  INDEXCHAIN* last = nullptr;  // the packed node's links are written through the node
  for (INDEXCHAIN* n : nodes) {
    if (last) last->next = n;
    else head = n;
    last = n;
  }
  if (last) last->next = nullptr;
  nodes.clear();
  return head;
}

void CropToPage(const _regioninfo* region, int& left, int& top, int& right, int& bottom) {
  if (!(region->flags & 1)) {
    const int x0 = 8 * (region->left / 8);
    left += x0; right += x0; top += region->top; bottom += region->top;
  } else {
    const int cl = left, cr = right, ct = top, cb = bottom;
    top = cl + region->top;
    bottom = cr + region->top;
    left = region->right - cb;
    right = region->right - ct;
  }
}

bool WordEnds(const INDEXCHAIN* a, const INDEXCHAIN* b, const PostContext& ctx) {
  return b->top > a->top + 4 * a->height / 5 || b->spaces > 0 || Gap(a, b) + 1 > ctx.measure.charWidth + 5;
}

void FilterRunReadings(LatinChain& chain, const std::vector<RunRect>& runs, bool vertical, const PostContext& ctx) {
  const bool japanese = ctx.script == Script::kJapanese;
  const int poorBound = japanese ? 60 : 120;
  const int cw = ctx.measure.charWidth, ch = ctx.measure.charHeight;
  auto& nodes = chain.nodes;
  size_t at = 0;
  for (const RunRect& run : runs) {
    if (run.y0 == run.y1) continue;  // a removed run
    bool runDone = false;
    while (!runDone && at < nodes.size()) {
      const size_t first = at;
      bool wordEnd = false;
      while (at < nodes.size()) {
        const INDEXCHAIN* n = nodes[at];
        if (n->left >= run.x1 || run.y1 < n->top + n->height / 2) {
          runDone = true;
          break;
        }
        if (!vertical && at > first && n->spaces > 0) {
          wordEnd = true;
          break;
        }
        ++at;
      }
      if (at >= nodes.size()) runDone = true;
      size_t last = at;  // the group is [first, last)
      int t = static_cast<int>(last - first);
      if (t == 0) {
        if (first >= nodes.size()) break;
        last = first + 1;  // the node beyond the run, on its own
        at = last;
      }
      int a = 0, p = 0, q = 0, os = 0;
      for (size_t k = first; k < first + static_cast<size_t>(t); ++k) {
        const INDEXCHAIN* n = nodes[k];
        const bool counted = IsAlnum(n->ch) || (n->ch == '-' && n->left + n->width == run.x1);
        if (counted) {
          ++a;
          if (n->cutCode > poorBound) ++p;
        }
        if (n->ch == '~') ++q;
        if (n->ch == 'o') ++os;
      }
      const INDEXCHAIN* head = nodes[first];
      const INDEXCHAIN* tail = nodes[last - 1];
      const int e = wordEnd ? tail->left + tail->width - head->left : run.x1 - head->left;
      bool remove = (!vertical && t == 1 && head->ch != '-') ||
                    (vertical && t == 1 && (head->cutCode >= 51 || head->ch == 'o')) || (q > 0 && e < cw + 3) ||
                    (t >= 1 && t <= 3 && os == 1 && p >= t - 1) ||
                    (t >= 5 && a < t && !(p != a && q + p <= std::max(t - 2, 4) && a >= t / 2));
      if (t >= 2 && t <= 4)
        remove = remove || (japanese ? !(a == t || (p != a && e >= cw + 3)) : p >= a - 1);
      if (japanese && p > 0 && t >= 2 && e < std::min(cw, 40)) remove = true;
      if (remove) {
        chain.Remove(first, last);
        at = first;
        continue;
      }
      auto bigM = [&](const INDEXCHAIN* n) {
        return n->ch == 'm' && n->cutCode > 60 && n->height > 5 * ch / 6 && n->width > 5 * cw / 6;
      };
      const int c0 = head->ch;
      const bool poorBracket = (c0 == '[' || c0 == ']' || c0 == '{' || c0 == '}') && head->cutCode > 60;
      if (c0 == ':' || c0 == ';' || poorBracket || bigM(head)) {
        chain.Remove(first, first + 1);
        --at;
      } else if (tail->ch == '{' || tail->ch == '}' || bigM(tail)) {
        chain.Remove(last - 1, last);
        --at;
      }
    }
  }
}

void DropTildeStretches(LatinChain& chain, const PostContext& ctx) {
  auto& nodes = chain.nodes;
  const int ch = ctx.measure.charHeight, cw = ctx.measure.charWidth;
  auto joins = [&](const INDEXCHAIN* earlier, const INDEXCHAIN* later, const INDEXCHAIN* neighbour) {
    return earlier->top + 4 * earlier->height / 5 >= later->top && Gap(earlier, later) + 1 <= ch / 6 && !WellRead(neighbour);
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->ch != '~') continue;
    size_t first = i, last = i;
    for (int k = 0; k < 5 && first > 0; ++k) {
      const INDEXCHAIN* cur = nodes[first];
      const INDEXCHAIN* prev = nodes[first - 1];
      if (prev->left >= cur->left + cur->width || !joins(prev, cur, prev)) break;
      --first;
    }
    for (int k = 0; k < 5 && last + 1 < nodes.size(); ++k) {
      const INDEXCHAIN* cur = nodes[last];
      const INDEXCHAIN* next = nodes[last + 1];
      if (next->left < cur->left || !joins(cur, next, next)) break;
      ++last;
    }
    if (first == last && nodes[i]->width < cw - 8) continue;
    chain.Remove(first, last + 1);
    i = first == 0 ? static_cast<size_t>(-1) : first - 1;  // on from the node after the stretch
  }
}

namespace {

// The words of the chain as [first, last) ranges.
std::vector<std::pair<size_t, size_t>> Words(const LatinChain& chain, const PostContext& ctx) {
  std::vector<std::pair<size_t, size_t>> words;
  const auto& nodes = chain.nodes;
  size_t start = 0;
  for (size_t k = 1; k <= nodes.size(); ++k)
    if (k == nodes.size() || WordEnds(nodes[k - 1], nodes[k], ctx)) {
      if (k > start) words.emplace_back(start, k);
      start = k;
    }
  return words;
}

}  // namespace

void FilterVerticalWords(LatinChain& chain, const PostContext& ctx) {
  const int cw = ctx.measure.charWidth;
  auto words = Words(chain, ctx);
  for (auto it = words.rbegin(); it != words.rend(); ++it) {  // from the end: earlier ranges stay valid
    const auto [first, last] = *it;
    const int t = static_cast<int>(last - first);
    int a = 0, p = 0, left = 1 << 30, right = -1;
    for (size_t k = first; k < last; ++k) {
      const INDEXCHAIN* n = chain.nodes[k];
      const int c = n->ch;
      if (IsAlnum(c) || c == '(' || c == ')' || c == '-') {
        ++a;
        if (n->cutCode > 60) ++p;
      }
      left = std::min<int>(left, n->left);
      right = std::max(right, Right(n));
    }
    const int w = right - left;
    const int c0 = chain.nodes[first]->ch;
    bool remove;
    if (t == 1 && c0 != '(' && c0 != ')' && c0 != '-' && c0 != '/' && (p == 1 || c0 == 'o' || c0 == 'r'))
      remove = true;
    else
      remove = !((w >= std::min(cw, 40) || (t <= 2 && a == t)) && (t > 2 || a == t) && (t > 4 || a == t || a != p) &&
                 t - a + p <= 2 * t / 3 + 1);
    if (remove) chain.Remove(first, last);
  }
}

void FixZeroInWords(LatinChain& chain, const PostContext& ctx) {
  for (const auto& [first, last] : Words(chain, ctx)) {
    int os = 0, otherLetters = 0, digits = 0;
    for (size_t k = first; k < last; ++k) {
      const int c = chain.nodes[k]->ch;
      if (c == 'o') ++os;
      else if (IsLetter(c)) ++otherLetters;
      else if (IsDigit(c)) ++digits;
    }
    if (os > 0 && otherLetters == 0 && digits > 0)
      for (size_t k = first; k < last; ++k)
        if (chain.nodes[k]->ch == 'o') chain.nodes[k]->ch = '0';
  }
}

_charinfo* ChainToChars(const LatinChain& chain, const _regioninfo* region, const PostContext& ctx) {
  const bool japanese = ctx.script == Script::kJapanese;
  _charinfo* head = nullptr;
  _charinfo** tail = &head;
  for (const INDEXCHAIN* c : chain.nodes) {
    auto* ch = new (std::nothrow) _charinfo{};
    if (!ch) {
      if (japanese) return head;
      charlib::FreeCharList(head);
      return nullptr;
    }
    ch->nCand = 1;
    ch->spaceKind = static_cast<std::int16_t>(c->spaces & 0xFFFF);
    ch->type = japanese ? 0x400 : 0;
    ch->code[0] = c->ch;
    ch->score[0] = c->cutCode > 60 ? 81 : c->cutCode;
    if (c->ch == '~' && c->aux) {
      ch->code[1] = c->aux;
      ch->nCand = 2;
    }
    int left = c->left, top = c->top, right = c->left + c->width - 1, bottom = c->top + c->height - 1;
    CropToPage(region, left, top, right, bottom);
    ch->left = left; ch->top = top; ch->right = right; ch->bottom = bottom;
    *tail = ch;
    tail = &ch->next;
  }
  return head;
}

}  // namespace rowsplit::post
