// nc_rec.cpp - run-based labelling of connected components and the box filter.
//
//   ByteRunTable        built once from the bridging rule
//   CNCRec::SetImage    own copy of the image
//   CNCRec::Label       rows of runs linked to the row above, components merged on contact
//   CNCRec::FilterMerge border and size filter, then merging of touching boxes
//   CNCRec::SortByTop   boxes ordered by top (neighbour exchanges)
#include "area/nc_rec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace area {
namespace {

// Turns a one-bit page image into the bounding boxes of its connected marks. SetImage stores the
// pixels and page measures, Run labels them and frees the pixel copy, and FilterMerge then thins
// out the boxes Run left, so they are called in that order. SortByTop works just on the list it is
// given. A RowRun holds inclusive pixel columns; its component is -1 until the row above has been
// searched, then an index into boxes.
struct RowRun {
  int32_t start;
  int32_t end;
  int32_t component;
};

constexpr int kBridge = 2;  // clear pixels a run bridges inside a byte

}  // namespace

// Maps a byte to its runs, pixel 0 being the highest bit. Two slots are enough: three runs would
// need three set pixels and two gaps of three, nine pixels in all.
const std::array<ByteRuns, 256>& ByteRunTable() {
  static const std::array<ByteRuns, 256> table = [] {
    std::array<ByteRuns, 256> t{};
    for (int v = 0; v < 256; ++v) {
      ByteRuns r{};
      int start = -1, last = -1;
      auto close = [&]() {
        if (start < 0) return;
        if (r.count == 0) r.start1 = uint8_t(start), r.end1 = uint8_t(last);
        else r.start2 = uint8_t(start), r.end2 = uint8_t(last);
        ++r.count;
      };
      for (int p = 0; p < 8; ++p) {
        if (!((v >> (7 - p)) & 1)) continue;
        // 0x90 has pixels 0 and 3 set, a gap of two, and gives one run 0..3; 0x88 has 0 and 4 set,
        // a gap of three, and gives 0..0 and 4..4.
        if (start >= 0 && p - last - 1 > kBridge) {
          close();
          start = -1;
        }
        if (start < 0) start = p;
        last = p;
      }
      close();
      r.startsAt0 = r.count > 0 && r.start1 == 0;
      r.endsAt7 = r.count > 0 && (r.count == 1 ? r.end1 : r.end2) == 7;
      t[size_t(v)] = r;
    }
    return t;
  }();
  return table;
}

