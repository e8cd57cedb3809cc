// KGLYPHSET.h - the exports of KGLYPHSET.dll, the Korean character library.
//
// Index
//   KX_KGLYPHSET_FreeInfo       releases a result list (regions, lines, characters)
//   KX_KGLYPHSET_EnableRTK      accepted and ignored
//   KX_KGLYPHSET_EnableSplit2   accepted and ignored
//   word trie                   kglyphset/WordTrie.h
//
// Notes
//  1. Codes and line texts of this library are EUC-KR; the class of a classifier candidate is
//     turned into its code through the Korean class table (charlib/korean_classes.h).
//  2. Result lists live on this library's heap and are released only by KX_KGLYPHSET_FreeInfo.
#pragma once

#include "charlib/records.h"
#include "kglyphset/WordTrie.h"

extern "C" {

// Frees every region of the chain with its lines and characters; null is accepted.
KGLYPHSET_EXPORT void KX_KGLYPHSET_FreeInfo(_regioninfo* regions);
// Switches kept for callers; the argument is ignored and nothing changes.
KGLYPHSET_EXPORT void KX_KGLYPHSET_EnableRTK(int enable);
KGLYPHSET_EXPORT void KX_KGLYPHSET_EnableSplit2(int enable);

typedef void (*KX_KGLYPHSET_FreeInfoFn)(_regioninfo*);
typedef void (*KX_KGLYPHSET_EnableFn)(int);

}  // extern "C"
