// ocr_editor.h - COCREditor, the result text store of the page OCR engine.
//
// Index
//   COCREditor                  text with 6-byte character marks and their OCRCharInfo records
//     loads                     LoadRegionResults, LoadLatinResults, Reset
//     reading                   CountLines, PlainText, MarkIndex, RecordOf
//     queries of the export     FindRegionInRect, FindRegionOverlapping, GetRegionStyle,
//                               TakeRegionText, LineRegionIndex
//     loads of ready results     LoadReadyText, LoadTempFiles, LoadTempContents
//     editing (ocr_editing.cpp)  cursor moves, InsertText, OverwriteChar, DeleteStretch,
//                                CopyStretch, PasteText, FindDoubtful, CursorLineText,
//                                CharAtPoint, CharsAroundCursor, StretchHasBorderByte,
//                                RegionPlainText, FillDescriptions, AskSaveText,
//                                CursorGlyph, CursorLineImage, ReservedEntry
//   CharDescription             36-byte description of one character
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
//  5. Editing works in characters: a mark, a double-byte pair (a lead byte above 0x80 before a
//     byte that starts no mark), a line end CR LF and any other byte are one character each,
//     and the cursor (a byte offset) always stands before one.
//  6. Text put in by the editing operations is plain: it never holds the byte 0x80 (a lone 0x80
//     and a pair whose trail byte is 0x80 become spaces), so every 0x80 of the store still
//     starts a mark. Records of deleted marks stay in the record area.
//  7. The temporary result files of a data folder: atemp000.txt holds the text; every character
//     of it other than spaces and control bytes has, in order, an entry in atemp000.idx and one
//     in atemp000.c&e.
//  8. An atemp000.idx entry is 24 bytes: int16 left, top, right, bottom, line x, line top, line
//     thickness, line length, region; uint8 line, characters of the line, index in the line, kind.
//  9. An atemp000.c&e entry is 21 bytes: the confidence letter and ten candidates in mark form.
// 10. Counts that disagree, a byte 0x80 or a cut pair in the text refuse the result files. CR
//     bytes stay when keepCR is set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "area/ocr_records.h"
#include "area/page_image.h"
#include "charlib/records.h"
#include "latin/Latn20.h"
#include "platform/globalmem.h"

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

  // --- loads of results kept elsewhere
  // A ready text with its marks and records (record bytes a whole number of records, every mark
  // whole and naming a record); 0 when they do not fit together.
  int LoadReadyText(const uint8_t* text, size_t length, const OCRCharInfo* records, size_t recordBytes);
  int LoadTempFiles(const std::string& dataFolder);
  int LoadTempContents(std::string_view txt, std::string_view idx, std::string_view ce);

  // --- editing
  size_t UnitBytes(size_t at) const;
  size_t NextUnit(size_t at) const { return at + UnitBytes(at); }
  size_t PreviousUnit(size_t at) const;
  void SetCursor(size_t offset);  // at the start of the character holding `offset`
  bool MoveCursorChars(int count);
  bool MoveCursorLines(int count);
  const OCRCharInfo* RecordAtCursor() const;
  // Plain text in at the cursor (the cursor moves past it); answers the bytes put in.
  int InsertText(std::string_view plain);
  // The character of the mark at the cursor becomes `code` (lead << 8 | trail, or one byte),
  // its record confident; the cursor moves past it. 0 when the cursor is on no mark.
  int OverwriteChar(uint16_t code);
  // Removes the characters from the one holding `from` up to (not including) `to`.
  int DeleteStretch(size_t from, size_t to);
  // The plain text of a stretch, NUL-terminated, in a new movable block (null when empty).
  platform::HGLOBAL CopyStretch(size_t from, size_t to) const;
  // Plain text of a block put in at the cursor: control bytes other than CR and LF, and 0xFF,
  // become spaces.
  int PasteText(platform::HGLOBAL block);
  // Moves the cursor to the next (or previous) character whose confidence is not 'A'.
  bool FindDoubtful(bool forward);
  // The cursor's line without its line end, with 1 for every byte of a doubtful character.
  std::string CursorLineText(std::vector<uint8_t>* doubtful) const;
  // Offset of the mark of `region` whose box holds (x, y), -1 when none.
  long CharAtPoint(int region, int32_t x, int32_t y) const;
  // The characters before and after the cursor (lead << 8 | trail, or the byte; 0 at an end).
  void CharsAroundCursor(uint16_t* before, uint16_t* after) const;
  bool StretchHasBorderByte(size_t from, size_t to) const;  // a byte 0xA9 in its plain text
  // The plain text of a region's lines, the counts of its categories (S F Y H K X W L B, then
  // others) and the mean width of its double-byte characters (0 without any).
  std::string RegionPlainText(int region, int counts[10], int* meanWideWidth) const;
  int FillDescriptions(struct CharDescription* out, int capacity) const;
  // The character under the cursor as a normalised 32 x 32 glyph of the page (char_glyphs.h);
  // false (a zero glyph) when the cursor is on no character or its box is off the page.
  bool CursorGlyph(const CPageImage& page, uint8_t glyph[128]) const;
  // The rows of the page's plane under the cursor line's characters (their boxes' union, in
  // *rect); false when the line holds none.
  bool CursorLineImage(const CPageImage& page, std::vector<uint8_t>* bits, PlaneRect* rect) const;
  // An entry of the store's interface with no work of its own: it answers -1 and changes nothing.
  int ReservedEntry() const;
  // When the result was changed, asks whether to save it; Yes writes the plain text beside the
  // page as .TXT. Answers the button (No when nothing was changed).
  int AskSaveText(const std::string& pagePath);

  std::vector<uint8_t> text;
  std::vector<OCRCharInfo> records;
  int32_t lineCount = 0;
  int32_t keepCR = 0;
  int32_t resultFlag = 0;
  int32_t loadedFlag = 0;
  int32_t cursor = 0;
  int32_t cursorLine = 0;
  int32_t cursorColumn = 0;
  int32_t selectionStart = -1;
  int32_t selectionEnd = -1;

 private:
  void UpdateCursorPosition();
};

// One character as FillDescriptions gives it (36 bytes).
struct CharDescription {
  int32_t left, top, right, bottom;  // inclusive page pixels
  int32_t region;
  int32_t line;
  int32_t index;
  uint16_t code;  // lead << 8 | trail, or the byte
  char confidence;
  uint8_t category;
  int32_t offset;  // of its mark in the text
};
static_assert(sizeof(CharDescription) == 36);

// Appends a mark for `code` (lead byte in the low half when the code is above 0x80) with `index`.
void PutMark(std::vector<uint8_t>& out, uint16_t code, uint16_t index);
// Border lead byte of an output letter's table characters: B A2, H A6, J 84, G and K A9; any
// other letter A2 on a traditional-Chinese system (language 1028), else A9.
uint8_t BorderLeadByte(char outLetter);

}  // namespace area
