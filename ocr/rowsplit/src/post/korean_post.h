// korean_post.h - the steps of the post-recognition that give characters back to the script's
// own library: the stretches a whole-region Latin reading could not read, the doubtful stretches
// of a run read again by the character library, and the syllables that start the Latin runs.
//
// Index
//   CropBox                 a rectangle in crop coordinates (left, top, right, bottom inclusive)
//   CropBoxToPage           a crop rectangle in page coordinates (vertical crops turned back)
//   IsTiOrIDoubtful         the 티/이 rule of the starting classes of the run finder
//   RestoreKoreanStretches  '~' stretches of a Latin region reading take back the old reading
//   BuildSegRegion          one box, cut into boxes, as a segmentation region of one line
//   MergeKoreanReread       a re-reading's first line put into the region in place of what it covers
//   RereadKorean            a box read again by the script's library through the context's reader
//
// Notes
//  1. Regions, lines and characters are on this heap (operator new, charlib::Free*List).
//  2. The reader is the library's own: PostContext::reread is given the crop and a
//     segmentation region in crop coordinates and returns the library's reading copied onto
//     this heap (null for none); it frees what the library built itself.
//  3. A re-reading is taken when its first line holds a character at or under the acceptance
//     distance: 140 in mixed regions and 160 otherwise for Korean, 65 and 85 for Japanese.
#pragma once

#include <vector>

#include "post.h"

namespace rowsplit::post {

struct CropBox {
  int left = 0, top = 0, right = -1, bottom = -1;
};

void CropBoxToPage(const _regioninfo* region, int& left, int& top, int& right, int& bottom);

// c is one line character with class `prevClass` before it and `next` (or null) after it: true
// when c is 티 or 이 standing against a one-byte neighbour, so that it starts as doubtful.
bool IsTiOrIDoubtful(const _charinfo* c, const _charinfo* next, int prevClass);

// chain: the accepted Latin reading in crop coordinates; fresh: the region built from it (page
// coordinates); old: the region as the library read it. Characters move from old to fresh.
void RestoreKoreanStretches(const INDEXCHAIN* chain, _regioninfo* fresh, _regioninfo* old, const PostContext& ctx);

// Null when memory runs out. Free with FreeSegRegion.
_seg_regioninfo* BuildSegRegion(const CropBox& box, const std::vector<CropBox>& boxes);
void FreeSegRegion(_seg_regioninfo* seg);

// reread: the library's reading of a box of the region's crop (its characters in crop
// coordinates); the copies of its first line's characters replace what they cover in the first
// line that reaches the box. True when a line took them.
bool MergeKoreanReread(_regioninfo* region, const _regioninfo* reread, const PostContext& ctx);

// The box (cut into `boxes`, or one box when empty) read again by the library; the reading goes
// into the region when it is good enough. True when it went in.
bool RereadKorean(const RegionCrop& crop, const CropBox& box, const std::vector<CropBox>& boxes, _regioninfo* region,
                  const PostContext& ctx);

}  // namespace rowsplit::post
