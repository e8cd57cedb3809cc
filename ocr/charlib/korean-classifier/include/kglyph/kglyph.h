// kglyph.h - the exports of kglyph.dll, the Korean single-character classifier.
//
// Index
//   KGLYPH_Open / KGLYPH_Close       load kglyph.db into a handle, release it     (ordinals 1, 2)
//   KGLYPH_RecogAllBits/Bytes        search every cluster                          (3, 4)
//   KGLYPH_RecogFirstGroupBits/Bytes clusters 0 .. groupSplit-1                    (5, 6)
//   KGLYPH_RecogSecondGroupBits/Bytes clusters groupSplit .. end, aspect rule      (7, 8)
//   KGLYPH_RecogNoJamoBits/Bytes     every cluster, jamo classes (7428 on) skipped (9, 10)
//
// Notes
//  1. A nearest-prototype classifier: 392 directional contour features of the size-normalised
//     glyph, projected to signed bytes, compared with the cluster centres and then with the
//     prototypes of the nearest clusters; the best 40 prototypes fold into at most 10 classes.
//  2. The handle is read only after opening, so one handle may serve several threads.
//  3. KGLYPH_Open validates the file and gives null for anything else: every table present in
//     full, featureCount 392, projectedCount a positive multiple of 8.
//  4. KGLYPH_Open also asks for cluster ends non-decreasing and ending at the prototype count,
//     and 1 <= clustersSearched <= groupSplit <= clusterCount.
//  5. A file without the auxiliary table reports auxiliary value 0 for every candidate.
//  6. Widths and heights must lie in 1..32765; others are refused like a null argument.
//  7. Projection sums are accumulated in 64 bits and then clamped, so extreme weights saturate
//     at -127 / 127 instead of wrapping.
//  8. Ordinals are served through SuiteOrdinalTable (platform/ordinals.h).
#pragma once

#include <cstdint>

#include "charlib/records.h"

#define KGLYPH_EXPORT __attribute__((visibility("default")))

extern "C" {

struct KGLYPH_HANDLE;

// Results of the recognise functions other than a candidate count.
#define KGLYPH_ERR_ARGUMENT (-1)
#define KGLYPH_ERR_WORKBUFFER (static_cast<std::int32_t>(0x80000001u))
#define KGLYPH_ERR_NOINK (static_cast<std::int32_t>(0x8000FFFFu))

// Opens the full path of a kglyph.db; null on any failure.
KGLYPH_EXPORT KGLYPH_HANDLE* KGLYPH_Open(const char* path);
// Releases a handle; null is ignored.
KGLYPH_EXPORT void KGLYPH_Close(KGLYPH_HANDLE* handle);

// Shared signature. Bits: rows of (width + 7) / 8 bytes, most significant bit leftmost, set bit
// ink. Bytes: rows of width bytes, non-zero ink. Row 0 is the top row. Returns the number of
// candidates written into out (0..10, slots beyond left untouched); ordinals 3-6, 9, 10 return a
// KGLYPH_ERR_ code on failure, ordinals 7 and 8 return 0. `mode` 'V' marks a glyph of a
// vertical line (read by ordinals 7 and 8 only).
#define KGLYPH_RECOG_ARGS \
  KGLYPH_HANDLE *h, const unsigned char *image, std::int32_t width, std::int32_t height, \
      RECG_CANDIDATES *out, std::int32_t mode
KGLYPH_EXPORT std::int32_t KGLYPH_RecogAllBits(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogAllBytes(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogFirstGroupBits(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogFirstGroupBytes(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogSecondGroupBits(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogSecondGroupBytes(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogNoJamoBits(KGLYPH_RECOG_ARGS);
KGLYPH_EXPORT std::int32_t KGLYPH_RecogNoJamoBytes(KGLYPH_RECOG_ARGS);

typedef KGLYPH_HANDLE* (*KGLYPH_OpenFn)(const char*);
typedef void (*KGLYPH_CloseFn)(KGLYPH_HANDLE*);
typedef std::int32_t (*KGLYPH_RecogFn)(KGLYPH_RECOG_ARGS);

}  // extern "C"
