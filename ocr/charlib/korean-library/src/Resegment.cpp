// Cutting a doubtful box into pieces: column-profile gaps (after breaking diagonal joins),
// forced cuts at the middle or the thirds, and connected components; a cut stands only when
// its pieces are recognised well. Also the 64 x 64 rendering of a packed box.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Recognition.h"

namespace kglyphset {

// Finds the ink's bounding box and stretches it by nearest sampling over rows 1 to 62 and all
// columns, keeping no aspect ratio. Source rows are whole bytes with the leftmost pixel in the
// highest bit. The glyph is cleared first, so a null, empty or blank bitmap leaves it all zero;
// the return value is 0 on every path.
int NormaliseGlyph64(const std::uint8_t* bits, std::uint8_t glyph[64][64], int width, int height) {
  std::memset(glyph, 0, 64 * 64);
  if (!bits || width <= 0 || height <= 0) return 0;
  const int row = (width + 7) / 8;
  auto ink = [&](int x, int y) { return (bits[std::size_t(y) * row + x / 8] & (0x80 >> (x % 8))) != 0; };
  auto rowHasInk = [&](int y) {
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) return true;
    return false;
  };
  int top = 0;
  while (top < height && !rowHasInk(top)) ++top;
  if (top == height) return 0;
  int bottom = height - 1;
  // The search stops at the middle row. With 40 rows and ink only in rows 3 to 10 it finds
  // nothing, bottom stays 39, and the blank lower part is scaled along with the ink.
  for (int y = height - 1; y >= height / 2; --y)
    if (rowHasInk(y)) {
      bottom = y;
      break;
    }
  if (bottom < top) bottom = height - 1;
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) left = std::min(left, x), right = std::max(right, x);
  if (right < 0) return 0;
  const int w = right - left + 1, h = bottom - top + 1;
  for (int r = 1; r <= 62; ++r) {
    // The division keeps y inside the ink box: with h = 31, r = 1 gives offset 0, r = 3 gives 1
    // and r = 62 gives 30, the last row.
    const int y = top + ((r - 1) * h) / 62;
    for (int i = 0; i < 64; ++i) {
      const int x = left + (i * w) / 64;
      if (ink(x, y)) glyph[r][i] = 1;
    }
    // Ink in the outermost columns is moved one column inward, so the glyph has a blank border on
    // all four sides.
    if (glyph[r][0]) glyph[r][1] = 1, glyph[r][0] = 0;
    if (glyph[r][63]) glyph[r][62] = 1, glyph[r][63] = 0;
  }
  return 0;
}

namespace {

// Pixel (x, y) of the box sits at (x + 1, y + 1) here, and the profiles use these shifted
// coordinates too. The labels run parallel to pix and stay empty until LabelComponents fills them.
struct Work {
  int width = 0, height = 0;  // with the one-pixel border
  std::vector<std::uint8_t> pix;
  std::vector<std::int32_t> label;
  std::vector<int> col, row, first, last;
  std::uint8_t At(int x, int y) const { return pix[std::size_t(y) * width + x]; }
};

// start and end are inclusive columns. The row fields stay zero until SegmentRows fills them.
struct Segment {
  int start, end, width, emptyBefore;
  int top, bottom, height;
};

// Edges are inclusive. The label range tells which pixels belong to the record, and it can span
// several labels after merging.
struct Component {
  int top, left, bottom, right, height, width, imageHeight, firstLabel, lastLabel, keep;
};

// A blank column keeps first at 0 and last at the bottom row, so those two mean something only
// where col is not zero.
void Profiles(Work& w) {
  w.col.assign(w.width, 0);
  w.row.assign(w.height, 0);
  w.first.assign(w.width, 0);
  w.last.assign(w.width, w.height - 1);
  std::vector<bool> seen(w.width, false);
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x)
      if (w.At(x, y)) {
        ++w.col[x];
        ++w.row[y];
        if (!seen[x]) w.first[x] = y, seen[x] = true;
        w.last[x] = y;
      }
}

