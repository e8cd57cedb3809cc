// jglyph.h - the exports of JGLYPH.dll, the Japanese single-character classifier.
//
// Index
//   RVKX_JGLYPH_Initial          load jglyph.db once per process
//   RVKX_JGLYPH_EXTRACTFTR       64 x 64 glyph -> 64 feature bytes
//   RVKX_JGLYPH_GETDISTANCE      packed glyph: template distance of one class
//   RVKX_JGLYPHB_GETDISTANCE     features: template distance of one class
//   RVKX_JGLYPHB_SYMB_RECG       features: symbol recogniser (fixed lists or coarse pass)
//   RVKX_JGLYPHB_ALL_RECG        features: full recogniser (odd shapes to the symbol recogniser)
//   RVKX_JGLYPHB_NORMAL_RECG     features: full recogniser, symbol classes penalised
//   RVKX_JGLYPHB_ALL_RECG_FAST   features: cluster-stage distances only
//   RVKX_JGLYPH_SYMB_RECG / _ALL_RECG / _NORMAL_RECG / _ALL_RECG_FAST   the same on packed bits
//   RVKX_JGLYPH_ALL_RECG_PntEx   byte image, full recogniser
//   RVKX_JGLYPH_ALL_RECG_64 / _64_FAST   ready 64 x 64 glyph
//
// Notes
//  1. Classes 0..6775 (charlib/japanese_classes.h). Results are RECG_CANDIDATES records: slot i
//     the class, slot 10 + i zero, slot 20 + i the distance (smaller is better). The symbol
//     recogniser first reads slot 4 as the reference character size (0: none).
//  2. RVKX_JGLYPH_Initial appends "jglyph.db" directly to the directory it is given (the
//     directory ends with a separator; '\' works as '/'). The path has no length limit.
//  3. The file is validated in full (see jglyph/model.h) before the library counts as loaded; a
//     refused or missing file returns 0 and leaves the library unloaded, and the next call tries
//     again. Once loaded, RVKX_JGLYPH_Initial returns 1 at once.
//  4. Before a successful RVKX_JGLYPH_Initial every recogniser returns 0 candidates, the
//     GETDISTANCE functions return -1 and RVKX_JGLYPH_EXTRACTFTR returns 0 without writing.
//  5. The GETDISTANCE functions also return -1 for a class outside 0..6775, and the image
//     functions return 0 for a null pointer or a width or height below 1.
//  6. Widths and heights give the glyph's size before normalisation; mode is 'V' for a glyph
//     of a vertical line and 'H' for a horizontal one.
//  7. Process-wide state (the loaded tables, the normalisation buffer): one calling thread at a
//     time.
#pragma once

#include <cstdint>

#include "charlib/records.h"

#define JGLYPH_EXPORT __attribute__((visibility("default")))

extern "C" {

JGLYPH_EXPORT int RVKX_JGLYPH_Initial(const char* directory);
JGLYPH_EXPORT int RVKX_JGLYPH_EXTRACTFTR(unsigned char* glyph64, unsigned char* features);
JGLYPH_EXPORT int RVKX_JGLYPH_GETDISTANCE(const unsigned char* bits, short width, short height, int cls);
JGLYPH_EXPORT int RVKX_JGLYPHB_GETDISTANCE(const unsigned char* features, int cls);

#define JGLYPHB_RECOG_ARGS \
  const unsigned char *features, short width, short height, RECG_CANDIDATES *record, int mode
JGLYPH_EXPORT int RVKX_JGLYPHB_SYMB_RECG(JGLYPHB_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPHB_ALL_RECG(JGLYPHB_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPHB_NORMAL_RECG(JGLYPHB_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPHB_ALL_RECG_FAST(JGLYPHB_RECOG_ARGS);

#define JGLYPH_RECOG_ARGS \
  const unsigned char *image, short width, short height, RECG_CANDIDATES *record, int mode
JGLYPH_EXPORT int RVKX_JGLYPH_SYMB_RECG(JGLYPH_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPH_ALL_RECG(JGLYPH_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPH_NORMAL_RECG(JGLYPH_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPH_ALL_RECG_FAST(JGLYPH_RECOG_ARGS);
JGLYPH_EXPORT int RVKX_JGLYPH_ALL_RECG_PntEx(JGLYPH_RECOG_ARGS);
// The 64 x 64 glyph is thickened in place when its strokes are thin.
JGLYPH_EXPORT int RVKX_JGLYPH_ALL_RECG_64(unsigned char* glyph64, short width, short height,
                                          RECG_CANDIDATES* record, int mode);
JGLYPH_EXPORT int RVKX_JGLYPH_ALL_RECG_64_FAST(unsigned char* glyph64, short width, short height,
                                               RECG_CANDIDATES* record, int mode);

typedef int (*RVKX_JGLYPH_InitialFn)(const char*);
typedef int (*RVKX_JGLYPHB_RecogFn)(JGLYPHB_RECOG_ARGS);
typedef int (*RVKX_JGLYPH_RecogFn)(JGLYPH_RECOG_ARGS);

}  // extern "C"
