// records.h - the records the character libraries and the line segmentation share.
//
// Index
//   RECG_CANDIDATES                             candidate record of the single-character classifiers
//   _recblock                                   one text block a caller hands to a segmenter
//   _seg_regioninfo, _seg_lineinfo, _seg_charinfo   segmentation result (read only here)
//   _regioninfo, _lineinfo, _charinfo           recognition result list
//   IsHangulCode                                EUC-KR Hangul test on a stored code
//   InitCharNode, InitLineNode, InitRegionNode  field resets of new nodes
//   FreeCharList, FreeLineList, FreeRegionList  release whole chains
//   CopyRegionList                              a whole result list copied node by node
//
// Notes
//  1. The records keep their fields and order with natural alignment: pointers are 64-bit on
//     this platform, so the nodes are larger than on a 32-bit system. Every node of a result
//     list comes from operator new and is released by the Free functions.
//  2. A character code is a uint16 whose first byte in memory is the lead byte (EUC-KR for the
//     Korean library); a one-byte character has 0 as its second byte.
//  3. A segmentation line uses only the low byte of its box count: at most 255 boxes.
#pragma once

#include <cstdint>

extern "C" {

// Thirty uint16, best first: class indexes, auxiliary values, distances (smaller is better).
struct RECG_CANDIDATES {
  std::uint16_t cls[10];
  std::uint16_t aux[10];
  std::uint16_t dist[10];
};
static_assert(sizeof(RECG_CANDIDATES) == 60, "the candidate record is 30 uint16");

// One text block handed to a line segmenter; the caller builds, owns and frees the list, and
// the segmenters clamp its edges to the page in place.
struct _recblock {
  std::int32_t direction;  // 0 horizontal text, 1 vertical text
  std::int32_t left, top;
  std::int32_t right, bottom;  // inclusive
  _recblock* next;
};

struct _seg_charinfo {
  std::int32_t left, top, right, bottom;  // inclusive page pixels
  std::int32_t flags;  // bit 7 vertical, bits 0..6 box class byte, bits 5/6 special cuts
  _seg_charinfo* next;
};

struct _seg_lineinfo {
  std::int16_t nChars;  // only the low byte is used
  _seg_charinfo* chars;
  std::int32_t left, top, right, bottom;
  _seg_lineinfo* next;
};

struct _seg_regioninfo {
  std::int16_t nLines;
  _seg_lineinfo* lines;
  std::int32_t left, top, right, bottom;
  std::int32_t flags;  // 1: vertical text
  _seg_regioninfo* next;
};

struct _charinfo {
  std::int16_t nCand;      // valid entries of code, 1..10
  std::int16_t spaceKind;  // 0 none, 1 ordinary, 2 wide, 4 very wide; word gap after segmentation
  std::uint16_t code[10];  // candidate codes, best first
  std::uint16_t score[10];
  std::int32_t left, top, right, bottom;
  std::int32_t type;  // bits 0..7 category letter of the line, bit 9 from the box flags
  _charinfo* next;
};

struct _lineinfo {
  std::int16_t nChars;
  _charinfo* chars;
  std::int32_t left, top, right, bottom;
  _lineinfo* next;
};

struct _regioninfo {
  std::int16_t nLines;
  _lineinfo* lines;
  std::int32_t left, top, right, bottom;
  std::int32_t flags;
  _regioninfo* next;
};

}  // extern "C"

namespace charlib {

// 1 when the lead byte (first in memory, the low half) lies in 0xB0..0xC9 and the trail byte in
// 0xA0..0xFE, else 0.
int IsHangulCode(std::uint16_t code);

// nCand, spaceKind, type and next to 0; the other fields stay.
void InitCharNode(_charinfo* node);
// nChars, chars and next to 0.
void InitLineNode(_lineinfo* node);
// nLines, lines, flags and next to 0.
void InitRegionNode(_regioninfo* node);

// Each frees the whole chain from `first` (null accepted), lines with their characters and
// regions with their lines.
void FreeCharList(_charinfo* first);
void FreeLineList(_lineinfo* first);
void FreeRegionList(_regioninfo* first);

// Every region, line and character of the chain from `from` on the caller's heap, at most 10
// candidates a character; null when memory runs out (nothing is then left allocated).
_regioninfo* CopyRegionList(const _regioninfo* from);

}  // namespace charlib