// Cuts the profile at its zero columns. The profile 0 3 2 0 0 4 gives columns 1 to 2 with one
// empty column before, and column 5 with two. Segments beyond 495 are dropped.
std::vector<Segment> Segments(const std::vector<int>& col) {
  std::vector<Segment> out;
  int empty = 0;
  for (int x = 0; x < static_cast<int>(col.size());) {
    if (col[x] == 0) {
      ++empty, ++x;
      continue;
    }
    Segment s{};
    s.start = x;
    while (x < static_cast<int>(col.size()) && col[x] != 0) ++x;
    s.end = x - 1;
    s.width = s.end - s.start + 1;
    s.emptyBefore = empty;
    empty = 0;
    if (out.size() < 495) out.push_back(s);
  }
  return out;
}

void SegmentRows(const Work& w, Segment& s) {
  s.top = w.height;
  s.bottom = -1;
  for (int y = 0; y < w.height; ++y)
    for (int x = s.start; x <= s.end; ++x)
      if (w.At(x, y)) {
        s.top = std::min(s.top, y);
        s.bottom = std::max(s.bottom, y);
      }
  // A segment without ink becomes one row high at row 0, so the height is never zero or negative.
  if (s.bottom < 0) s.top = s.bottom = 0;
  s.height = s.bottom - s.top + 1;
}

// Sets to 0 the column profile value of the smallest column among centre - 2 .. centre + 2.
void ForceCut(std::vector<int>& col, int centre) {
  int best = -1;
  for (int c = centre - 2; c <= centre + 2; ++c) {
    if (c < 0 || c >= static_cast<int>(col.size())) continue;
    // On a tie the centre wins, otherwise the leftmost column does: values 3 2 2 2 5 cut the
    // centre. Only the profile changes; the cut column's ink stays in pix but falls outside both
    // neighbouring segments.
    if (best < 0 || col[c] < col[best] || (c == centre && col[c] == col[best])) best = c;
  }
  if (best >= 0) col[best] = 0;
}

struct Piece {
  int left, top, width, height;
  int firstLabel = 0, lastLabel = 0;  // components only
};

// Classifies the pieces into the piece records; the verdict of the attempt.
int ClassifyPieces(RecogCall& call, const Work& w, const std::vector<Piece>& pieces, bool components,
                   PieceRecord* out, const BoxRecord& box, bool segmentSumTest) {
  // Goes up for a well recognised piece and down for a poor one, so it equals the number of pieces
  // only when each one was good. The callers compare it with that number.
  int verdict = 0;
  long sum = 0;
  for (std::size_t p = 0; p < pieces.size() && p < std::size_t(kMaxPieces); ++p) {
    const Piece& pc = pieces[p];
    PieceRecord& rec = out[p];
    // An earlier attempt may have filled this slot, so it starts afresh.
    rec = PieceRecord{};
    rec.box = box;
    if (call.lineVertical) {
      // In a vertical line the offset is counted back from the far edge: a piece with left 1 and
      // the full width keeps the box's own topL.
      rec.box.topL = static_cast<std::uint16_t>(box.topL + pc.left + pc.width - 1 - box.across);
      rec.box.leftL = static_cast<std::uint16_t>(box.leftL + pc.top - 1);
      rec.box.across = static_cast<std::uint16_t>(pc.width);
      rec.box.along = static_cast<std::uint16_t>(pc.height);
    } else {
      rec.box.leftL = static_cast<std::uint16_t>(box.leftL + pc.left - 1);
      rec.box.topL = static_cast<std::uint16_t>(box.topL + pc.top - 1);
      rec.box.along = static_cast<std::uint16_t>(pc.width);
      rec.box.across = static_cast<std::uint16_t>(pc.height);
    }
    // One speck among the segments rejects the whole cut. Components need no such test because
    // MergeComponents has already dropped theirs.
    if (!components && pc.width < 3 && pc.height < 3) return 0;

    std::uint8_t glyph[64][64] = {};
    for (int r = 0; r < 62; ++r) {
      const int y = std::min(pc.top + r * pc.height / 62, pc.top + pc.height - 1);
      for (int i = 0; i < 62; ++i) {
        const int x = std::min(pc.left + i * pc.width / 62, pc.left + pc.width - 1);
        const std::size_t at = std::size_t(y) * w.width + x;
        bool ink = w.pix[at] != 0;
        // Component boxes can overlap, so ink outside the piece's label range is left out.
        // Segments have separate columns and need no check.
        if (ink && components) ink = w.label[at] >= pc.firstLabel && w.label[at] <= pc.lastLabel;
        glyph[r + 1][i + 1] = ink ? 1 : 0;
      }
    }
    RECG_CANDIDATES cand{};
    const int n = std::min(10, ClassifyGlyph64(call, glyph, pc.width, cand));
    rec.count = static_cast<std::uint16_t>(n);
    for (int i = 0; i < n; ++i) {
      rec.cls[i] = cand.cls[i];
      // With a dictionary the stored distance is raised by 1000; the verdict and the sum below use
      // the raw one.
      rec.dist[i] = static_cast<std::uint16_t>(cand.dist[i] + (call.noDictionary ? 0 : 1000));
    }
    if (n == 0) {
      --verdict;
      continue;
    }
    const int best = cand.dist[0];
    sum += best;
    if (!components) {
      // Segments with best distances 70, 90 and 120 count +1, 0 and -1, which makes a verdict of
      // 0.
      if (best < 85) ++verdict;
      else if (best >= 110) --verdict;
    } else if (call.noDictionary) {
      if (best < 80) ++verdict;
      else if (best >= 150) --verdict;
    } else {
      // With a dictionary a component only has to be recognised at all; its distance is not judged
      // here.
      ++verdict;
    }
  }
  // Pieces must not cost more together than the whole box did: 60 + 70 against a bestBeforeSplit
  // of 120 is refused.
  if (segmentSumTest && sum > call.bestBeforeSplit) return 0;
  return verdict;
}

