// RowSplitK.h - the exports of RowSplitK.dll, the Korean line segmentation: text blocks of a
// 1-bit page into text lines and character boxes.
//
// Index
//   KX_KR40_Init / KX_KR40_Term        the Latin recogniser with this library's dictionary folder
//   KX_KR40_SegImg                     blocks to regions of lines of character boxes
//   KX_KR40_Recog                      a SegImg result read by the Korean character library
//   KX_KR40_RECOGIMG                   blocks cut with the classifier's help, then read
//   KX_KR40_FreeSegInfo                releases a SegImg result
//   KX_KR40_FREERGNINFO                releases a recognition result of this library
//   GetIdx / FreeIdx                   blocks to chains of character boxes, one per block
//   GetRowSegment / FreeBLOCKLine      blocks to text lines with their pieces
//   GetHorWordIdx / GetVerWordIdx      the lines of one block to a chain of boxes
//   FreeChainIdx                       releases a chain
//   AnSegment                          five fixed line rectangles
//
// Notes
//  1. The page is a movable memory handle (platform/globalmem.h) holding rows of (width + 7) / 8
//     bytes, top row first, most significant bit leftmost, 1 ink. Width and height lie in
//     1..32767 and the handle holds at least a whole page; anything else gives null.
//  2. GetIdx and SegImg write into the page: every pixel outside the blocks is cleared, and large
//     components that join text lines are cleared as well; callers pass a copy.
//  3. Block edges are clamped to the page in the caller's list (left and top to 0, right and bottom
//     to the last column and row); a block lower than 3 pixels gives no region, so regions follow
//     the blocks' order but need not line up with them.
//  4. dictDir ends in a separator ("\" or "/"); SegImg opens dictDir + "kglyph.db" (at most 255
//     bytes in all, a longer path fails) and gives null when it cannot be opened. Init fills the
//     Latin recogniser's record with dictDir + "\" (dictDir at most 382 bytes, else 0 is returned).
//  5. Segmentation runs without the classifier, as the cutter of GetIdx makes a context of its
//     own; a line of more than 255 boxes goes on as further lines of at most 255 boxes.
//  6. Every list is released only by the Free entry of this library; null is accepted.
//  7. Each call keeps its working state in a context of its own; the only process-wide values are
//     the callbacks of a recognition in progress, so one thread at a time calls the library.
//  8. Recog and RECOGIMG open dictDir + "kglyph.db" for the call and hand the page, the boxes and
//     the classifier to KX_KGLYPHSET_RecogIdx (dictDir holds its Kelistksc.db).
//  9. The character library's result is copied onto this library's heap and freed with
//     KX_KR40_FREERGNINFO; the caller frees seg after Recog.
// 10. option1 goes on as the character library's reserved argument; option2 is kept and not read.
// 11. With raw 1 the copy is the character library's result as it stands; with raw 0 each region
//     is post-recognised first (note 12).
// 12. The post-recognition reads mostly Latin regions whole by Latn20, re-reads Latin and digit
//     runs of horizontal regions and merges them in place, and mends letters and digits from
//     their neighbours.
#pragma once

#include "charlib/records.h"
#include "rowsplit/records.h"

extern "C" {

typedef void (*RowSplitLineOut)(char* text);
typedef int (*RowSplitCancel)(void);

ROWSPLIT_EXPORT int KX_KR40_Init(char* dictDir);
ROWSPLIT_EXPORT void KX_KR40_Term(void);
ROWSPLIT_EXPORT _seg_regioninfo* KX_KR40_SegImg(void* hImage, short width, short height, _recblock* blocks, char* dictDir);
ROWSPLIT_EXPORT _regioninfo* KX_KR40_Recog(_seg_regioninfo* seg, void* hImage, short width, short height, char* dictDir,
                                           int option1, int option2, int raw, RowSplitLineOut lineOut,
                                           RowSplitCancel cancel);
ROWSPLIT_EXPORT _regioninfo* KX_KR40_RECOGIMG(void* hImage, short width, short height, _recblock* blocks, char* dictDir,
                                              int option1, int option2, int raw, RowSplitLineOut lineOut,
                                              RowSplitCancel cancel);
ROWSPLIT_EXPORT void KX_KR40_FreeSegInfo(_seg_regioninfo* regions);
ROWSPLIT_EXPORT void KX_KR40_FREERGNINFO(_regioninfo* regions);

ROWSPLIT_EXPORT LINEINDEX* GetIdx(void* hImage, int width, int height, _recblock* blocks, char* dictDir);
ROWSPLIT_EXPORT void FreeIdx(LINEINDEX* list);
ROWSPLIT_EXPORT int GetRowSegment(unsigned char* bits, int width, int height, _recblock* blocks, BLOCKLine** out);
ROWSPLIT_EXPORT void FreeBLOCKLine(BLOCKLine* list);
ROWSPLIT_EXPORT INDEXCHAIN* GetHorWordIdx(void* hImage, int width, int height, ROWLINE* lines, ROWLINE* eraseRects,
                                          INDEXCHAIN* pending, void* ctx);
ROWSPLIT_EXPORT INDEXCHAIN* GetVerWordIdx(void* hImage, int width, int height, ROWLINE* lines, void* ctx);
ROWSPLIT_EXPORT void FreeChainIdx(INDEXCHAIN* chain);
ROWSPLIT_EXPORT ROWLINE* AnSegment(void);

typedef _seg_regioninfo* (*KX_KR40_SegImgFn)(void*, short, short, _recblock*, char*);
typedef void (*KX_KR40_FreeSegInfoFn)(_seg_regioninfo*);
typedef _regioninfo* (*KX_KR40_RecogFn)(_seg_regioninfo*, void*, short, short, char*, int, int, int, RowSplitLineOut,
                                        RowSplitCancel);
typedef void (*KX_KR40_FREERGNINFOFn)(_regioninfo*);

}  // extern "C"
