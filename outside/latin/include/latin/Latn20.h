// Latn20.h - the exports of Latn20.dll, the Latin recogniser: letters, digits and signs of
// blocks or single lines of a 1-bit picture, over Tesseract 5 with its English data.
//
// Index
//   KX_LATN20_Init                 names the recogniser's data (0: the data opens)
//   KX_LATN20_Term                 releases it
//   KX_LATN20_RECOGIMG_ENGSTR      one result region per block, the block read as text lines
//   KX_LATN20_RECOGLINE_ENGSTR     one result region per block, each block one text line
//   KX_LATN20_FREERGNINFO_ENGSTR   releases a result (null accepted)
//
// Notes
//  1. Pictures: rows of (width + 7) / 8 bytes, most significant bit leftmost, set bit ink.
//     Block edges are inclusive pixels and are clipped to the picture; a block with nothing
//     left after clipping gives an empty region.
//  2. Data: `eng.traineddata` in the dictionary folder of KX_LATN20_Init when it is there, else
//     Debian's tessdata folder (tesseract-ocr-eng).
//  3. The recogniser is loaded at the first read of a block (a call without blocks loads nothing),
//     from the data Init named, or the system's data when Init was not called. The tag 101,
//     the last word 1 and the two unfilled words of CDictInfo are not read.
//  4. Only printable ASCII is recognised; a symbol that is not becomes '~' with distance 255.
//     Each character carries up to ten candidates (the recogniser's alternatives).
//  5. A candidate's distance is 2 * (100 - c) for Tesseract's confidence c (0..100): 0 is certain,
//     above 80 (c below 60) is poor, 200 (c = 0) is rejected.
//  6. c is the lower of the symbol's and its word's confidence: the recogniser stays sure of
//     single symbols even where the word is no Latin text at all (Hangul read as letters).
//  7. Spaces before a word: 0 for a line's first word, else the gap to the previous word in
//     thirds of the line height, at least 1.
//  8. One recogniser per process; the entries take a lock, so calls from several threads are
//     served one after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#define LATN20_EXPORT __attribute__((visibility("default")))

#define LATN20_REJECTED 200      // distances from here on are rejections
#define LATN20_NOT_ASCII 255     // the distance of a symbol outside printable ASCII
#define LATN20_MAX_CANDIDATES 10

extern "C" {

struct _recblockeng {
  std::int16_t top, bottom, left, right;  // inclusive
  _recblockeng* next;
};

struct CDictInfo {
  std::int32_t tag;  // 101
  std::int32_t unused1, unused2;
  char path[384];    // dictionary folder followed by "\" (or "/")
  std::int32_t last;  // 1
};
static_assert(sizeof(CDictInfo) == 400, "CDictInfo is 400 bytes");

struct _charinfoeng {
  std::int16_t nCand;
  std::uint16_t code[LATN20_MAX_CANDIDATES];   // ASCII, one a slot
  std::uint16_t score[LATN20_MAX_CANDIDATES];  // distances, 0 best
  std::int16_t top, bottom, left, right;
  std::int32_t type;  // 0
  _charinfoeng* next;
};
static_assert(offsetof(_charinfoeng, score) == 22 && offsetof(_charinfoeng, top) == 42 &&
              offsetof(_charinfoeng, type) == 52, "character record offsets");

struct _wordinfoeng {
  std::int16_t nChars;
  _charinfoeng* chars;
  std::int16_t reserved;
  std::int16_t spaces;  // spaces before the word
  std::int16_t box[6];  // top, bottom, left, right of the word, then 0, 0
  _wordinfoeng* next;
};

struct _lineinfoeng {
  std::int16_t nWords;
  _wordinfoeng* words;
  std::int16_t top, bottom, left, right;
  _lineinfoeng* next;
};

struct _regioninfoeng {
  std::int16_t nLines;
  _lineinfoeng* lines;
  std::int16_t top, bottom, left, right;  // the block
  _regioninfoeng* next;
};

typedef void (*LATN20_Progress)(unsigned int);
typedef int (*LATN20_Cancel)(void);

LATN20_EXPORT int KX_LATN20_Init(const char* path, CDictInfo info);
LATN20_EXPORT void KX_LATN20_Term(void);
LATN20_EXPORT _regioninfoeng* KX_LATN20_RECOGIMG_ENGSTR(const unsigned char* bits, short width, short height,
                                                         _recblockeng* blocks, LATN20_Progress progress,
                                                         LATN20_Cancel cancel);
LATN20_EXPORT _regioninfoeng* KX_LATN20_RECOGLINE_ENGSTR(const unsigned char* bits, short width, short height,
                                                          _recblockeng* lines);
LATN20_EXPORT void KX_LATN20_FREERGNINFO_ENGSTR(_regioninfoeng* list);

// The confidence-to-distance mapping of notes 5 and 6.
LATN20_EXPORT int KX_LATN20_DistanceFromConfidence(float confidence);

}  // extern "C"