std::vector<Piece> SegmentPieces(const Work& w, std::vector<Segment>& segs) {
  std::vector<Piece> out;
  for (Segment& s : segs) {
    SegmentRows(w, s);
    out.push_back({s.start, s.top, s.width, s.height});
  }
  return out;
}

bool Small(const Component& c) { return c.height < 3 && c.width < 3; }

// Sweeps the records once, folding each into the current anchor or making it the next anchor, and
// returns how many remain. A single record comes back untouched, even a tiny one.
int MergeComponents(std::vector<Component>& recs) {
  const int k = static_cast<int>(recs.size());
  if (k <= 1) return k;
  for (auto& r : recs) r.keep = 1;
  // The upper of two overlapping components comes first.
  for (int i = 0; i < k; ++i) {
    bool stopped = false;
    for (int j = i + 1; j < k; ++j) {
      // Relies on the records being in order of their left edge, as LabelComponents delivers them
      // by seeding column by column.
      if (recs[j].left > recs[i].right) {
        stopped = true;
        break;
      }
      if (recs[i].top > recs[j].top && recs[i].bottom > recs[j].bottom && recs[i].right > recs[j].left)
        std::swap(recs[i], recs[j]);
    }
    if (stopped) break;
  }
  bool changed = false;
  int anchor = 0;
  for (int c = 1; c < k; ++c) {
    if (!recs[anchor].keep) continue;
    Component& a = recs[anchor];
    Component& r = recs[c];
    // A speck is dropped without widening the anchor's box or label range.
    if (Small(r)) {
      r.keep = 0;
      changed = true;
      continue;
    }
    const bool inside = r.top >= a.top && r.bottom <= a.bottom + 1 && r.left >= a.left && r.right <= a.right + 1;
    // A part 20 columns wide may stick out by up to 4 columns past the anchor, provided its top
    // lies within the anchor's rows.
    const bool overhang = r.right - a.right < r.width / 4 && r.top >= a.top && r.top <= a.bottom;
    const bool above = r.bottom < a.top && r.left < a.right;
    const bool within = r.left > a.left && r.right < a.right;
    const bool spans = r.left <= a.left && r.right >= a.right;
    if (inside || overhang || above || within || spans) {
      r.keep = 0;
      // The anchor's box grows at once, so the following records are tested against the enlarged
      // box.
      a.top = std::min(a.top, r.top);
      a.left = std::min(a.left, r.left);
      a.bottom = std::max(a.bottom, r.bottom);
      a.right = std::max(a.right, r.right);
      a.height = a.bottom - a.top + 1;
      a.width = a.right - a.left + 1;
      a.lastLabel = r.lastLabel;
      changed = true;
    } else {
      anchor = c;
    }
  }
  // The first record is judged last because the loop starts at 1, and by now it may have grown
  // past speck size through merging.
  if (Small(recs[0])) {
    recs[0].keep = 0;
    changed = true;
  }
  if (!changed) return k;
  std::vector<Component> kept;
  for (auto& r : recs)
    if (r.keep) kept.push_back(r);
  recs = kept;
  return static_cast<int>(recs.size());
}

