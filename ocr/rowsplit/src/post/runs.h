// runs.h - the per-line tables of the Latin-run finder: one item per character in line
// coordinates, the class of each character and the marking walks that refine the classes.
//
// Index
//   LineItem           one character of a line in line coordinates (along x, across y)
//   RunClass           the class bytes: the script's own, Latin, doubtful, mark, Latin as read
//   LineMeans          the mean size of a line's clean double-byte characters
//   MeasureLineHangul  LineMeans of one line (the region's line size and width when too few)
//   IsSyllable         the script's syllable test of the marking rules (Hangul, or kana)
//   MarkLatinHorizontal, MarkLatinVertical   the class bytes of one line rewritten
//
// Notes
//  1. Line coordinates: horizontal lines use page x and y; vertical lines page y as x and page
//     x as y. w = x1 - x0 + 1 along, h = y1 - y0 + 1 across.
//  2. The items hold one entry past the line's last character, all zero: the rules read the
//     gap and the score of "the character after" the last one there.
//  3. A line gives at most kMaxLineItems items; the characters past them take no part.
#pragma once

#include <cstdint>
#include <vector>

#include "post.h"

namespace rowsplit::post {

constexpr int kMaxLineItems = 601;

struct LineItem {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int score = 0, code = 0, gap = 0;
  bool symbol = false;  // type bit 0x800 of the character library: a sign, not a letter
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

enum RunClass : std::uint8_t { kOwn = 0, kLatin = 1, kDoubtful = 2, kMark = 3, kLatinAsRead = 4 };

struct LineMeans {
  int across = 0, along = 0;
};

// The items of a line (n entries and the zero entry after them).
std::vector<LineItem> LineItems(const _lineinfo* line, bool vertical);
LineMeans MeasureLineHangul(bool vertical, const _lineinfo* line, const PostContext& ctx);
bool IsSyllable(Script script, int code);

void MarkLatinHorizontal(const _lineinfo* line, std::vector<std::uint8_t>& cls, const std::vector<LineItem>& items,
                         const PostContext& ctx);
void MarkLatinVertical(const _lineinfo* line, std::vector<std::uint8_t>& cls, const std::vector<LineItem>& items,
                       const PostContext& ctx);

}  // namespace rowsplit::post
