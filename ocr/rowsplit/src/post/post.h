// post.h - the post-recognition steps both segmentation libraries run on a recognised region:
// the region measured, the Latin reader's result as a chain and as characters, alternatives
// promoted, and single letters and digits mended from their neighbours.
//
// Index
//   Script              the code tests that differ between the Korean (EUC-KR) and Japanese
//                       (Shift-JIS) libraries
//   RegionMeasure       regionKind and the sizes MeasureRegion finds
//   MeasureRegion       kind 0 Latin, 1 mixed, 2 the script's own, 3 short
//   LatinToChain        the accepted lines of a Latin result as one chain of boxes
//   ChainToRegion       a chain as a new region (one line per chain line)
//   PromoteAlternatives '~' readings of the Latin reader give way to their next candidate
//   FixCharContext      one-byte letters and digits mended from their neighbours; spaces dropped
//   CopyRegion          a deep copy of one region
//
// Notes
//  1. Codes are stored lead byte first: the lead byte is the low byte of the 16-bit value.
//  2. Scores are unsigned 16-bit distances on both sides (smaller is better); a Latin distance
//     above 60 is stored as 81 in a region.
//  3. Chains and regions come from operator new; a chain is freed with rowsplit::FreeChain,
//     a region list with charlib::FreeRegionList.
#pragma once

#include <cstdint>
#include <vector>

#include "charlib/records.h"
#include "latin/Latn20.h"
#include "rowsplit/records.h"

namespace rowsplit::post {

enum class Script { kKorean, kJapanese };

struct RegionMeasure {
  int regionKind = 2;
  int lineSize = 0, charHeight = 0, charWidth = 0;
};

inline int LeadByte(std::uint16_t code) { return code & 0xFF; }
inline int TrailByte(std::uint16_t code) { return code >> 8; }
bool IsCleanDoubleByte(Script script, std::uint16_t code);

RegionMeasure MeasureRegion(const _regioninfo* region, Script script);
INDEXCHAIN* LatinToChain(const _regioninfoeng* result);
_regioninfo* ChainToRegion(const INDEXCHAIN* chain, const _regioninfo* old);
void PromoteAlternatives(_regioninfo* region);
void FixCharContext(_regioninfo* regions);
_regioninfo* CopyRegion(const _regioninfo* region);

}  // namespace rowsplit::post

namespace rowsplit::post {

struct RegionCrop;
struct CropBox;

// The script library's reading of a segmentation region of a crop (boxes in crop coordinates),
// copied onto this heap; null for none.
using RereadFn = _regioninfo* (*)(const RegionCrop& crop, _seg_regioninfo* seg, void* user);

// The script's cutter on one box of a crop: the character boxes it cuts the box into, in crop
// coordinates; false when it gives none (the box is then read as one character).
using RecutFn = bool (*)(const RegionCrop& crop, const CropBox& box, int lineHeight, int textHeight,
                         std::vector<CropBox>* boxes, void* user);

// The measures and options of the region being post-recognised.
struct PostContext {
  Script script = Script::kJapanese;
  RegionMeasure measure;
  RereadFn reread = nullptr;  // null: doubtful stretches are not read again by the library
  void* rereadUser = nullptr;
  RecutFn recut = nullptr;  // null: a doubtful stretch is read again as one box
  void* recutUser = nullptr;
};

// A byte-aligned crop of a region (vertical regions turned a quarter turn counter-clockwise).
struct RegionCrop {
  std::vector<unsigned char> bits;
  int width = 0, height = 0;  // width is the row length in bits
};
bool CropRegion(const unsigned char* page, int pageWidth, int pageHeight, const _regioninfo* region, RegionCrop* out);

// Run rectangles in line coordinates (along x, across y), one list per region.
struct RunRect {
  int x0, y0, x1, y1;
};
std::vector<RunRect> FindLatinRuns(const _regioninfo* region, const PostContext& ctx);
// Latin characters in page coordinates from the runs (already in crop coordinates); null for none.
// A stretch the Latin reader could not read may be read again by the library and merged into
// the region at once.
_charinfo* RecognizeRuns(const RegionCrop& crop, const std::vector<RunRect>& runs, _regioninfo* region,
                         const PostContext& ctx);
void MergeLatinChars(_regioninfo* region, _charinfo* latin, const PostContext& ctx);
// The region read whole by the Latin reader; the old region is freed when it is replaced.
_regioninfo* RecognizeRegionLatin(const RegionCrop& crop, _regioninfo* region, const PostContext& ctx);
// One region: measured, then read whole or its Latin runs re-read and merged.
_regioninfo* PostRecognizeRegion(const RegionCrop& crop, _regioninfo* region, PostContext& ctx);
// Every region of a library result copied onto this heap and post-recognised; null when a copy
// or a crop cannot be made.
_regioninfo* PostRecognizeRegions(const unsigned char* page, int width, int height, const _regioninfo* result,
                                  Script script, bool enabled, RereadFn reread = nullptr, void* rereadUser = nullptr,
                                  RecutFn recut = nullptr, void* recutUser = nullptr);

}  // namespace rowsplit::post