// 8-connected labels, seeds found column by column; at most 7 records (more: 7 + 1 returned).
int LabelComponents(Work& w, std::vector<Component>& recs) {
  w.label.assign(w.pix.size(), 0);
  recs.clear();
  int next = 0;
  std::vector<std::pair<int, int>> stack;
  for (int x = 1; x < w.width; ++x)
    for (int y = 1; y < w.height; ++y) {
      const std::size_t at = std::size_t(y) * w.width + x;
      if (!w.pix[at] || w.label[at]) continue;
      ++next;
      Component c{y, x, y, x, 0, 0, w.height - 2, next, next, 1};
      stack.assign(1, {x, y});
      w.label[at] = next;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        c.top = std::min(c.top, py), c.bottom = std::max(c.bottom, py);
        c.left = std::min(c.left, px), c.right = std::max(c.right, px);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w.width || ny >= w.height) continue;
            const std::size_t n = std::size_t(ny) * w.width + nx;
            // Pixels are labelled when pushed, not when popped, so none enters the stack twice.
            if (w.pix[n] && !w.label[n]) w.label[n] = next, stack.push_back({nx, ny});
          }
      }
      c.height = c.bottom - c.top + 1;
      c.width = c.right - c.left + 1;
      // Labelling goes on after the seventh record, so the returned total can exceed the size of
      // recs.
      if (recs.size() < 7) recs.push_back(c);
    }
  return next;
}

}  // namespace

