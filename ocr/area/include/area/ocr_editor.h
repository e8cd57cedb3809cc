// ocr_editor.h - COCREditor, the result text store of the page OCR engine.
//
// Index
//   COCREditor                  text with 6-byte character marks and their OCRCharInfo records
//     loads                     LoadRegionResults, LoadLatinResults, Reset
//     reading                   CountLines, PlainText, MarkIndex, RecordOf
//     queries of the export     FindRegionInRect, FindRegionOverlapping, GetRegionStyle,
//                               TakeRegionText, LineRegionIndex
//   Mark helpers                IsMark, kMarkBytes, PutMark
//   ConfidenceOfDistance, ConfidenceOfLatinDistance
//
// Notes
//  1. The text is one byte string in the code page of the output letter. A byte 0x80 starts a
//     mark: 0x80, lead byte (0 for a one-byte character), trail or single byte, the record index
//     (uint16 little-endian), 0x80. Every other byte is plain text (spaces, CR LF, table borders).
//  2. Text and records grow as needed: no load or append is bounded by a fixed buffer. The loads
//     keep one spare record after the characters' records; it stays zero.
//  3. Confidence: region results above 150 'E', above 80 'D', else 'A'; Latin results 127 and
//     more 'E', 101 to 126 'D', else 'A'.
//  4. A mark whose index names no record is read as index 0 by the finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area/latin_records.h"
#include "area/ocr_records.h"
#include "charlib/records.h"

namespace area {

constexpr int kMarkBytes = 6;
constexpr uint8_t kMarkByte = 0x80;

char ConfidenceOfDistance(unsigned distance);
char ConfidenceOfLatinDistance(int distance);

class COCREditor {
 public:
  COCREditor() { Reset(); }
  virtual ~COCREditor() = default;
  virtual bool KeepsWideLatinCodes() const { return false; }

  void Reset();
  int LoadRegionResults(const _regioninfo* regions);
  int LoadLatinResults(const _regioninfoeng* regions);
  // Lines (up to and including LF, stepping over marks) in [from, to] of the text.
  int CountLines(size_t from, size_t to) const;
  int CountAllLines() const { return text.empty() ? 0 : CountLines(0, text.size() - 1); }
  // The text with every mark replaced by its one or two bytes.
  std::string PlainText() const;
  // KXOCRGetRecoTxt70: whole characters that leave room for the NUL; *size in: buffer bytes,
  // out: bytes copied without the NUL. A size of 0 or less writes nothing.
  void GetPlainText(int* size, char* buffer) const;
  const OCRCharInfo* RecordOfMark(size_t markOffset) const;
  int FindRegionInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  int FindRegionOverlapping(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  void GetRegionStyle(int region, int* charHeight, int* category, int32_t* gaps) const;
  // From *cursor, the lines of `region` as plain text ending in CR LF; the cursor moves past them.
  std::string TakeRegionText(size_t* cursor, int region, char outLetter, int* lineCount) const;
  int LineRegionIndex(size_t lineStart) const;
  size_t LineEnd(size_t lineStart) const;  // offset after the line's LF (or the text end)

  std::vector<uint8_t> text;
  std::vector<OCRCharInfo> records;
  int32_t lineCount = 0;
  int32_t keepCR = 0;
  int32_t resultFlag = 0;
  int32_t loadedFlag = 0;
};

// Appends a mark for `code` (lead byte in the low half when the code is above 0x80) with `index`.
void PutMark(std::vector<uint8_t>& out, uint16_t code, uint16_t index);
// Border lead byte of an output letter's table characters.
uint8_t BorderLeadByte(char outLetter);

}  // namespace area
