// Finishing a box: re-scoring, the split decision, cutting and merging, and the commit of the
// resulting characters.
#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "charlib/japanese_classes.h"
#include "jglyph/jglyph.h"
#include "state.h"

namespace jglyphset {
namespace {

constexpr int kMaxSegments = 19;
constexpr int kMaxComponents = 6;
constexpr int kMergeLimit = 20000;

// A piece of a cut box: its box record in the line frame and its candidates.
struct Piece {
  BoxRecord box;
  int count = 0;
  int cls[kMaxCandidates + 1];
  int dist[kMaxCandidates + 1];
  int Best() const { return count > 0 ? cls[0] : -1; }
  // A piece without candidates counts as a very poor match.
  int BestDist() const { return count > 0 ? dist[0] : 0xFFFF; }
};

// Byte image with a white border of one pixel; ink 1.
struct Work {
  int width = 0, height = 0;  // including the border
  std::vector<std::uint8_t> px;
  std::vector<int> label;
  std::uint8_t At(int x, int y) const { return px[std::size_t(y) * width + x]; }
};

Work Unpack(const std::uint8_t* bits, int length, int rows) {
  Work w;
  w.width = length + 2;
  w.height = rows + 2;
  w.px.assign(std::size_t(w.width) * w.height, 0);
  const int rowBytes = (length + 7) / 8;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < length; ++x)
      w.px[std::size_t(y + 1) * w.width + x + 1] = (bits[std::size_t(y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  return w;
}

struct Segment {
  int start = 0, end = 0, width = 0;  // work-image columns
  int top = 0, bottom = 0, height = 0;
};

std::vector<int> ColumnProfile(const Work& w) {
  std::vector<int> p(w.width, 0);
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) p[x] += w.At(x, y);
  return p;
}

std::vector<Segment> Segments(const std::vector<int>& profile) {
  std::vector<Segment> out;
  for (int x = 0; x < int(profile.size());) {
    if (profile[x] == 0) {
      ++x;
      continue;
    }
    Segment s;
    s.start = x;
    while (x < int(profile.size()) && profile[x] != 0) ++x;
    s.end = x - 1;
    s.width = s.end - s.start + 1;
    if (int(out.size()) == kMaxSegments) break;  // a 20th run is not taken
    out.push_back(s);
  }
  return out;
}

void SegmentRows(const Work& w, Segment& s) {
  s.top = w.height - 1;
  s.bottom = 0;
  for (int y = 0; y < w.height; ++y)
    for (int x = s.start; x <= s.end; ++x)
      if (w.At(x, y)) s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
  if (s.bottom < s.top) s.top = s.bottom = 0;
  s.height = s.bottom - s.top + 1;
}

// First and last ink row of each column (an empty column keeps 0 and height - 1).
void ColumnRows(const Work& w, std::vector<int>& first, std::vector<int>& last) {
  first.assign(w.width, 0);
  last.assign(w.width, w.height - 1);
  for (int x = 0; x < w.width; ++x) {
    int f = -1, l = -1;
    for (int y = 0; y < w.height; ++y)
      if (w.At(x, y)) {
        if (f < 0) f = y;
        l = y;
      }
    if (f >= 0) first[x] = f, last[x] = l;
  }
}

// Zeroes the smaller profile value at each diagonal join; true when something changed.
bool BreakDiagonalJoins(const Work& w, std::vector<int>& profile) {
  std::vector<int> first, last;
  ColumnRows(w, first, last);
  const int W = w.width - 2;
  bool changed = false;
  for (int c = 5; c <= W - 6 && c + 1 < w.width; ++c) {
    if (profile[c] == 0) continue;
    int other = -1;
    if (profile[c + 1] != 0 && first[c] > last[c + 1])
      other = c + 1;
    else if (profile[c - 1] != 0 && first[c] > last[c - 1])
      other = c - 1;
    if (other < 0) continue;
    const int z = profile[c] <= profile[other] ? c : other;
    profile[z] = 0;
    changed = true;
  }
  return changed;
}

// Zeroes the column of the smallest profile value among m - 2 .. m + 2.
void ForceCut(std::vector<int>& profile, int m) {
  int best = -1;
  for (int x = std::max(1, m - 2); x <= std::min(int(profile.size()) - 2, m + 2); ++x)
    if (best < 0 || profile[x] < profile[best] || (x == m && profile[x] == profile[best])) best = x;
  if (best >= 0) profile[best] = 0;
}

struct Component {
  int top, left, bottom, right, firstLabel, lastLabel;
  bool keep = true;
  int Height() const { return bottom - top + 1; }
  int Width() const { return right - left + 1; }
};

// 8-connected components, starting pixels found column by column; at most kMaxComponents + 1
// are labelled (the caller refuses that many).
std::vector<Component> Label(Work& w) {
  w.label.assign(w.px.size(), 0);
  std::vector<Component> out;
  std::vector<std::pair<int, int>> stack;
  for (int x = 1; x < w.width - 1 && int(out.size()) <= kMaxComponents; ++x)
    for (int y = 1; y < w.height - 1 && int(out.size()) <= kMaxComponents; ++y) {
      if (!w.At(x, y) || w.label[std::size_t(y) * w.width + x]) continue;
      const int id = int(out.size()) + 1;
      Component c{y, x, y, x, id, id};
      stack.assign(1, {x, y});
      w.label[std::size_t(y) * w.width + x] = id;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        c.top = std::min(c.top, py), c.bottom = std::max(c.bottom, py);
        c.left = std::min(c.left, px), c.right = std::max(c.right, px);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w.width || ny >= w.height) continue;
            int& l = w.label[std::size_t(ny) * w.width + nx];
            if (!w.At(nx, ny) || l) continue;
            l = id;
            stack.push_back({nx, ny});
          }
      }
      out.push_back(c);
    }
  return out;
}