// Tries ever stronger ways to split a box: blank columns, diagonal joins, a cut near the middle,
// cuts near the thirds, and last connected components. Each later way runs only when the earlier
// ones gave too few pieces or a poor verdict. The result is the number of accepted pieces, 0 for
// no split, or 1 when six or more components were found. Boxes outside 5 to 499 along or 8 to 499
// across are refused at once.
int ResegmentBox(RecogCall& call, const std::uint8_t* bits, int along, int across, int vertical,
                 PieceRecord* out, const BoxRecord& box) {
  if (along < 5 || along >= 500 || across < 8 || across >= 500) return 0;
  const int W = vertical ? across : along, H = vertical ? along : across;
  const int rowBytes = (W + 7) / 8;
  Work w;
  // The width is rounded up to whole bytes before the border is added: 20 pixels give 3 bytes and
  // 26 columns, the surplus ones staying blank.
  w.width = 8 * rowBytes + 2;
  w.height = H + 2;
  w.pix.assign(std::size_t(w.width) * w.height, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (bits[std::size_t(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) w.pix[std::size_t(y + 1) * w.width + x + 1] = 255;
  call.direction = 'H';
  Profiles(w);
  // Kept from before any column is zeroed, because the cut at the thirds must start from the real
  // profile.
  const std::vector<int> saved = w.col;

  std::vector<Segment> segs = Segments(w.col);
  int n = static_cast<int>(segs.size());
  bool forced = false;
  if (n < 2) {
    bool changed = false;
    // Staying five columns from either edge avoids cutting off slivers and keeps c - 1 and c + 1
    // in range.
    for (int c = 5; c <= W - 6; ++c) {
      if (w.col[c] == 0) continue;
      int other = -1;
      // Column c starts below the neighbour's last ink, for instance at row 20 against 19, so the
      // two share no row and meet at a corner at most. The thinner of the two is then zeroed, c
      // itself on a tie.
      if (w.col[c + 1] != 0 && w.first[c] > w.last[c + 1]) other = c + 1;
      else if (w.col[c - 1] != 0 && w.first[c] > w.last[c - 1]) other = c - 1;
      if (other < 0) continue;
      w.col[w.col[other] < w.col[c] ? other : c] = 0;
      changed = true;
    }
    if (changed) segs = Segments(w.col), n = static_cast<int>(segs.size());
  }
  if (n < 2 && call.forceMiddle) {
    ForceCut(w.col, (W + 2) / 2);
    segs = Segments(w.col), n = static_cast<int>(segs.size());
  }
  // Without a request from the caller the middle is cut only in a box nearly as wide as high or
  // wider, and the cut is marked as forced for the stricter test below.
  if (n < 2 && W >= H - 8 && H >= 9 && W >= 9) {
    ForceCut(w.col, (W + 2) / 2);
    forced = true;
    segs = Segments(w.col), n = static_cast<int>(segs.size());
  }
  if (n < 2) n = 0;

  int v = 0;
  if (n >= 2 && n <= kMaxPieces) {
    v = ClassifyPieces(call, w, SegmentPieces(w, segs), false, out, box, true);
    // One undecided piece is tolerated: three pieces at +1, +1, 0 pass with 2, but +1, +1, -1 fail
    // with 1. A forced cut needs each piece to be good.
    if (v < n - 1) v = 0;
    if (forced && v != n) v = 0;
  } else {
    n = 0;
  }
  // Only clearly wide boxes get here: at a bordered height of 30 the bordered width must reach 42.
  // For W = 60 the cuts fall near columns 20 and 41.
  if (v == 0 && w.width >= w.height * 14 / 10 && w.width >= 31) {
    w.col = saved;
    ForceCut(w.col, (W + 2) / 3);
    ForceCut(w.col, 2 * (W + 2) / 3);
    segs = Segments(w.col);
    n = static_cast<int>(segs.size());
    if (n >= 2 && n <= kMaxPieces) {
      v = ClassifyPieces(call, w, SegmentPieces(w, segs), false, out, box, true);
      if (v < n - 1) v = 0;
    } else {
      v = 0;
    }
  }
  if (v < n - 1 || v == 0 || n == 0) {
    std::vector<Component> recs;
    const int labels = LabelComponents(w, recs);
    // Below six labels recs is sure to hold each component, since its limit is seven.
    if (labels >= 6) return 1;
    int m = MergeComponents(recs);
    if (m < 1) return 0;
    bool anyWide = false, allWideOrTall = true;
    for (const auto& r : recs) {
      const bool wide = r.width > 2 * W / 3;
      const bool tall = !wide && r.height > H / 3;
      anyWide |= wide;
      allWideOrTall &= wide || tall;
    }
    // One wide part with only wide or tall companions is taken as a single character. In a 60 by
    // 60 box, a part 45 wide beside one 10 wide and 30 high ends the attempt.
    if (anyWide && allWideOrTall) return 0;
    // The first merge enlarged some boxes, so neighbours that were apart before may now be folded
    // in.
    m = MergeComponents(recs);
    n = m;
    std::vector<Piece> pieces;
    for (const auto& r : recs) {
      Piece p{r.left, r.top, r.width, r.height};
      p.firstLabel = r.firstLabel;
      p.lastLabel = r.lastLabel;
      pieces.push_back(p);
    }
    const int cv = n >= 2 ? ClassifyPieces(call, w, pieces, true, out, box, false) : 0;
    if (!(n >= 2 && cv >= n - 1 && cv != 0)) n = 0;
  }
  // Rejected attempts leave their records in out, so this count alone tells whether the records
  // hold a split.
  return n;
}

}  // namespace kglyphset
