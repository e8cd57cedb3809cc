// KGLYPHSET.h - the exports of KGLYPHSET.dll, the Korean character library.
//
// Index
//   KX_KGLYPHSET_RecogIdx       recognises a segmented page, with the word dictionary
//   KX_KGLYPHSET_RecogIdx_NODYNAMIC   the same without the dictionary
//   KRWordSeg                   word starts of every line into the characters' spaceKind
//   KX_KGLYPHSET_FreeInfo       releases a result list (regions, lines, characters)
//   KX_KGLYPHSET_EnableRTK      accepted and ignored
//   KX_KGLYPHSET_EnableSplit2   accepted and ignored
//   word trie                   kglyphset/WordTrie.h
//
// Notes
//  1. Codes and line texts of this library are EUC-KR; the class of a classifier candidate is
//     turned into its code through the Korean class table (charlib/korean_classes.h).
//  2. Result lists live on this library's heap and are released only by KX_KGLYPHSET_FreeInfo.
//  3. The line-text callback receives every finished line of text (EUC-KR), then "\n"; the
//     last line of the call is reported when the call ends. The cancel callback is polled after
//     each line; a non-zero answer ends the call once the current region is done.
//  4. A segmentation line longer than 255 boxes (a count above 255) is read whole and becomes
//     several result lines of at most 255 boxes each.
#pragma once

#include "charlib/records.h"
#include "kglyphset/WordTrie.h"

extern "C" {

// The page: packed 1-bit rows of (width + 7) / 8 bytes, row 0 on top, most significant bit
// leftmost, set bit ink. seg: the segmentation result (only read). dictDir: the directory of
// Kelistksc.db, ending in a separator. kglyph: an open KGLYPH_HANDLE of the caller. Returns the
// result list, or null when bits or seg is null or memory runs out.
KGLYPHSET_EXPORT _regioninfo* KX_KGLYPHSET_RecogIdx(unsigned char* bits, int width, int height,
                                                    _seg_regioninfo* seg, int reserved, char* dictDir,
                                                    void* kglyph, void (*lineOut)(char*), int (*cancel)());
KGLYPHSET_EXPORT _regioninfo* KX_KGLYPHSET_RecogIdx_NODYNAMIC(unsigned char* bits, int width, int height,
                                                              _seg_regioninfo* seg, int reserved,
                                                              char* dictDir, void* kglyph,
                                                              void (*lineOut)(char*), int (*cancel)());

// Marks word starts: a word's first character gets the gap before it in units of the line's
// smallest word gap (1..100), every other character 0. Lines of 10 or fewer characters keep
// their values; null is accepted.
KGLYPHSET_EXPORT void KRWordSeg(_regioninfo* regions);

// Frees every region of the chain with its lines and characters; null is accepted.
KGLYPHSET_EXPORT void KX_KGLYPHSET_FreeInfo(_regioninfo* regions);
// Switches kept for callers; the argument is ignored and nothing changes.
KGLYPHSET_EXPORT void KX_KGLYPHSET_EnableRTK(int enable);
KGLYPHSET_EXPORT void KX_KGLYPHSET_EnableSplit2(int enable);

typedef _regioninfo* (*KX_KGLYPHSET_RecogIdxFn)(unsigned char*, int, int, _seg_regioninfo*, int, char*, void*,
                                                 void (*)(char*), int (*)());
typedef void (*KX_KGLYPHSET_FreeInfoFn)(_regioninfo*);
typedef void (*KX_KGLYPHSET_EnableFn)(int);

}  // extern "C"
