// JGLYPHSET.h - the exports of JGLYPHSET.dll, the Japanese character library.
//
// Index
//   KX_JGLYPHSET_RecogIdx          recognise the boxes of a segmented page -> result list
//   KX_JGLYPHSET_FreeInfo          free a result list
//   KX_JGLYPHSET_EnableSplit2      allow (non-zero) or forbid (0) cutting and merging boxes
//   KX_JGLYPHSET_SetMessageHook    where the initialisation message goes
//
// Notes
//  1. Codes and line texts are Shift-JIS; a one-byte character has 0 as its second byte.
//  2. The data is loaded on the first call and on every call until it succeeds: jglyph.db
//     through JGLYPH.dll (dictDir + "jglyph.db", so dictDir ends with a separator) and
//     dictDir + "\" + "jcpost.db". Both files are validated in full before the library loads.
//  3. A failed load returns null and reports "Init error!" (caption "Message !") to the message
//     hook; without a hook the text goes to the standard error stream. The library never opens
//     a window.
//  4. Every finished line reaches lineOut as its text and then "\n", the last line of a call
//     included (at the end of the call).
//  5. A line's boxes are the whole box list of the input line; a line longer than 255 boxes is
//     measured and classified in runs of at most 255 boxes and still yields one result line.
//  6. Process-wide state: one call at a time; no threads are started.
#pragma once

#include "charlib/records.h"

#define JGLYPHSET_EXPORT __attribute__((visibility("default")))

extern "C" {

typedef void (*JGLYPHSET_LineOut)(const char* text);
typedef int (*JGLYPHSET_Cancel)();
typedef void (*JGLYPHSET_MessageHook)(const char* text, const char* caption);

JGLYPHSET_EXPORT _regioninfo* KX_JGLYPHSET_RecogIdx(const unsigned char* bits, int width, int height,
                                                    const _seg_regioninfo* seg, int reserved, const char* dictDir,
                                                    JGLYPHSET_LineOut lineOut, JGLYPHSET_Cancel cancel);
JGLYPHSET_EXPORT void KX_JGLYPHSET_FreeInfo(_regioninfo* regions);
JGLYPHSET_EXPORT void KX_JGLYPHSET_EnableSplit2(int enable);
// Null restores the standard error stream.
JGLYPHSET_EXPORT void KX_JGLYPHSET_SetMessageHook(JGLYPHSET_MessageHook hook);

typedef _regioninfo* (*KX_JGLYPHSET_RecogIdxFn)(const unsigned char*, int, int, const _seg_regioninfo*, int,
                                                const char*, JGLYPHSET_LineOut, JGLYPHSET_Cancel);
typedef void (*KX_JGLYPHSET_FreeInfoFn)(_regioninfo*);

}  // extern "C"
