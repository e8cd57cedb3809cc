// RowSplit.h - RowSplit.dll: line segmentation and recognition of Chinese text blocks (GB and
// Big5) for the page OCR engine.
//
// Index
//   _recblock                one text block handed in by the engine (charlib/records.h)
//   KX_CHN40_Init / Term     the library's life in the process
//   KX_CHN40_SegImg          text lines of every block
//   KX_CHN40_Recog           recognised lines and characters of every segmented block
//   KX_CHN40_FreeSegInfo     frees a segmentation list
//   KX_CHN40_FreeRecogInfo   frees a recognition list (export number 7)
//
// Notes
//  1. The image is a movable block holding a 1-bit plane: rows of (width + 7) / 8 bytes, top
//     row first, leftmost pixel in the high bit, 1 = ink.
//  2. SegImg answers one region for every block, in block order, also for a block without a line
//     (line count 0), so a caller that pairs regions with its blocks in order never shifts them.
//  3. Lines come from the block's projection profile across the text direction. A list without
//     any line at all is answered as null.
//  4. Recog reads every region with Tesseract 5 (chi_sim for big5 = 0, chi_tra for big5 = 1);
//     vertical text column by column, right to left, each column one line.
//  5. Trained files come from "<data folder>/tessdata", else TESSDATA_PREFIX, else Debian's
//     folder; one engine per language, made on first use and kept until KX_CHN40_Term.
//  6. Recog answers one region per segmentation region, in order; a character's codes are in the
//     code page of the output letter (B Big5, J Shift-JIS, H the Korean code page, any other GBK).
//  7. A code's lead byte is its low byte; a character the code page lacks is '?'. Up to ten
//     candidates come from Tesseract's choices.
//  8. Distances are 2 x (100 - confidence): confidence 60 and more is confident (80 or less),
//     below 25 an error (above 150).
//  9. A space is put before a character that starts a new word when it or the character before it
//     is a one-byte character (Latin words, numbers); Chinese characters follow without spaces.
// 10. The line sink receives every finished line's text with "\n"; the cancel poll is asked after
//     each region and a non-zero answer ends the recognition there. Both may be null.
// 11. Lists are made with new and freed only by this library.
#pragma once

#include <cstdint>

#include "charlib/records.h"

#define ROWSPLIT_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

typedef void (*RowSplitLineSink)(char* line);
typedef int (*RowSplitCancelPoll)(void);

}  // extern "C"

ROWSPLIT_EXPORT int KX_CHN40_Init(char* dataFolder);
ROWSPLIT_EXPORT void KX_CHN40_Term(void);
ROWSPLIT_EXPORT _seg_regioninfo* KX_CHN40_SegImg(void* image, short width, short height, _recblock* blocks,
                                                 char* dataFolder);
ROWSPLIT_EXPORT _regioninfo* KX_CHN40_Recog(_seg_regioninfo* seg, void* image, short width, short height,
                                            char* dataFolder, int outLetter, int big5, int reserved,
                                            RowSplitLineSink sink, RowSplitCancelPoll cancel);
ROWSPLIT_EXPORT void KX_CHN40_FreeSegInfo(_seg_regioninfo* seg);
ROWSPLIT_EXPORT void KX_CHN40_FreeRecogInfo(_regioninfo* regions);
