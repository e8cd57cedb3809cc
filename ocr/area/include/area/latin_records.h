// latin_records.h - the records of the Latin recogniser Latn20.dll as the engine reads them.
//
// Index
//   _recblockeng                              one block handed to the recogniser
//   _regioninfoeng, _lineinfoeng, _wordinfoeng, _charinfoeng   its result list
//   CDictInfo                                 the dictionary record of its initialisation
//   Latn20 function types
//
// Notes
//  1. Fields keep their order with natural alignment (pointers are 64-bit here). Codes are one
//     byte each (ASCII), distances 0 best, above 80 poor, 200 and more rejected.
#pragma once

#include <cstdint>

extern "C" {

struct _recblockeng {
  int16_t top;
  int16_t bottom;
  int16_t left;
  int16_t right;
  _recblockeng* next;
};

struct _charinfoeng {
  int16_t nCand;
  uint16_t code[10];
  uint16_t score[10];
  int16_t top, bottom, left, right;
  int32_t type;
  _charinfoeng* next;
};

struct _wordinfoeng {
  int16_t nChars;
  _charinfoeng* chars;
  int16_t reserved;
  int16_t spaces;  // spaces before the word
  int16_t box[6];
  _wordinfoeng* next;
};

struct _lineinfoeng {
  int16_t nWords;
  _wordinfoeng* words;
  int16_t top, bottom, left, right;
  _lineinfoeng* next;
};

struct _regioninfoeng {
  int16_t nLines;
  _lineinfoeng* lines;
  int16_t top, bottom, left, right;
  _regioninfoeng* next;
};

struct CDictInfo {
  int32_t tag;  // 101
  int32_t unset[2];
  char path[384];
  int32_t last;  // 1
};

typedef int (*Latn20InitFn)(char* path, CDictInfo info);
typedef void (*Latn20TermFn)(void);
typedef _regioninfoeng* (*Latn20RecogFn)(uint8_t* bits, short width, short height, _recblockeng* blocks,
                                         void* progress, void* cancel);
typedef void (*Latn20FreeFn)(_regioninfoeng* list);

}  // extern "C"
