// reread.cpp - the filters over the Latin reader's chain of a region's runs, and the chain made
// into characters in page coordinates.
#include "reread.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "frame/chain.h"
#include "korean_post.h"

namespace rowsplit::post {

namespace {

// Takes over the Latin reader's linked nodes as a vector, drops or re-reads those that do not look
// like text, and builds page characters from the rest. The passes edit one LatinChain in place and
// Remove frees nodes at once, so a pass that removes has to correct its index or work from the
// end. Word rules share Words and WordEnds, while the run passes match nodes to runs by position.
// Coordinates stay those of the crop until ChainToChars moves them with CropToPage.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlnum(int c) { return IsDigit(c) || IsLetter(c); }
int Right(const INDEXCHAIN* n) { return n->left + n->width - 1; }
// Counts blank columns: from a node at 10 with width 5 to one at 17 it is 2. Overlapping nodes
// give a negative value, so they pass an upper bound on the gap.
int Gap(const INDEXCHAIN* a, const INDEXCHAIN* b) { return b->left - (a->left + a->width); }
bool WellRead(const INDEXCHAIN* n) { return IsAlnum(n->ch) && n->cutCode < 60; }

}  // namespace

// Takes ownership of the nodes. The passes do not keep the next links up to date, so the vector's
// order is what counts until Release writes the links again.
LatinChain::LatinChain(INDEXCHAIN* head) {
  for (INDEXCHAIN* c = head; c; c = c->next) nodes.push_back(c);
}

LatinChain::~LatinChain() {
  for (INDEXCHAIN* n : nodes) delete n;
}

void LatinChain::Remove(size_t first, size_t last) {
  last = std::min(last, nodes.size());
  if (first >= last) return;
  // Pointers to these nodes dangle from here on, so a caller must be done with them before the
  // call.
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
  // The last node may still point at one that a pass has freed, so the list has to be ended here.
  if (last) last->next = nullptr;
  nodes.clear();
  return head;
}

void CropToPage(const _regioninfo* region, int& left, int& top, int& right, int& bottom) {
  if (!(region->flags & 1)) {
    // Column 0 of an upright crop stands for the region's left rounded down to a multiple of 8:
    // left 53 gives a shift of 48.
    const int x0 = 8 * (region->left / 8);
    left += x0; right += x0; top += region->top; bottom += region->top;
  } else {
    // The references are both input and output, so the crop values are saved before the first is
    // overwritten. With region right 200 and top 50, the box x 10..29, y 5..24 becomes top 60,
    // bottom 79, left 176, right 195.
    const int cl = left, cr = right, ct = top, cb = bottom;
    top = cl + region->top;
    bottom = cr + region->top;
    left = region->right - cb;
    right = region->right - ct;
  }
}

bool WordEnds(const INDEXCHAIN* a, const INDEXCHAIN* b, const PostContext& ctx) {
  // A word ends where b starts below the upper four fifths of a, where b carries spaces, or where
  // the gap is wide. With charWidth 30 a gap of 34 still joins and 35 ends the word.
  return b->top > a->top + 4 * a->height / 5 || b->spaces > 0 || Gap(a, b) + 1 > ctx.measure.charWidth + 5;
}

void FilterRunReadings(LatinChain& chain, const std::vector<RunRect>& runs, bool vertical, const PostContext& ctx) {
  const bool japanese = ctx.script == Script::kJapanese;
  const int poorBound = japanese ? 60 : 120;
  const int cw = ctx.measure.charWidth, ch = ctx.measure.charHeight;
  auto& nodes = chain.nodes;
  // The position runs on from run to run and is not reset, so the runs have to come in the order
  // of the chain.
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
      // When the run has no node here, t stays 0 and no removal test below can hold; the node is
      // stepped over and at most trimmed as a bad end.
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
      // A lone node goes in horizontal text unless it is '-', in vertical text when its distance
      // is 51 or more or it reads 'o'. From five nodes on, a group with uncounted nodes needs
      // enough good ones: t 6, a 4, p 1, q 1 passes that test, since 2 <= 4 and 4 >= 3, while a 2
      // fails it.
      bool remove = (!vertical && t == 1 && head->ch != '-') ||
                    (vertical && t == 1 && (head->cutCode >= 51 || head->ch == 'o')) || (q > 0 && e < cw + 3) ||
                    (t >= 1 && t <= 3 && os == 1 && p >= t - 1) ||
                    (t >= 5 && a < t && !(p != a && q + p <= std::max(t - 2, 4) && a >= t / 2));
      // The Korean rule asks for two counted nodes that are not poor: of three counted, one poor
      // passes and two do not. The Japanese rule accepts a group of counted nodes alone, else
      // wants one that is not poor and enough width.
      if (t >= 2 && t <= 4)
        remove = remove || (japanese ? !(a == t || (p != a && e >= cw + 3)) : p >= a - 1);
      if (japanese && p > 0 && t >= 2 && e < std::min(cw, 40)) remove = true;
      if (remove) {
        chain.Remove(first, last);
        // What followed the group has moved down to first. runDone keeps its value, so the same
        // run goes on only if a space ended this group.
        at = first;
        continue;
      }
      auto bigM = [&](const INDEXCHAIN* n) {
        return n->ch == 'm' && n->cutCode > 60 && n->height > 5 * ch / 6 && n->width > 5 * cw / 6;
      };
      const int c0 = head->ch;
      const bool poorBracket = (c0 == '[' || c0 == ']' || c0 == '{' || c0 == '}') && head->cutCode > 60;
      // At most one node is trimmed, the head before the tail. The position already stood past the
      // group, so it drops by one to avoid skipping a node.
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
  // The neighbour must start no lower than four fifths down the earlier node, lie close (a gap of
  // at most 5 for charHeight 36) and not be well read, so a stretch stops at good text.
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
    // A '~' that gained no neighbours and is narrower than charWidth - 8 stays.
    if (first == last && nodes[i]->width < cw - 8) continue;
    chain.Remove(first, last + 1);
    // With first 0 the index wraps round, and the loop's increment brings it back to 0.
    i = first == 0 ? static_cast<size_t>(-1) : first - 1;  // on from the node after the stretch
  }
}

