// latin_records.h - the Latin recogniser Latn20.dll as the engine calls it: its records come from
// its own header, the function types of the engine's binding from here.
#pragma once

#include "latin/Latn20.h"

extern "C" {

typedef int (*Latn20InitFn)(const char* path, CDictInfo info);
typedef void (*Latn20TermFn)(void);
typedef _regioninfoeng* (*Latn20RecogFn)(const unsigned char* bits, short width, short height, _recblockeng* blocks,
                                         LATN20_Progress progress, LATN20_Cancel cancel);
typedef void (*Latn20FreeFn)(_regioninfoeng* list);

}  // extern "C"