int MergeComponents(std::vector<Component>& cs, int imageHeight) {
  if (cs.size() <= 1) return int(cs.size());
  for (auto& c : cs) c.keep = true;
  bool changed = false;
  std::size_t anchor = 0;
  for (std::size_t i = 1; i < cs.size(); ++i) {
    Component& a = cs[anchor];
    Component& c = cs[i];
    if (!a.keep) break;
    if (c.Height() <= 2 && c.Width() <= 2) {
      c.keep = false;
      changed = true;
      continue;
    }
    const bool join = (c.Height() < imageHeight / 2 && c.Height() < a.Height() && c.bottom < a.top + 2 * a.Height() / 3) ||
                      (c.right - a.right < c.Width() / 4 && c.top >= a.top && c.top <= a.bottom) ||
                      (c.bottom < a.top && c.left < a.right) || (c.right < a.right && c.left > a.left) ||
                      (c.left <= a.left && c.right >= a.right);
    if (join) {
      c.keep = false;
      a.top = std::min(a.top, c.top), a.bottom = std::max(a.bottom, c.bottom);
      a.left = std::min(a.left, c.left), a.right = std::max(a.right, c.right);
      a.lastLabel = c.firstLabel;
      changed = true;
    } else {
      anchor = i;
    }
  }
  if (changed) {
    std::vector<Component> kept;
    for (const auto& c : cs)
      if (c.keep) kept.push_back(c);
    cs = kept;
  }
  return int(cs.size());
}

// Renders a rectangle of the work image (only labels first..last when given) into a glyph.
void RenderPiece(const Work& w, int left, int top, int width, int height, int firstLabel, int lastLabel, Glyph64& g) {
  g.fill(0);
  for (int r = 0; r < 62; ++r) {
    const int y = std::min(top + r * height / 62, top + height - 1);
    for (int c = 0; c < 62; ++c) {
      const int x = std::min(left + c * width / 62, left + width - 1);
      if (!w.At(x, y)) continue;
      if (firstLabel > 0) {
        const int l = w.label[std::size_t(y) * w.width + x];
        if (l < firstLabel || l > lastLabel) continue;
      }
      g[(r + 1) * 64 + c + 1] = 1;
    }
  }
}

void Classify(Library& lib, Glyph64& g, bool symbol, Piece& piece) {
  std::uint8_t features[64];
  RVKX_JGLYPH_EXTRACTFTR(g.data(), features);
  RECG_CANDIDATES rec = RequestRecord(lib.line, lib.boxIndex);
  const int n = symbol ? RVKX_JGLYPHB_SYMB_RECG(features, short(piece.box.along), short(piece.box.across), &rec, 'H')
                       : RVKX_JGLYPHB_NORMAL_RECG(features, short(piece.box.along), short(piece.box.across), &rec, 'H');
  piece.count = std::clamp(n, 0, kMaxCandidates);
  for (int k = 0; k <= kMaxCandidates; ++k) piece.cls[k] = -1, piece.dist[k] = 0;
  for (int k = 0; k < piece.count; ++k) piece.cls[k] = rec.cls[k], piece.dist[k] = rec.dist[k];
}

int Verdict(const std::vector<Piece>& pieces) {
  int v = 0;
  for (const auto& p : pieces) {
    if (p.BestDist() < 85) ++v;
    if (p.BestDist() >= 110) --v;
  }
  return v;
}