namespace {

// The words of the chain as [first, last) ranges.
std::vector<std::pair<size_t, size_t>> Words(const LatinChain& chain, const PostContext& ctx) {
  std::vector<std::pair<size_t, size_t>> words;
  const auto& nodes = chain.nodes;
  size_t start = 0;
  // Going one past the last node closes the final word; the size test comes first so that nodes[k]
  // is not read there.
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
    // A word may hold 2t/3 + 1 faults, uncounted and poor nodes counting once each. For t 6 the
    // limit is 5: a 4 with p 3 makes 2 + 3 and passes, p 4 makes 6 and the word goes. It also
    // needs width, unless it has at most two nodes and they all count.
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
    // A digit must be present and no letter but 'o': "1o5" becomes "105", while "oo" and "1oa"
    // stay. A capital 'O' counts as another letter and blocks the change.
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
    // The list relies on the cleared record for the null next of its last character, also when it
    // is cut short.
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
    // Distances above 60 are flattened: 60 stays 60, but 61 and 200 both become 81.
    ch->score[0] = c->cutCode > 60 ? 81 : c->cutCode;
    if (c->ch == '~' && c->aux) {
      ch->code[1] = c->aux;
      ch->nCand = 2;
    }
    // The corners are inclusive because CropToPage swaps edges in a turned region, where exclusive
    // ones would come out a pixel off.
    int left = c->left, top = c->top, right = c->left + c->width - 1, bottom = c->top + c->height - 1;
    CropToPage(region, left, top, right, bottom);
    ch->left = left; ch->top = top; ch->right = right; ch->bottom = bottom;
    *tail = ch;
    tail = &ch->next;
  }
  return head;
}

}  // namespace rowsplit::post

