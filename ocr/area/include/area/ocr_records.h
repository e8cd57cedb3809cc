// ocr_records.h - records of the page OCR engine that cross its interface or reach its files.
//
// Index
//   OCRRegion        20-byte region record of KXOCRLocate70 and KXOCRRecognize70
//   OCRCharInfo      43-byte character record of the result text store (packed, raw in .PST)
//   OcrResultCode    result codes of the exports
//   Region type flags of the layout tree
#pragma once

#include <cstdint>

extern "C" {

struct OCRRegion {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t type;  // 0 horizontal text, 1 vertical text, 2 Latin text, 3 table, 4 graphics, 5 colour frame
};
static_assert(sizeof(OCRRegion) == 20);

#pragma pack(push, 1)
struct OCRCharInfo {
  int16_t lineX;          // 0: line left (horizontal) or right edge (vertical)
  int16_t lineTop;        // 2
  int16_t lineThickness;  // 4
  int16_t lineLength;     // 6: Latin records only
  int16_t region;         // 8
  uint8_t line;           // 10
  uint8_t lineChars;      // 11
  uint8_t index;          // 12
  uint8_t kind;           // 13: bit 7 vertical, bits 0..6 category letter
  int16_t cross;          // 14
  int16_t along;          // 16
  int16_t crossExtent;    // 18
  int16_t alongExtent;    // 20
  char confidence;        // 22: 'A', 'D' or 'E'
  uint16_t candidates[10];  // 23: mark form, lead byte (or 0) first
};
#pragma pack(pop)
static_assert(sizeof(OCRCharInfo) == 43);

}  // extern "C"

namespace area {

enum OcrResultCode : int {
  kOcrOk = 0,
  kOcrNoEngine = 1,
  kOcrBadImage = 2,
  kOcrPageFile = 4,
  kOcrNothing = 6,
  kOcrException = 11,
  kOcrBadArgument = 13,
};

enum RegionFlags : int32_t {
  kRegionHorizontal = 1,
  kRegionVertical = 2,
  kRegionGraphics = 4,
  kRegionTable = 8,
  kRegionLatin = 16,
  kRegionTextKinds = 0x13,
};

}  // namespace area
