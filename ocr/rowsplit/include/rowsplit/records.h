// records.h - the records of the line segmentation libraries (RowSplitK.dll, rowsplitj.dll).
//
// Index
//   _recblock     one text block handed in by the caller (charlib/records.h)
//   ROWLINE       one text line of a block with up to 55 piece rectangles
//   BLOCKLine     the lines of one block (GetRowSegment's result)
//   INDEXCHAIN    one character box of a chain, in reading order
//   LINEINDEX     the chain of one block (GetIdx's result)
//   RowSplitLineCutter   the cutter a chain builder runs on every line image
//
// Notes
//  1. Rectangles are inclusive page pixels, left, top, right, bottom, counted from the top-left.
//  2. INDEXCHAIN is packed: its first 28 bytes are the box record a line cutter fills.
//     lineNo, boxesInLine and indexInLine are single bytes.
//  3. A line is never given more than ROWSPLIT_MAX_LINE_BOXES nodes: the chain builders carry the
//     boxes of a longer line on as further lines of at most that many boxes.
//  4. A chain's line numbers change from one line to the next and wrap after 255 in a block of
//     more than 256 lines: readers group nodes by a change of lineNo, never by counting.
//  5. Every list is freed only by the library that returned it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charlib/records.h"

#define ROWSPLIT_EXPORT __attribute__((visibility("default")))

#define ROWSPLIT_MAX_PIECES 55       // pieces kept per ROWLINE
#define ROWSPLIT_MAX_LINE_BOXES 255  // nodes of one chain line (the byte fields' range)
#define ROWSPLIT_MAX_SIDE 32767      // page width and height (16-bit in the KX_ entries)

extern "C" {

struct ROWLINE {
  std::int32_t left, top, right, bottom;
  std::int32_t pieces[ROWSPLIT_MAX_PIECES][4];  // left, top, right, bottom
  std::int32_t nPieces;
  ROWLINE* next;
};

struct BLOCKLine {
  std::int16_t blockIndex;
  std::int16_t direction;
  std::int32_t left, top, right, bottom;
  ROWLINE* lines;
  BLOCKLine* next;
};

#pragma pack(push, 1)
struct INDEXCHAIN {
  std::uint16_t lineTop;
  std::uint16_t lineHeight;
  std::uint8_t lineNo;
  std::uint8_t boxesInLine;
  std::uint8_t indexInLine;
  std::uint8_t ch;
  std::uint16_t top;
  std::uint16_t left;
  std::uint16_t height;
  std::uint16_t width;
  std::int32_t spaces;
  std::uint16_t lineLeft;
  std::uint16_t cutCode;
  std::uint16_t aux;
  std::uint8_t reserved[2];
  INDEXCHAIN* next;
  INDEXCHAIN* link;
};
#pragma pack(pop)
static_assert(offsetof(INDEXCHAIN, next) == 28, "the box record is the first 28 bytes");

struct LINEINDEX {
  std::int16_t blockIndex;
  std::int16_t vertical;
  INDEXCHAIN* chain;
  LINEINDEX* next;
};

}  // extern "C"

// The box records a cutter writes are INDEXCHAIN nodes whose links are not used.
using RowSplitBox = INDEXCHAIN;

// A line cutter: fills `boxes` (room for `capacity` records) from a line image of packed rows
// ((width + 7) / 8 bytes, most significant bit leftmost, 1 ink) whose text runs left to right;
// returns the number of boxes, 0 for none, negative for a failure. `direction` is 'H' or 'V'.
using RowSplitLineCutter = int (*)(const unsigned char* image, int width, int height,
                                   RowSplitBox* boxes, int capacity, int direction, void* ctx);