namespace rowsplit::post {

_recblockeng LatinBlock(const RegionCrop& crop, const RunRect& run, const PostContext& ctx) {
  // With charHeight 40 the block gains 5 rows above and below and 2 columns at the sides, as far
  // as the crop reaches.
  const int pad = std::max(ctx.measure.charHeight / 8, 2);
  _recblockeng b{};
  b.top = static_cast<std::int16_t>(std::max(run.y0 - pad, 0));
  b.bottom = static_cast<std::int16_t>(std::min(run.y1 + pad, crop.height - 1));
  b.left = static_cast<std::int16_t>(std::max(run.x0 - pad / 2, 0));
  b.right = static_cast<std::int16_t>(std::min(run.x1 + pad / 2, crop.width - 1));
  return b;
}

LatinChain ReadBoxLatin(const RegionCrop& crop, const RunRect& box, const PostContext& ctx) {
  _recblockeng block = LatinBlock(crop, box, ctx);
  _regioninfoeng* latin = KX_LATN20_RECOGLINE_ENGSTR(const_cast<unsigned char*>(crop.bits.data()),
                                                     static_cast<short>(crop.width), static_cast<short>(crop.height), &block);
  // The chain is made from the reader's result, so it has to be built before that is freed.
  INDEXCHAIN* chain = LatinToChain(latin);
  KX_LATN20_FREERGNINFO_ENGSTR(latin);
  return LatinChain(chain);
}

namespace {

int CentreX(const INDEXCHAIN* n) { return n->left + n->width / 2; }
int CentreY(const INDEXCHAIN* n) { return n->top + n->height / 2; }
int Bottom(const INDEXCHAIN* n) { return n->top + n->height - 1; }

bool Visited(const LatinChain& chain, size_t i, RereadWhich which) {
  const INDEXCHAIN* c = chain.nodes[i];
  switch (which) {
    case RereadWhich::kRejected: return c->ch == '~';
    // The second of two poor neighbours starts the re-reading; a poor node after a good one is not
    // visited on its own account.
    case RereadWhich::kDoubtful: return c->ch == '~' || (i > 0 && c->cutCode > 60 && chain.nodes[i - 1]->cutCode > 60);
    case RereadWhich::kOBeforeL: {
      if (c->ch != 'o' || i + 1 >= chain.nodes.size()) return false;
      const INDEXCHAIN* n = chain.nodes[i + 1];
      return (n->ch == 'l' || n->ch == ']') && Bottom(n) >= Bottom(c) + n->height / 3;
    }
  }
  return false;
}

}  // namespace

// A stretch is either left as it is, or changed with i set so that the loop's increment lands on
// the first node after the change. Later visits see the chain as earlier ones left it.
void RereadDoubtful(LatinChain& chain, const std::vector<RunRect>& runs, const RegionCrop& crop, _regioninfo* region,
                    const PostContext& ctx, RereadWhich which) {
  auto& nodes = chain.nodes;
  const int ch = ctx.measure.charHeight, cw = ctx.measure.charWidth;
  const bool japanese = ctx.script == Script::kJapanese;
  auto wellRead = [&](const INDEXCHAIN* n) { return (IsAlnum(n->ch) || (japanese && n->ch == '-')) && n->cutCode < 60; };
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!Visited(chain, i, which)) continue;
    const INDEXCHAIN* c = nodes[i];
    // 1. The run that holds the node's centre.
    const RunRect* run = nullptr;
    for (const RunRect& r : runs)
      if (r.y0 != r.y1 && CentreX(c) >= r.x0 && CentreX(c) <= r.x1 && CentreY(c) >= r.y0 - 5 && CentreY(c) <= r.y1 + 5) {
        run = &r;
        break;
      }
    if (!run) continue;
    // 2. The run's group: the first consecutive nodes with their centres in the run.
    auto inRun = [&](const INDEXCHAIN* n) {
      return CentreX(n) >= run->x0 && CentreX(n) <= run->x1 && CentreY(n) >= run->y0 - 5 && CentreY(n) <= run->y1 + 5;
    };
    // The search starts at the head of the chain, so where other nodes break up the run's nodes,
    // one in a later part is left alone.
    size_t gFirst = 0;
    while (gFirst < nodes.size() && !inRun(nodes[gFirst])) ++gFirst;
    size_t gLast = gFirst;
    while (gLast + 1 < nodes.size() && inRun(nodes[gLast + 1])) ++gLast;
    if (gFirst >= nodes.size() || i < gFirst || i > gLast) continue;
    auto near = [&](const INDEXCHAIN* e) {
      return e->top - 3 * ch / 2 <= Bottom(c) && c->top <= e->top + e->height + ch;
    };
    if (!near(nodes[gFirst]) || !near(nodes[gLast])) continue;
    // 3. A long group narrowed to the nodes joined closely round the visited one.
    size_t first = gFirst, last = gLast;
    // A gap over 4 or a well read neighbour stops the growth, which keeps good characters of a
    // long run out of the box and out of the removals below. Groups of up to three are taken
    // whole.
    if (last - first + 1 > 3) {
      first = last = i;
      while (first > gFirst && Gap(nodes[first - 1], nodes[first]) <= 4 && !wellRead(nodes[first - 1])) --first;
      while (last < gLast && Gap(nodes[last], nodes[last + 1]) <= 4 && !wellRead(nodes[last + 1])) ++last;
    }
    // 4. The box of the group.
    CropBox box{1 << 30, 1 << 30, -1, -1};
    for (size_t k = first; k <= last; ++k) {
      box.left = std::min<int>(box.left, nodes[k]->left);
      box.top = std::min<int>(box.top, nodes[k]->top);
      box.right = std::max(box.right, Right(nodes[k]));
      box.bottom = std::max(box.bottom, Bottom(nodes[k]));
    }
    const int H = box.bottom - box.top + 1, W = box.right - box.left + 1;
    if (H < 4 || W < 4 || W > 2 * ctx.measure.lineSize) {
      chain.Remove(first, last + 1);
      i = first == 0 ? static_cast<size_t>(-1) : first - 1;
      continue;
    }
    // 5., 6. Small stretches of a mixed region are left alone; a large one is cut first.
    if (ctx.measure.regionKind == 1 && (H < ch - 3 || W < cw - 3)) continue;
    std::vector<CropBox> boxes;
    // A box less than 10 pixels over one character both ways is read without cuts. Of the larger
    // ones, those no higher than half a character plus 2 are left alone.
    if (!(H < ch + 10 && W < cw + 10)) {
      if (H <= ch / 2 + 2) continue;
      // A recut that reports failure may have filled part of the list, so its boxes are dropped.
      if (ctx.recut && !ctx.recut(crop, box, japanese ? ch : ctx.measure.lineSize, japanese ? ch : cw, &boxes, ctx.recutUser))
        boxes.clear();
    }
    // 7., 8. The library's reading, merged into the region when it is good enough.
    if (RereadKorean(crop, box, boxes, region, ctx)) {
      // The reading now stands in the region, so keeping the nodes would give the stretch twice.
      chain.Remove(first, last + 1);
      i = first == 0 ? static_cast<size_t>(-1) : first - 1;
      continue;
    }
    // 9. Else the Latin reader on the box alone.
    LatinChain again = ReadBoxLatin(crop, {box.left, box.top, box.right, box.bottom}, ctx);
    int goodAlnum = 0, rejected = 0;
    for (const INDEXCHAIN* n : again.nodes) {
      if (IsAlnum(n->ch) && n->cutCode < 70) ++goodAlnum;
      if (n->ch == '~') ++rejected;
    }
    if (goodAlnum > 0 && rejected < 2) {
      const size_t count = again.nodes.size();
      std::vector<INDEXCHAIN*> fresh = std::move(again.nodes);
      // The destructor of again must find nothing to free, since the chain takes over these nodes.
      again.nodes.clear();
      chain.Replace(first, last + 1, std::move(fresh));
      // Puts i on the last fresh node, so the new ones are not visited in this pass; count is at
      // least 1 because goodAlnum is.
      i = first + count - 1;
      continue;
    }
    const int bw = std::max(cw / 6, 5), bh = std::max(ch / 6, 5);
    // When the visited node is about one character in size and ends the run's group, but the box
    // is not of that size or was narrowed on both sides, that node alone goes and its neighbours
    // stay. Otherwise the whole stretch goes. With charWidth 36 the width may be off by less than
    // 6.
    const bool offSize = std::abs(W - cw) >= bw || std::abs(H - ch) >= bh || (first != gFirst && last != gLast);
    const bool cCharSized = std::abs(c->width - cw) < bw && std::abs(c->height - ch) < bh;
    if (offSize && cCharSized && (i == gFirst || i == gLast)) {
      chain.Remove(i, i + 1);
      i = i == 0 ? static_cast<size_t>(-1) : i - 1;
    } else {
      chain.Remove(first, last + 1);
      i = first == 0 ? static_cast<size_t>(-1) : first - 1;
    }
  }
}

}  // namespace rowsplit::post
