// rowsplitj.h - the exports of rowsplitj.dll, the Japanese line segmentation: text blocks of a
// 1-bit page into text lines and character boxes, read by the Japanese character library.
//
// Index
//   KX_JPN40_Init / KX_JPN40_Term      the Latin recogniser with this library's dictionary folder
//   KX_JPN40_SegImg                    blocks to regions of lines of character boxes
//   KX_JPN40_Recog                     a SegImg result read by the Japanese character library
//   KX_JPN40_RECOGIMG                  segmentation and recognition in one call, noisy lines pruned
//   KX_JPN40_EnableSplit2              the library's second split pass on (non-zero) or off
//   KX_JPN40_FreeSegInfo / KX_JPN40_FREERGNINFO   release the lists of this library
//   GetIdx / FreeIdx, GetRowSegment / FreeBLOCKLine, GetHorWordIdx / GetVerWordIdx,
//   FreeChainIdx, AnSegment            the segmentation steps, as RowSplitK.dll has them
//
// Notes
//  1. The page is a movable memory handle holding rows of (width + 7) / 8 bytes, top row first,
//     most significant bit leftmost, 1 ink; width and height lie in 1..32767.
//  2. GetIdx and SegImg clear every pixel outside the blocks; callers pass a copy.
//  3. GetIdx loads dictDir + "jglyph.db" on its first successful call in the process and gives
//     null while that fails; dictDir ends in a separator.
//  4. The cutter's working state is process-wide: one thread at a time calls the library.
//  5. Every list is released only by the Free entry of this library; null is accepted.
//  6. Recog hands the boxes to KX_JGLYPHSET_RecogIdx (dictDir holds jglyph.db and jcpost.db) and
//     copies its result onto this library's heap. lineOut and cancel go on to the character
//     library.
//  7. The copy is the result as it stands with raw 1; with raw 0 and the second split pass enabled
//     (EnableSplit2, on by default) each region is post-recognised first, as RowSplitK.dll does.
//  8. RECOGIMG also drops noisy first and last lines of regions of more than 3 lines, and lines
//     of at most 2 small characters that lie inside another line.
#pragma once

#include "charlib/records.h"
#include "rowsplit/records.h"

extern "C" {

typedef void (*RowSplitLineOut)(char* text);
typedef int (*RowSplitCancel)(void);

ROWSPLIT_EXPORT int KX_JPN40_Init(char* dictDir);
ROWSPLIT_EXPORT void KX_JPN40_Term(void);
ROWSPLIT_EXPORT _seg_regioninfo* KX_JPN40_SegImg(void* hImage, short width, short height, _recblock* blocks, char* dictDir);
ROWSPLIT_EXPORT _regioninfo* KX_JPN40_Recog(_seg_regioninfo* seg, void* hImage, short width, short height, char* dictDir,
                                            int option1, int option2, int raw, RowSplitLineOut lineOut,
                                            RowSplitCancel cancel);
ROWSPLIT_EXPORT _regioninfo* KX_JPN40_RECOGIMG(void* hImage, short width, short height, _recblock* blocks, char* dictDir,
                                               int option1, int option2, int raw, RowSplitLineOut lineOut,
                                               RowSplitCancel cancel);
ROWSPLIT_EXPORT void KX_JPN40_EnableSplit2(int enable);
ROWSPLIT_EXPORT void KX_JPN40_FreeSegInfo(_seg_regioninfo* regions);
ROWSPLIT_EXPORT void KX_JPN40_FREERGNINFO(_regioninfo* regions);

ROWSPLIT_EXPORT LINEINDEX* GetIdx(void* hImage, int width, int height, _recblock* blocks, char* dictDir);
ROWSPLIT_EXPORT void FreeIdx(LINEINDEX* list);
ROWSPLIT_EXPORT int GetRowSegment(unsigned char* bits, int width, int height, _recblock* blocks, BLOCKLine** out);
ROWSPLIT_EXPORT void FreeBLOCKLine(BLOCKLine* list);
ROWSPLIT_EXPORT INDEXCHAIN* GetHorWordIdx(void* hImage, int width, int height, ROWLINE* lines, ROWLINE* eraseRects,
                                          INDEXCHAIN* pending, void* ctx);
ROWSPLIT_EXPORT INDEXCHAIN* GetVerWordIdx(void* hImage, int width, int height, ROWLINE* lines, void* ctx);
ROWSPLIT_EXPORT void FreeChainIdx(INDEXCHAIN* chain);
ROWSPLIT_EXPORT ROWLINE* AnSegment(void);

}  // extern "C"