// Piece records of segments: the box in the line frame grows by the segment's place.
int ClassifySegments(Library& lib, const Work& w, const BoxRecord& box, bool vertical, const std::vector<Segment>& segs,
                     std::vector<Piece>& pieces) {
  pieces.assign(segs.size(), Piece{});
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const Segment& s = segs[i];
    Piece& p = pieces[i];
    p.box = box;
    p.box.leftL = static_cast<std::uint16_t>(box.leftL + (s.start - 1));
    p.box.topL = static_cast<std::uint16_t>(vertical ? box.topL - (s.top - 1) : box.topL + (s.top - 1));
    p.box.along = static_cast<std::uint16_t>(s.width);
    p.box.across = static_cast<std::uint16_t>(s.height);
    Glyph64 g;
    RenderPiece(w, s.start, s.top, s.width, s.height, 0, 0, g);
    Classify(lib, g, false, p);
  }
  int v = Verdict(pieces);
  int symbols = 0;
  for (const auto& p : pieces) symbols += p.Best() > 6585;
  const int n = int(pieces.size());
  if ((symbols == n && n > 2) || (n == 3 && symbols == 2)) v = 0;
  return v;
}

int ClassifyComponents(Library& lib, const Work& w, const BoxRecord& box, bool vertical, const std::vector<Component>& cs,
                       std::vector<Piece>& pieces) {
  pieces.assign(cs.size(), Piece{});
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const Component& c = cs[i];
    Piece& p = pieces[i];
    p.box = box;
    p.box.leftL = static_cast<std::uint16_t>(box.leftL + (c.left - 1));
    p.box.topL = static_cast<std::uint16_t>(vertical ? box.topL - (c.top - 1) : box.topL + (c.top - 1));
    p.box.along = static_cast<std::uint16_t>(c.Width());
    p.box.across = static_cast<std::uint16_t>(c.Height());
    Glyph64 g;
    RenderPiece(w, c.left, c.top, c.Width(), c.Height(), c.firstLabel, c.lastLabel, g);
    Classify(lib, g, true, p);
  }
  return Verdict(pieces);
}

// A character beside a mark at the line's foot reads at most this far (and better than the box).
constexpr int kMarkedCharacterLimit = 120;
constexpr int kFootMarks[] = {6586, 6587, 6588, 6589};  // 、。，．

// A fairly read first piece (better than the whole box) and after it only small pieces in the
// lower half of the box, together no larger than half a character: a mark at the line's foot (the
// pieces of 。 run into す) that the box took with the character before it. The pieces of the
// mark become one.
bool TakeLowMark(const Library& lib, const BoxRecord& box, std::vector<Piece>& pieces) {
  const Piece& a = pieces[0];
  const LineMetrics& m = lib.line.m;
  if (pieces.size() < 2 || a.BestDist() >= kMarkedCharacterLimit || a.BestDist() >= lib.cand.dist[0]) return false;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const BoxRecord& b = pieces[i].box;
    if (b.leftL <= a.box.leftL || 2 * (b.topL - box.topL) < box.across || pieces[i].BestDist() < 85) return false;
    left = std::min(left, int(b.leftL)), right = std::max(right, b.leftL + b.along - 1);
    top = std::min(top, int(b.topL)), bottom = std::max(bottom, b.topL + b.across - 1);
  }
  if (2 * (right - left + 1) > m.charAlong || 2 * (bottom - top + 1) > m.charAcross) return false;
  Piece& mark = pieces[1];
  mark.box.leftL = static_cast<std::uint16_t>(left);
  mark.box.topL = static_cast<std::uint16_t>(top);
  mark.box.along = static_cast<std::uint16_t>(right - left + 1);
  mark.box.across = static_cast<std::uint16_t>(bottom - top + 1);
  pieces.resize(2);
  return true;
}

bool IsDigitLike(int c) { return (c >= 6524 && c <= 6533) || c == 6545 || c == 6548 || c == 6571 || c == 6574; }

