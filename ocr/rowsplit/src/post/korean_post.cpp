// korean_post.cpp - characters given back to the script's own library after a Latin reading:
// '~' stretches of a whole-region reading, doubtful stretches of a run read again by the
// library, and the 티/이 rule that lets a run start at a misread "1" or "I".
#include "korean_post.h"

#include <algorithm>
#include <new>

namespace rowsplit::post {

namespace {

bool IsAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A character without candidates gives 0, which callers comparing against 0x80 treat as a one-byte
// code.
int Code(const _charinfo* c) { return c->nCand > 0 ? c->code[0] : 0; }

constexpr std::uint16_t kTi = 0xBCC6;  // 티, lead byte C6 first
constexpr std::uint16_t kI = 0xCCC0;   // 이, lead byte C0 first

// The characters of one region line that a page rectangle covers along the line.
struct Found {
  _lineinfo* line = nullptr;
  _charinfo* before = nullptr;  // the character before the first covered one, null at the line start
  _charinfo* first = nullptr;
  _charinfo* last = nullptr;
};

// The first line whose across range holds the box's across centre; in it, the characters from
// the first that ends at or after the box start up to the last before one that starts after the
// box end.
Found FindCharsInBox(_regioninfo* region, int left, int top, int right, int bottom) {
  const bool vertical = region->flags & 1;
  const int centre = vertical ? (left + right) / 2 : (top + bottom) / 2;
  const int start = vertical ? top : left, end = vertical ? bottom : right;
  Found f;
  for (_lineinfo* l = region->lines; l; l = l->next) {
    int a = vertical ? l->left : l->top, b = vertical ? l->right : l->bottom;
    // Both bounds are included. Only the first matching line is searched, so the result can name a
    // line and still have no characters.
    if (centre < a || centre > b) continue;
    f.line = l;
    _charinfo* prev = nullptr;
    for (_charinfo* c = l->chars; c; prev = c, c = c->next) {
      int cs = vertical ? c->top : c->left, ce = vertical ? c->bottom : c->right;
      // Stopping here relies on the characters being linked in order of their start along the
      // line.
      if (cs > end) break;
      if (!f.first) {
        if (ce >= start) {
          f.first = c;
          f.before = prev;
          f.last = c;
        }
      } else {
        f.last = c;
      }
    }
    return f;
  }
  return f;
}

int CountChars(const _charinfo* c) {
  int n = 0;
  for (; c; c = c->next) ++n;
  return n;
}

// Detaches found.first..found.last from its line; returns the detached list.
_charinfo* Detach(Found& f) {
  // Needs first and last to be set. The character before the gap stays linked, so found.before is
  // still a valid place for Insert; nChars is left for the caller to recount.
  _charinfo* after = f.last->next;
  if (f.before) f.before->next = after;
  else f.line->chars = after;
  f.last->next = nullptr;
  return f.first;
}

// Puts list (ending at its last node) into the line where `before` says.
void Insert(_lineinfo* line, _charinfo* before, _charinfo* list) {
  _charinfo* tail = list;
  while (tail->next) tail = tail->next;
  // A null before means the head of the line. The list must hold at least one node, because its
  // tail is looked up first.
  _charinfo** at = before ? &before->next : &line->chars;
  tail->next = *at;
  *at = list;
}

}  // namespace

void CropBoxToPage(const _regioninfo* region, int& left, int& top, int& right, int& bottom) {
  if (!(region->flags & 1)) {
    // The crop starts on a multiple of 8 columns: a region at left = 37 uses 32, so crop column 5
    // is page column 37.
    int x0 = 8 * (region->left / 8);
    left += x0;
    right += x0;
    top += region->top;
    bottom += region->top;
  } else {
    // Copies are needed because the outputs overwrite the inputs. Crop x becomes page y, and crop
    // y counts back from the region's right edge: with right = 200, top 5 and bottom 24 become
    // columns 176 to 195.
    int cl = left, cr = right, ct = top, cb = bottom;
    top = cl + region->top;
    bottom = cr + region->top;
    left = region->right - cb;
    right = region->right - ct;
  }
}

bool IsTiOrIDoubtful(const _charinfo* c, const _charinfo* next, int prevClass) {
  const int code = Code(c);
  if (code != kTi && code != kI) return false;
  // After class 1 the code alone decides, and next may be null.
  if (prevClass == 1) return true;
  if (!next || Code(next) >= 0x80) return false;
  // Page columns in vertical regions too.
  return next->left - c->right < (c->right - c->left) / 2;
}

// Characters are moved, not copied: a restored stretch leaves the old region and replaces what the
// fresh one had in the same place. The vector allows steps backwards along the chain, which is
// followed here by next only.
void RestoreKoreanStretches(const INDEXCHAIN* chain, _regioninfo* fresh, _regioninfo* old, const PostContext& ctx) {
  std::vector<const INDEXCHAIN*> nodes;
  for (const INDEXCHAIN* n = chain; n; n = n->next) nodes.push_back(n);
  const RegionMeasure& m = ctx.measure;
  const int near = m.charHeight / 6;
  // Three equal measures give 20. Otherwise two thirds of the character width count, with 20 as
  // the floor: a width of 36 gives 24.
  int minSize = (m.charHeight == m.charWidth && m.charWidth == m.lineSize) ? 20 : 2 * m.charWidth / 3;
  if (minSize <= 20) minSize = 20;
  const int clearance = std::min(m.charHeight / 5, 5);
  auto joins = [&](const INDEXCHAIN* a, const INDEXCHAIN* b) {  // b after a
    if (a->lineNo != b->lineNo) return false;
    return b->left - (a->left + a->width) + 1 <= near;
  };
  // A letter or digit with a cutCode of 59 or less stops the stretch from growing.
  auto extendable = [](const INDEXCHAIN* n) { return !IsAlnum(n->ch) || n->cutCode > 59; };
  const size_t count = nodes.size();
  for (size_t k = 0; k < count; ++k) {
    if (nodes[k]->ch != '~') continue;
    size_t s = k, e = k;
    while (k - s < 5 && s > 0 && joins(nodes[s - 1], nodes[s]) && extendable(nodes[s - 1])) --s;
    while (e - k < 5 && e + 1 < count && joins(nodes[e], nodes[e + 1]) && extendable(nodes[e + 1])) ++e;
    int left = nodes[s]->left, top = nodes[s]->top, right = -1, bottom = -1;
    for (size_t j = s; j <= e; ++j) {
      left = std::min<int>(left, nodes[j]->left);
      top = std::min<int>(top, nodes[j]->top);
      right = std::max(right, nodes[j]->left + nodes[j]->width - 1);
      bottom = std::max(bottom, nodes[j]->top + nodes[j]->height - 1);
    }
    // The longer side must reach minSize. The neighbours on the same line must also stand clear,
    // since one that was not joined can still be too close to cut cleanly.
    bool ok = std::max(right - left, bottom - top) >= minSize;
    if (ok && s > 0 && nodes[s - 1]->lineNo == nodes[s]->lineNo)
      ok = left - (nodes[s - 1]->left + nodes[s - 1]->width) >= clearance;
    if (ok && e + 1 < count && nodes[e + 1]->lineNo == nodes[e]->lineNo) ok = nodes[e + 1]->left - right >= clearance;
    if (ok) {
      CropBoxToPage(fresh, left, top, right, bottom);
      Found inNew = FindCharsInBox(fresh, left, top, right, bottom);
      Found inOld = FindCharsInBox(old, left, top, right, bottom);
      // Both regions must have characters there; otherwise nothing is detached and the fresh
      // reading stays.
      if (inNew.first && inOld.first) {
        charlib::FreeCharList(Detach(inNew));
        _charinfo* moved = Detach(inOld);
        Insert(inNew.line, inNew.before, moved);
        inNew.line->nChars = static_cast<std::int16_t>(CountChars(inNew.line->chars));
        inOld.line->nChars = static_cast<std::int16_t>(CountChars(inOld.line->chars));
      }
    }
    // Continues after the stretch, so another '~' already taken into it is not handled twice.
    k = e;
  }
}

// Builds one region with one line, and uses the whole box as the only character when no boxes are
// given. The caller owns the result; if an allocation fails, the part built so far is freed and
// null is returned.
_seg_regioninfo* BuildSegRegion(const CropBox& box, const std::vector<CropBox>& boxes) {
  auto* region = new (std::nothrow) _seg_regioninfo{};
  if (!region) return nullptr;
  region->left = box.left;
  region->top = box.top;
  region->right = box.right;
  region->bottom = box.bottom;
  region->lines = new (std::nothrow) _seg_lineinfo{};
  if (!region->lines) {
    FreeSegRegion(region);
    return nullptr;
  }
  region->nLines = 1;
  _seg_lineinfo* line = region->lines;
  line->left = box.left;
  line->top = box.top;
  line->right = box.right;
  line->bottom = box.bottom;
  std::vector<CropBox> cut = boxes.empty() ? std::vector<CropBox>{box} : boxes;
  _seg_charinfo** tail = &line->chars;
  for (const CropBox& b : cut) {
    auto* c = new (std::nothrow) _seg_charinfo{};
    if (!c) {
      FreeSegRegion(region);
      return nullptr;
    }
    c->left = b.left;
    c->top = b.top;
    c->right = b.right;
    c->bottom = b.bottom;
    *tail = c;
    tail = &c->next;
    ++line->nChars;
  }
  return region;
}

// Accepts null and partly built regions. Each next pointer is read before its node is deleted.
void FreeSegRegion(_seg_regioninfo* seg) {
  while (seg) {
    _seg_regioninfo* nextRegion = seg->next;
    for (_seg_lineinfo* l = seg->lines; l;) {
      _seg_lineinfo* nextLine = l->next;
      for (_seg_charinfo* c = l->chars; c;) {
        _seg_charinfo* n = c->next;
        delete c;
        c = n;
      }
      delete l;
      l = nextLine;
    }
    delete seg;
    seg = nextRegion;
  }
}

// True means the copies now belong to the region; on false the region is unchanged and the copies
// are freed. Only the first line of the reread is used.
bool MergeKoreanReread(_regioninfo* region, const _regioninfo* reread, const PostContext&) {
  if (!reread || !reread->lines || !reread->lines->chars) return false;
  const bool vertical = region->flags & 1;
  int bl = reread->left, bt = reread->top, br = reread->right, bb = reread->bottom;
  CropBoxToPage(region, bl, bt, br, bb);
  // The copies in page coordinates.
  _charinfo* copies = nullptr;
  _charinfo** tail = &copies;
  for (const _charinfo* c = reread->lines->chars; c; c = c->next) {
    auto* n = new (std::nothrow) _charinfo(*c);
    if (!n) {
      charlib::FreeCharList(copies);
      return false;
    }
    // The copy still points at the reread's next node; cutting that link keeps the two lists apart
    // if the copies are freed early.
    n->next = nullptr;
    CropBoxToPage(region, n->left, n->top, n->right, n->bottom);
    *tail = n;
    tail = &n->next;
  }
  const int start = vertical ? bt : bl, end = vertical ? bb : br;
  for (_lineinfo* l = region->lines; l; l = l->next) {
    // The line must cover the reread box across the reading direction, with 5 pixels of slack on
    // each side.
    bool reaches = vertical ? (l->right + 5 >= br && bl >= l->left - 5) : (l->bottom + 5 >= bb && bt >= l->top - 5);
    if (!reaches) continue;
    Found f;
    f.line = l;
    _charinfo* prev = nullptr;
    for (_charinfo* c = l->chars; c; prev = c, c = c->next) {
      int cs = vertical ? c->top : c->left, ce = vertical ? c->bottom : c->right;
      if (ce < start || cs > end) {
        if (f.first) break;
        continue;
      }
      if (!f.first) {
        f.first = c;
        f.before = prev;
      }
      f.last = c;
    }
    // A line that reaches the box but has no character in its span is passed over, and the search
    // goes on.
    if (!f.first) continue;
    // Both values are read before Detach and the free, which change the line's head and destroy
    // the node. The first copy takes over the spacing only at the line start.
    const bool wasFirst = f.first == l->chars;
    const std::int16_t space = f.first->spaceKind;
    charlib::FreeCharList(Detach(f));
    if (wasFirst) copies->spaceKind = space;
    Insert(l, f.before, copies);
    l->nChars = static_cast<std::int16_t>(CountChars(l->chars));
    return true;
  }
  charlib::FreeCharList(copies);
  return false;
}

bool RereadKorean(const RegionCrop& crop, const CropBox& box, const std::vector<CropBox>& boxes, _regioninfo* region,
                  const PostContext& ctx) {
  if (!ctx.reread) return false;
  _seg_regioninfo* seg = BuildSegRegion(box, boxes);
  if (!seg) return false;
  _regioninfo* read = ctx.reread(crop, seg, ctx.rereadUser);
  FreeSegRegion(seg);
  if (!read) return false;
  const bool mixed = ctx.measure.regionKind == 1;
  // A region of kind 1 gets the stricter limit: 140 instead of 160, or 65 instead of 85 for
  // Japanese.
  const int accept = ctx.script == Script::kJapanese ? (mixed ? 65 : 85) : (mixed ? 140 : 160);
  // One character in the first line within the limit is enough to accept the whole reread.
  bool good = false;
  if (read->lines)
    for (const _charinfo* c = read->lines->chars; c && !good; c = c->next) good = c->nCand > 0 && c->score[0] <= accept;
  bool merged = good && MergeKoreanReread(region, read, ctx);
  // Safe to free after a merge, since the region received copies of the nodes.
  charlib::FreeRegionList(read);
  return merged;
}

}  // namespace rowsplit::post