int CNCRec::SetImage(const uint8_t* bits, int32_t w, int32_t h, int32_t res) {
  width = w;
  height = h;
  resolution = res;
  bytesPerRow = (w + 7) / 8;
  if (!bits || w <= 0 || h <= 0) return 0;
  try {
    image.assign(bits, bits + size_t(bytesPerRow) * size_t(h));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int CNCRec::Run() {
  int ok = 0;
  try {
    ok = Label();
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  // Swapping with an empty vector gives the memory back, which clear would not. This happens on
  // failure too, so another Run needs SetImage first.
  std::vector<uint8_t>().swap(image);
  return ok;
}

int CNCRec::Label() {
  const auto& table = ByteRunTable();
  boxes.clear();
  boxes.reserve(size_t(kGrowBy));
  std::vector<uint8_t> merged;
  std::vector<int32_t> into;  // a merged component's target
  boxCount = 0;
  int32_t limit = kCompactEvery;
  std::vector<RowRun> above, current, touching;

  // A component is merged into one with a smaller number, so this chain goes down and ends.
  auto root = [&](int32_t c) {
    while (merged[size_t(c)]) c = into[size_t(c)];
    return c;
  };
  auto compact = [&]() {
    std::vector<int32_t> newIndex(size_t(boxCount), -1);
    int32_t n = 0;
    for (int32_t c = 0; c < boxCount; ++c)
      if (!merged[size_t(c)]) newIndex[size_t(c)] = n, boxes[size_t(n)] = boxes[size_t(c)], ++n;
    // Must come before merged and into are reset, since root reads them. Runs in above need no
    // renumbering, because compaction follows a finished row and above is not read again.
    for (RowRun& r : current) r.component = newIndex[size_t(root(r.component))];
    boxes.resize(size_t(n));
    boxCount = n;
    merged.assign(size_t(n), 0);
    into.assign(size_t(n), 0);
  };

  for (int32_t y = 0; y < height; ++y) {
    // Runs of this row.
    current.clear();
    const uint8_t* row = image.data() + size_t(y) * size_t(bytesPerRow);
    bool open = false;
    int32_t openStart = 0;
    for (int32_t i = 0; i < bytesPerRow; ++i) {
      const int32_t x = 8 * i;
      const ByteRuns& br = table[row[i]];
      int first = 0;  // runs of the byte still to handle as with no run open
      // A run that reached pixel 7 goes on if this byte starts with a set pixel; gaps are not
      // bridged across bytes. 0x0F then 0xC0 gives 4..9, while 0x0F then 0x40 gives 4..7 and 9..9.
      if (open) {
        if (br.count > 0 && br.startsAt0) {
          if (br.count == 1 && br.end1 == 7) {
            first = 1;  // the run stays open
          } else {
            current.push_back({openStart, x + br.end1, -1});
            open = false;
            first = 1;
          }
        } else {
          current.push_back({openStart, x - 1, -1});
          open = false;
        }
      }
      for (int k = first; k < br.count; ++k) {
        const int s = k == 0 ? br.start1 : br.start2, e = k == 0 ? br.end1 : br.end2;
        if (e == 7) {
          open = true;
          openStart = x + s;
        } else {
          current.push_back({x + s, x + e, -1});
        }
      }
      if (i == bytesPerRow - 1 && open) {
        current.push_back({openStart, x + 7, -1});
        open = false;
      }
    }
    // Links to the row above.
    size_t resume = 0;
    for (size_t ci = 0; ci < current.size(); ++ci) {
      RowRun& cur = current[ci];
      touching.clear();
      size_t touchIndex = resume;
      for (size_t ui = resume; ui < above.size(); ++ui) {
        const RowRun& up = above[ui];
        // One column of slack makes diagonal contact count: an upper run ending at 4 touches a run
        // starting at 5.
        if (up.end + 1 < cur.start) continue;
        if (up.start - 1 > cur.end) {
          // Both rows run left to right, so the next run can start its search here. The step back
          // keeps a wide upper run that may touch that one too.
          if (ui != resume) resume = ui - 1;
          break;
        }
        resume = ui;
        touchIndex = ui;
        touching.push_back(up);
      }
      if (touching.empty()) {
        if (boxCount == int32_t(boxes.size()) && boxes.capacity() == boxes.size())
          boxes.reserve(boxes.size() + size_t(kGrowBy));
        boxes.push_back({cur.start, y, cur.end, y, nullptr});
        merged.push_back(0);
        into.push_back(0);
        cur.component = boxCount++;
        continue;
      }
      int32_t m = root(touching[0].component);
      for (const RowRun& t : touching) m = std::min(m, root(t.component));
      NCBox& target = boxes[size_t(m)];
      target.bottom = y;
      target.left = std::min(target.left, cur.start);
      target.right = std::max(target.right, cur.end);
      cur.component = m;
      for (const RowRun& t : touching) {
        // The copies in touching can carry numbers merged a moment ago, so the root is looked up
        // again.
        const int32_t c = root(t.component);
        if (c == m || merged[size_t(c)]) continue;
        const NCBox& other = boxes[size_t(c)];
        target.top = std::min(target.top, other.top);
        target.left = std::min(target.left, other.left);
        target.right = std::max(target.right, other.right);
        target.bottom = std::max(target.bottom, other.bottom);
        merged[size_t(c)] = 1;
        into[size_t(c)] = m;
        for (size_t k = 0; k < ci; ++k)
          if (current[k].component == c) current[k].component = m;
        for (size_t k = touchIndex + 1; k < above.size(); ++k)
          if (above[k].component == c) above[k].component = m;
      }
      above[touchIndex].component = m;
    }
    if (boxCount >= limit) {
      compact();
      limit = boxCount + kCompactEvery;
    }
    std::swap(above, current);
  }
  current.clear();
  compact();
  if (boxCount == 0) std::vector<NCBox>().swap(boxes);
  else boxes.shrink_to_fit();
  return 1;
}

int32_t CNCRec::FilterMerge(int filter) {
  // Multiplying first keeps precision: a resolution of 200 gives margin 13 and maximum 666, 300
  // gives 20 and 1000.
  const int32_t margin = resolution * 20 / 300;
  const int32_t maximum = resolution * 1000 / 300;
  const int32_t n = std::min<int32_t>(boxCount, int32_t(boxes.size()));
  for (int32_t i = 0; i < n; ++i) {
    NCBox& b = boxes[size_t(i)];
    // A non-null link marks a box for removal: filtered boxes point to themselves, absorbed ones
    // to the box that took them in.
    b.link = nullptr;
    if (filter && !(b.left >= margin && width - b.right >= margin && b.top >= margin && height - b.bottom >= margin &&
                    b.bottom - b.top <= maximum && b.right - b.left <= maximum))
      b.link = &b;
  }
  for (int32_t i = 0; i < n; ++i) {
    NCBox& a = boxes[size_t(i)];
    if (a.link) continue;
    // Starts at 0 so that a later box can absorb an earlier one: if box 0 grows over box 1 by
    // taking in box 2, box 1 meets it on its own turn.
    for (int32_t j = 0; j < n; ++j) {
      NCBox& b = boxes[size_t(j)];
      if (j == i || b.link) continue;
      if (a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top) {
        a.left = std::min(a.left, b.left);
        a.top = std::min(a.top, b.top);
        a.right = std::max(a.right, b.right);
        a.bottom = std::max(a.bottom, b.bottom);
        b.link = &a;
      }
    }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (!boxes[size_t(i)].link) boxes[size_t(kept++)] = boxes[size_t(i)];
  boxes.resize(size_t(kept));
  boxCount = kept;
  return kept;
}

void CNCRec::SortByTop(std::vector<NCBox> list) {
  for (NCBox& b : list) b.link = nullptr;
  // The strict comparison keeps boxes of equal top in their given order; pass i settles one more
  // place at the end of the list.
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = 0; j + 1 < list.size() - i; ++j)
      if (list[j].top > list[j + 1].top) std::swap(list[j], list[j + 1]);
  sortedCount = int32_t(list.size());
  sortedBoxes = std::move(list);
}

}  // namespace area