// Side-by-side digits in a box of a vertical line: the box turned back upright and cut across
// its page columns. True when the cut stands (pieces then hold it in the line frame).
bool CutUpright(Library& lib, const BoxRecord& box, std::vector<Piece>& pieces) {
  const int L = lib.cropLength, A = lib.cropRows;  // along = page height, across = page width
  // Upright: rows = page rows (crop columns), columns = page columns left to right.
  Work w;
  w.width = A + 2;
  w.height = L + 2;
  w.px.assign(std::size_t(w.width) * w.height, 0);
  const int rowBytes = (L + 7) / 8;
  for (int t = 0; t < A; ++t)
    for (int k = 0; k < L; ++k)
      if ((lib.crop[std::size_t(t) * rowBytes + (k >> 3)] >> (7 - (k & 7))) & 1)
        w.px[std::size_t(k + 1) * w.width + (A - 1 - t) + 1] = 1;
  std::vector<Segment> segs = Segments(ColumnProfile(w));
  const int n = int(segs.size());
  if (n != 2 && n != 3) return false;
  for (auto& s : segs) SegmentRows(w, s);
  BoxRecord upright = box;  // in the page frame of a horizontal box
  upright.leftL = static_cast<std::uint16_t>(box.topL - box.across + 1);
  upright.topL = box.leftL;
  upright.along = box.across;
  upright.across = box.along;
  if (ClassifySegments(lib, w, upright, false, segs, pieces) != n) return false;
  for (const auto& p : pieces)
    if (!IsDigitLike(p.Best()) || p.BestDist() >= 50) return false;
  for (auto& p : pieces) {
    const BoxRecord b = p.box;
    p.box.topL = static_cast<std::uint16_t>(b.leftL + b.along - 1);
    p.box.leftL = b.topL;
    p.box.across = b.along;
    p.box.along = b.across;
  }
  return true;
}

// Cuts the box under work; returns the number of pieces (0: no cut).
int Cut(Library& lib, bool middleCut, std::vector<Piece>& pieces, bool& symbolException, bool& lowMark) {
  symbolException = false;
  lowMark = false;
  const int L = lib.cropLength, A = lib.cropRows;
  const BoxRecord& box = lib.commitBox;
  const bool vertical = lib.vertical;
  if (L < 12 || L > 499 || A < 8 || A > 499) return 0;
  if (vertical && L < 2 * lib.line.m.charAcross && A < 2 * lib.line.m.charAlong && CutUpright(lib, box, pieces))
    return int(pieces.size());
  Work w = Unpack(lib.crop.data(), L, A);
  const std::vector<int> saved = ColumnProfile(w);
  std::vector<int> profile = saved;
  std::vector<Segment> segs = Segments(profile);
  bool forced = false;
  if (segs.size() < 2 && BreakDiagonalJoins(w, profile)) segs = Segments(profile);
  const int m = (L + 2) / 2;
  if (segs.size() < 2 && middleCut) ForceCut(profile, m), segs = Segments(profile);
  if (segs.size() < 2 && A <= L && A > 8 && L > 8) ForceCut(profile, m), forced = true, segs = Segments(profile);
  if (segs.size() < 2) segs.clear();
  int n = int(segs.size());
  int v = 0;
  if (n > 0) {
    for (auto& s : segs) SegmentRows(w, s);
    v = ClassifySegments(lib, w, box, vertical, segs, pieces);
    if (v < n - 1) v = 0;
  }
  if ((forced && v != n) || v == 0) {
    if (10 * w.width >= 14 * w.height && w.width > 30) {
      profile = saved;
      ForceCut(profile, (L + 2) / 3);
      ForceCut(profile, 2 * (L + 2) / 3);
      segs = Segments(profile);
      n = int(segs.size());
      v = 0;
      if (n >= 2) {
        for (auto& s : segs) SegmentRows(w, s);
        v = ClassifySegments(lib, w, box, vertical, segs, pieces);
        if (v < n - 1) v = 0;
      }
    }
  }
  if (v < n - 1 || v == 0 || n == 0) {
    std::vector<Component> cs = Label(w);
    if (int(cs.size()) >= kMaxComponents) return 0;
    MergeComponents(cs, w.height);
    n = MergeComponents(cs, w.height);
    if (n < 2) return 0;
    v = ClassifyComponents(lib, w, box, vertical, cs, pieces);
    if (v == 0 && n == 2)
      for (const auto& p : pieces)
        if (p.Best() > 6586 && p.BestDist() < 75) {
          v = 2;
          symbolException = true;
          break;
        }
    if (v < n - 1 && !vertical && TakeLowMark(lib, box, pieces)) n = v = 2, lowMark = true;
    if (v < n - 1 || v == 0) return 0;
  }
  for (auto& p : pieces)
    for (int k = 0; k < p.count; ++k) {
      if (p.cls[k] >= 6524 && p.cls[k] <= 6533) p.cls[k] += 242;
      else if (p.cls[k] >= 6534 && p.cls[k] <= 6585) p.cls[k] += 180;
    }
  return n;
}

bool PagePixel(const Library& lib, int x, int y) {
  if (x < 0 || y < 0 || x >= lib.pageWidth || y >= lib.pageHeight) return false;
  const std::size_t rowBytes = (std::size_t(lib.pageWidth) + 7) / 8;
  return (lib.page[rowBytes * y + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// Page rectangle (inclusive) of a box record.
struct Rect {
  int left, top, right, bottom;
};
Rect PageRect(const BoxRecord& b, bool vertical) {
  if (vertical) return {b.topL - b.across + 1, b.leftL, b.topL, b.leftL + b.along - 1};
  return {b.leftL, b.topL, b.leftL + b.along - 1, b.topL + b.across - 1};
}
BoxRecord FromRect(BoxRecord b, const Rect& r, bool vertical) {
  if (vertical) {
    b.topL = static_cast<std::uint16_t>(r.right);
    b.leftL = static_cast<std::uint16_t>(r.top);
    b.across = static_cast<std::uint16_t>(r.right - r.left + 1);
    b.along = static_cast<std::uint16_t>(r.bottom - r.top + 1);
  } else {
    b.topL = static_cast<std::uint16_t>(r.top);
    b.leftL = static_cast<std::uint16_t>(r.left);
    b.across = static_cast<std::uint16_t>(r.bottom - r.top + 1);
    b.along = static_cast<std::uint16_t>(r.right - r.left + 1);
  }
  return b;
}

// The classifier's features of a page rectangle.
void RectFeatures(const Library& lib, const Rect& r, std::uint8_t (&features)[64]) {
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  const int rowBytes = (w + 7) / 8;
  std::vector<std::uint8_t> bits(std::size_t(rowBytes) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (PagePixel(lib, r.left + x, r.top + y)) bits[std::size_t(y) * rowBytes + (x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
  Glyph64 g;
  NormaliseGlyph64(bits.data(), g, w, h);
  RVKX_JGLYPH_EXTRACTFTR(g.data(), features);
}

// Classifies a page rectangle as one symbol: best class and distance, or -1.
std::pair<int, int> ClassifyUnion(Library& lib, const Rect& r) {
  std::uint8_t features[64];
  RectFeatures(lib, r, features);
  RECG_CANDIDATES rec = RequestRecord(lib.line, lib.boxIndex);
  const int n = RVKX_JGLYPHB_SYMB_RECG(features, short(r.right - r.left + 1), short(r.bottom - r.top + 1), &rec, 'H');
  if (n <= 0) return {-1, 0};
  return {rec.cls[0], rec.dist[0]};
}

// The nearest of the marks that sit at a line's foot (、。，．) for a page rectangle.
std::pair<int, int> FootMark(const Library& lib, const Rect& r) {
  std::uint8_t features[64];
  RectFeatures(lib, r, features);
  std::pair<int, int> best{-1, 0};
  for (const int mark : kFootMarks) {
    const int d = RVKX_JGLYPHB_GETDISTANCE(features, mark) / 4;
    if (best.first < 0 || d < best.second) best = {mark, d};
  }
  return best;
}

// Joins one piece of a two-piece cut with the previous character or the next box; true when
// it did (one piece then remains).
bool Merge(Library& lib, std::vector<Piece>& pieces, bool markWithNext) {
  const bool vertical = lib.vertical;
  const LineMetrics& m = lib.line.m;
  if (vertical)
    for (const auto& p : pieces)
      if (p.Best() >= 6524 && p.Best() <= 6585 && p.BestDist() < 85) return false;
  auto fits = [&](const BoxRecord& b) { return 2 * b.across < 3 * m.charAcross && 2 * b.along < 3 * m.charAlong; };
  const int prevSlot = (lib.counter + 2) % 3;
  bool withPrevious = false;
  BoxRecord partner;
  if (markWithNext) {
    // The mark's other pieces are the next box: a small one.
    if (lib.boxIndex + 1 >= int(lib.line.boxes.size())) return false;
    partner = lib.line.boxes[lib.boxIndex + 1];
    if (2 * partner.across > m.charAcross || 2 * partner.along > m.charAlong) return false;
  } else if (lib.committedOnLine > 0 && lib.counter > 0 && pieces[0].BestDist() >= 86) {
    partner = lib.window[prevSlot].box;
    if (!fits(partner)) return false;
    withPrevious = true;
  } else if (lib.boxIndex + 1 < int(lib.line.boxes.size())) {
    partner = lib.line.boxes[lib.boxIndex + 1];
    if (!fits(partner)) return false;
  } else {
    return false;
  }
  const Rect a = PageRect(partner, vertical), b = PageRect(withPrevious ? pieces[0].box : pieces[1].box, vertical);
  const Rect u{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  if (long(u.right - u.left + 1) * long(u.bottom - u.top + 1) > kMergeLimit) return false;
  // Pieces of one mark at the line's foot are that mark, whatever its distance.
  auto [cls, dist] = markWithNext ? FootMark(lib, u) : ClassifyUnion(lib, u);
  if (markWithNext) dist = std::min(dist, 74);
  if (cls < 0 || dist >= 75) return false;
  if (withPrevious) {
    Slot& prev = lib.window[prevSlot];
    prev.box = FromRect(prev.box, u, vertical);
    prev.Clear();
    prev.cls[0] = prev.committed[0] = cls;
    prev.dist[0] = dist;
    pieces.erase(pieces.begin());
  } else {
    BoxRecord& next = lib.line.boxes[lib.boxIndex + 1];
    next = FromRect(next, u, vertical);
    pieces.resize(1);
  }
  return true;
}

// A joined pair becomes one character only when it reads as a kana or kanji at most this far, or
// at most kPoorPiecesLimit far and better than its two pieces read alone do on average (scores as
// the result gives them): a stroke cut off a character reads poorly however well the rest does.
constexpr int kJoinedCharacterLimit = 120;
constexpr int kPoorPiecesLimit = 160;

bool IsLetterOrDigit(int c) {
  return (c >= charlib::kJapaneseFirstDigit && c < charlib::kJapaneseFirstSymbol) || c >= charlib::kJapaneseSecondUpper;
}

// The candidates of a page rectangle read as a character of any kind (kAll) or as kana and kanji
// first (the normal recogniser), the second-level kanji bias added; the count.
int ClassifyRect(const Library& lib, const Rect& r, int lineHeight, bool normal, int (&cls)[kMaxCandidates + 1],
                 int (&dist)[kMaxCandidates + 1]) {
  std::uint8_t features[64];
  RectFeatures(lib, r, features);
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  RECG_CANDIDATES rec{};
  rec.cls[4] = static_cast<std::uint16_t>(11 * lineHeight / 12);
  const int n = std::clamp(normal ? RVKX_JGLYPHB_NORMAL_RECG(features, short(w), short(h), &rec, 'H')
                                  : RVKX_JGLYPHB_ALL_RECG(features, short(w), short(h), &rec, 'H'),
                           0, std::min(10, kMaxCandidates));
  for (int k = 0; k < n; ++k) {
    cls[k] = rec.cls[k];
    dist[k] = rec.dist[k] + (cls[k] >= 0 && cls[k] < int(lib.bias.size()) ? lib.bias[cls[k]] : 0);
  }
  cls[n] = -1;
  return SortCandidates(cls, dist, n);
}

// A page rectangle that holds a character and, after it, the pieces of a mark in its lower half
// (す and 。 cut apart elsewhere than between them): the character read alone (kana or kanji, at
// most kMarkedCharacterLimit) and the mark read as the nearest foot mark, with their rectangles.
struct CharacterAndMark {
  Rect character, mark;
  int cls, dist, markCls, markDist;
};
std::optional<CharacterAndMark> SplitLowMark(const Library& lib, const Rect& u, const LineMetrics& m) {
  const int W = u.right - u.left + 1, H = u.bottom - u.top + 1;
  const int rowBytes = (W + 7) / 8;
  std::vector<std::uint8_t> bits(std::size_t(rowBytes) * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (PagePixel(lib, u.left + x, u.top + y)) bits[std::size_t(y) * rowBytes + (x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
  Work w = Unpack(bits.data(), W, H);
  std::vector<Component> cs = Label(w);
  if (cs.size() < 2 || int(cs.size()) >= kMaxComponents) return std::nullopt;
  MergeComponents(cs, w.height);
  if (MergeComponents(cs, w.height) < 2) return std::nullopt;
  const Component& main = cs[0];
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  for (std::size_t i = 1; i < cs.size(); ++i) {
    const Component& c = cs[i];
    if (c.left <= main.left || 2 * (c.top - 1) < H) return std::nullopt;
    left = std::min(left, c.left), right = std::max(right, c.right), top = std::min(top, c.top), bottom = std::max(bottom, c.bottom);
  }
  if (2 * (right - left + 1) > m.charAlong || 2 * (bottom - top + 1) > m.charAcross) return std::nullopt;
  Glyph64 g;
  RenderPiece(w, main.left, main.top, main.Width(), main.Height(), main.firstLabel, main.lastLabel, g);
  std::uint8_t features[64];
  RVKX_JGLYPH_EXTRACTFTR(g.data(), features);
  RECG_CANDIDATES rec{};
  const int n = RVKX_JGLYPHB_NORMAL_RECG(features, short(main.Width()), short(main.Height()), &rec, 'H');
  if (n <= 0) return std::nullopt;
  CharacterAndMark out;
  out.cls = rec.cls[0];
  out.dist = rec.dist[0] + (out.cls < int(lib.bias.size()) ? lib.bias[out.cls] : 0);
  if (out.cls >= charlib::kJapaneseFirstDigit || out.dist >= kMarkedCharacterLimit) return std::nullopt;
  if (IsSmallKana(out.cls) && FullKanaSize(main.Width(), main.Height(), m)) out.cls = FullKanaOf(out.cls);
  out.character = {u.left + main.left - 1, u.top + main.top - 1, u.left + main.right - 1, u.top + main.bottom - 1};
  out.mark = {u.left + left - 1, u.top + top - 1, u.left + right - 1, u.top + bottom - 1};
  std::tie(out.markCls, out.markDist) = FootMark(lib, out.mark);
  return out;
}

}  // namespace

void JoinSplitCharacters(const Library& lib, _lineinfo* line) {
  const int height = line->bottom - line->top + 1;
  if (height < 12 || !lib.page || line->right - line->left + 1 <= height) return;
  // Two neighbours close enough and small enough together to be the pieces of one character.
  const auto mayJoin = [height](const _charinfo* c, const _charinfo* p) {
    if (p->spaceKind != 0) return false;
    const int cw = c->right - c->left + 1, pw = p->right - p->left + 1;
    const int gap = p->left - c->right - 1, width = p->right - c->left + 1;
    // The strokes of い stand farther apart: a shorter piece whose top is level with the upper
    // half of the piece before it may be as far off as a third of the line's height.
    const bool raisedStroke = gap <= height / 3 && p->bottom - p->top < c->bottom - c->top &&
                              2 * p->top < c->top + c->bottom;
    if (gap < -height / 8 || (gap > std::max(2, height / 4) && !raisedStroke) || 5 * width > 6 * height ||
        (10 * cw > 7 * height && 10 * pw > 7 * height))
      return false;
    return !(IsLetterOrDigit(c->code[0]) && IsLetterOrDigit(p->code[0]));
  };
  const auto unionOf = [](const _charinfo* c, const _charinfo* p) {
    return Rect{c->left, std::min(c->top, p->top), p->right, std::max(c->bottom, p->bottom)};
  };
  for (_charinfo* c = line->chars; c && c->next; c = c->next) {
    _charinfo* p = c->next;
    if (!mayJoin(c, p)) continue;
    const Rect u = unionOf(c, p);
    int cls[kMaxCandidates + 1], dist[kMaxCandidates + 1];
    const int found = ClassifyRect(lib, u, height, true, cls, dist);
    const bool readWell = dist[0] < kJoinedCharacterLimit;
    bool betterThanPieces = dist[0] < kPoorPiecesLimit && 2 * dist[0] < c->score[0] + p->score[0];
    // A piece that reads better with the character after it is left for that join.
    if (!readWell && betterThanPieces && p->next && mayJoin(p, p->next)) {
      int nextCls[kMaxCandidates + 1], nextDist[kMaxCandidates + 1];
      if (ClassifyRect(lib, unionOf(p, p->next), height, true, nextCls, nextDist) > 0 && nextCls[0] >= 0 &&
          nextCls[0] < charlib::kJapaneseFirstDigit && nextDist[0] < dist[0])
        betterThanPieces = false;
    }
    if (found <= 0 || cls[0] < 0 || cls[0] >= charlib::kJapaneseFirstDigit || !(readWell || betterThanPieces)) {
      // Cut elsewhere than between a character and the mark after it: the two again, when the
      // character then reads better than both pieces did.
      const auto measured = lib.lineMetrics.find(line);
      if (measured == lib.lineMetrics.end()) continue;
      const auto split = SplitLowMark(lib, u, measured->second);
      if (!split || split->dist >= c->score[0] || split->dist >= p->score[0]) continue;
      c->left = split->character.left, c->top = split->character.top;
      c->right = split->character.right, c->bottom = split->character.bottom;
      c->nCand = 1;
      c->code[0] = static_cast<std::uint16_t>(split->cls);
      c->score[0] = static_cast<std::uint16_t>(ResultScore(split->cls, split->dist));
      p->left = split->mark.left, p->top = split->mark.top, p->right = split->mark.right, p->bottom = split->mark.bottom;
      p->nCand = 1;
      p->code[0] = static_cast<std::uint16_t>(split->markCls);
      p->score[0] = static_cast<std::uint16_t>(ResultScore(split->markCls, split->markDist));
      continue;
    }
    // The pair stays apart when both pieces are kana or kanji each read better than the whole.
    if (c->code[0] < charlib::kJapaneseFirstDigit && p->code[0] < charlib::kJapaneseFirstDigit) {
      int pieceCls[kMaxCandidates + 1], pieceDist[kMaxCandidates + 1];
      int worst = 0;
      for (const _charinfo* piece : {c, p}) {
        const Rect r{piece->left, piece->top, piece->right, piece->bottom};
        worst = std::max(worst, ClassifyRect(lib, r, height, false, pieceCls, pieceDist) > 0 ? pieceDist[0] : 0xFFFF);
      }
      if (dist[0] >= worst) continue;
    }
    // A small kana's shape read over a box of the line's full height, or as wide and tall as the
    // line's characters, is its full form.
    const auto measured = lib.lineMetrics.find(line);
    if (IsSmallKana(cls[0]) &&
        (4 * (u.bottom - u.top + 1) > 3 * height ||
         (measured != lib.lineMetrics.end() && FullKanaSize(u.right - u.left + 1, u.bottom - u.top + 1, measured->second))))
      cls[0] = FullKanaOf(cls[0]);
    c->nCand = static_cast<std::int16_t>(std::min(found, kWindowCandidates));
    for (int k = 0; k < c->nCand; ++k) c->code[k] = static_cast<std::uint16_t>(cls[k]);
    c->score[0] = static_cast<std::uint16_t>(ResultScore(cls[0], dist[0]));
    c->right = p->right;
    c->top = u.top;
    c->bottom = u.bottom;
    c->next = p->next;
    delete p;
    --line->nChars;
  }
}

bool SplitCandidate(const Library& lib, int b, int d, bool& middleCut) {
  const int w = lib.w, h = lib.h, t = lib.classByte & 3;
  const int lead = charlib::JapaneseClassLead(b);
  middleCut = false;
  bool yes = (d > 80 && b >= 0 && b < 6355) || (b >= 6524 && b <= 6585 && d > 70);
  if (lead == 'r' && w < h) yes = false;
  if (2 * w < h && t < 2) yes = false;
  if (b == 6655) yes = true, middleCut = true;
  if (d >= 90) yes = true;
  if (lead == 'u' && t >= 2) yes = true;
  if (w < 16 && h < 16) yes = false;
  if ((b == 2267 || b == 1581) && d < 120) yes = false;
  if (lib.stats.inkCount * 100 / 3844 >= 60) yes = false;
  static constexpr int kNever[] = {1049, 1581, 6397, 6595, 6615, 6616, 6520, 6466, 6365, 6366, 6460, 6472, 6473,
                                   6511, 6411, 6412, 6484, 6485, 6486, 3083, 6512, 6428, 839, 6375, 6359, 6360};
  if ((b == 297 && d < 120) || b >= 6693 || std::find(std::begin(kNever), std::end(kNever), b) != std::end(kNever))
    yes = false;
  if (lib.vertical && (b == 6593 || b == 6373)) yes = false;
  if (lib.vertical && 4 * w < h && w < std::max(lib.line.m.charAlong, lib.line.m.charAcross) / 3) yes = false;
  return yes;
}

void FinishBox(Library& lib) {
  Candidates& c = lib.cand;
  Rescore(c.cls, c.dist, lib.view, lib.stats, lib.w, lib.h, lib.vertical, lib.lowSet);
  SortCandidates(c.cls, c.dist, kMaxCandidates);
  bool middleCut = false;
  std::vector<Piece> pieces;
  int n = 0;
  if (!lib.splitDisabled && c.cls[0] != -1 && SplitCandidate(lib, c.cls[0], c.dist[0], middleCut)) {
    bool symbolException = false, lowMark = false;
    n = Cut(lib, middleCut, pieces, symbolException, lowMark);
    const int w = lib.w;
    if (n == 2 && 2 * w < 3 * lib.line.m.charAlong) {
      if (Merge(lib, pieces, lowMark))
        n = 1;
      else if (symbolException)
        n = 0;
    }
    if (lowMark && n == 2) {
      // The mark stands alone: the nearest foot mark.
      const auto [mark, d] = FootMark(lib, PageRect(pieces[1].box, false));
      Piece& p = pieces[1];
      p.count = 1;
      p.cls[0] = mark, p.dist[0] = d, p.cls[1] = -1;
    }
  }
  if (n <= 1 && (n == 0 || pieces.empty())) {
    CommitCharacter(lib, c.cls, c.dist, lib.commitBox);
    return;
  }
  const int savedW = lib.w, savedH = lib.h;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    lib.w = lib.vertical ? p.box.across : p.box.along;
    lib.h = lib.vertical ? p.box.along : p.box.across;
    Rescore(p.cls, p.dist, lib.view, lib.stats, lib.w, lib.h, lib.vertical, lib.lowSet);
    SortCandidates(p.cls, p.dist, kMaxCandidates);
    CommitCharacter(lib, p.cls, p.dist, p.box);
    // Only the first piece keeps the gap and the line end in front of the box.
    Slot& next = lib.window[lib.counter % 3];
    next.gapKind = 0;
    next.lineEnd = 0;
  }
  lib.w = savedW, lib.h = savedH;
}

}  // namespace jglyphset
