// ocr_editor.cpp - COCREditor: loading result lists into marked text, and the queries of the
// document export.
#include "area/ocr_editor.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace area {

// Up to 80 is A, 81 to 150 is D, anything above is E. The loader passes 0xFFFF for a character
// without candidates, which lands in E.
char ConfidenceOfDistance(unsigned d) { return d > 150 ? 'E' : d > 80 ? 'D' : 'A'; }
char ConfidenceOfLatinDistance(int d) { return d >= 127 ? 'E' : d > 100 ? 'D' : 'A'; }

// Writes one character as a mark: the mark byte, two code bytes, the record index low byte first,
// and the mark byte again. The lead byte of a two-byte code sits in its low half, so 0xA1B0 goes
// out as B0 A1, the order in which PlainText copies it. A code up to 0x80 gets a zero in front,
// which the readers drop.
void PutMark(std::vector<uint8_t>& out, uint16_t code, uint16_t index) {
  out.push_back(kMarkByte);
  if (code > 0x80) {
    out.push_back(uint8_t(code & 0xFF));
    out.push_back(uint8_t(code >> 8));
  } else {
    out.push_back(0);
    out.push_back(uint8_t(code & 0xFF));
  }
  out.push_back(uint8_t(index & 0xFF));
  out.push_back(uint8_t(index >> 8));
  out.push_back(kMarkByte);
}

// Lead byte of the box-drawing characters in the double-byte code page of the output letter.
// TakeRegionText uses it to notice a line that starts with such a character. Letters without a
// case follow the system language.
uint8_t BorderLeadByte(char letter) {
  switch (letter) {
    case 'B': return 0xA2;
    case 'H': return 0xA6;
    case 'J': return 0x84;
    case 'G':
    case 'K': return 0xA9;
    default: return platform::SystemDefaultLangId() == platform::kLangTraditionalChinese ? 0xA2 : 0xA9;
  }
}

// Empties the text but leaves records and keepCR alone, so a loader has to clear the records
// itself.
void COCREditor::Reset() {
  lineCount = 0;
  resultFlag = 0;
  loadedFlag = 0;
  cursor = cursorLine = cursorColumn = 0;
  selectionStart = selectionEnd = -1;
  text.clear();
}

namespace {

// A one-byte code moves to the high half, so 0x41 is stored as 0x4100.
uint16_t StoredCandidate(uint16_t code) { return code < 256 ? uint16_t(code << 8) : code; }

void FinishLoad(COCREditor& e) {
  // A result without lines still gets one line end, which has to be there before the lines are
  // counted.
  if (e.text.empty()) {
    e.text.push_back('\r');
    e.text.push_back('\n');
  }
  e.resultFlag = 1;
  e.lineCount = e.CountAllLines();
  e.loadedFlag = 1;
}

}  // namespace

// Works in two passes, counting the characters and then filling one record and one mark for each.
// The mark carries the record's index, which is how RecordOfMark gets from text back to geometry.
int COCREditor::LoadRegionResults(const _regioninfo* regions) {
  keepCR = 1;
  Reset();
  records.clear();
  size_t n = 0;
  for (const _regioninfo* r = regions; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next)
      for (const _charinfo* c = l->chars; c; c = c->next) ++n;
  // One spare zeroed record keeps the list non-empty even for a page without characters.
  records.assign(n + 1, OCRCharInfo{});
  size_t index = 0;
  int region = -1;
  for (const _regioninfo* r = regions; r; r = r->next) {
    const bool vertical = r->flags & 1;
    int lineIndex = 0;
    for (const _lineinfo* l = r->lines; l; l = l->next, ++lineIndex) {
      int charIndex = 0;
      for (const _charinfo* c = l->chars; c; c = c->next, ++charIndex) {
        OCRCharInfo& rec = records[index];
        rec.line = uint8_t(lineIndex);
        rec.lineChars = uint8_t(l->nChars);
        rec.index = uint8_t(charIndex);
        rec.kind = uint8_t((vertical ? 0x80 : 0) | (c->type & 0x7F));
        if (vertical) {
          // In a vertical line, along runs down the page and cross starts at the right edge. A
          // character from x 100 to 119 gets cross 119 and crossExtent 20, from which BoxOf
          // recovers 119 - 20 + 1 = 100.
          rec.cross = int16_t(c->right), rec.along = int16_t(c->top);
          rec.crossExtent = int16_t(c->right - c->left + 1), rec.alongExtent = int16_t(c->bottom - c->top + 1);
          rec.lineX = int16_t(l->right), rec.lineTop = int16_t(l->top);
          rec.lineThickness = int16_t(l->right - l->left + 1);
        } else {
          rec.cross = int16_t(c->top), rec.along = int16_t(c->left);
          rec.crossExtent = int16_t(c->bottom - c->top + 1), rec.alongExtent = int16_t(c->right - c->left + 1);
          rec.lineX = int16_t(l->left), rec.lineTop = int16_t(l->top);
          rec.lineThickness = int16_t(l->bottom - l->top + 1);
        }
        if (rec.alongExtent < 1) rec.alongExtent = 1;
        // The number moves on at the first character of a region's first line, so a region without
        // characters uses up no number.
        if (lineIndex == 0 && charIndex == 0) ++region;
        rec.region = int16_t(region);
        rec.confidence = ConfidenceOfDistance(c->nCand > 0 ? c->score[0] : 0xFFFF);
        const int nc = std::clamp<int>(c->nCand, 0, 10);
        for (int k = 0; k < nc; ++k) rec.candidates[k] = StoredCandidate(c->code[k]);
        for (int s = 0; s < c->spaceKind; ++s) text.push_back(' ');
        PutMark(text, c->code[0], uint16_t(index));
        ++index;
      }
      text.push_back('\r');
      text.push_back('\n');
    }
  }
  FinishLoad(*this);
  return 1;
}

int COCREditor::LoadLatinResults(const _regioninfoeng* regions) {
  keepCR = 1;
  Reset();
  records.clear();
  size_t n = 0;
  for (auto* r = regions; r; r = r->next)
    for (auto* l = r->lines; l; l = l->next)
      for (auto* w = l->words; w; w = w->next)
        for (auto* c = w->chars; c; c = c->next) ++n;
  records.assign(n + 1, OCRCharInfo{});
  size_t index = 0;
  int region = -1;
  const bool wide = KeepsWideLatinCodes();
  for (auto* r = regions; r; r = r->next) {
    int lineIndex = 0;
    for (auto* l = r->lines; l; l = l->next, ++lineIndex) {
      int charIndex = 0;
      for (auto* w = l->words; w; w = w->next) {
        for (int s = 0; s < w->spaces; ++s) text.push_back(' ');
        for (auto* c = w->chars; c; c = c->next, ++charIndex) {
          OCRCharInfo& rec = records[index];
          rec.cross = c->top, rec.along = c->left;
          rec.crossExtent = int16_t(c->bottom - c->top + 1);
          rec.alongExtent = int16_t(std::max(1, c->right - c->left + 1));
          rec.lineX = l->left, rec.lineTop = l->top;
          rec.lineThickness = int16_t(l->bottom - l->top + 1);
          rec.lineLength = int16_t(l->right - l->left + 1);
          rec.kind = uint8_t(c->type & 0x7F);
          rec.line = uint8_t(lineIndex);
          rec.index = uint8_t(charIndex);
          if (lineIndex == 0 && charIndex == 0) ++region;
          rec.region = int16_t(region);
          rec.confidence = ConfidenceOfLatinDistance(c->score[0]);
          const int nc = std::clamp<int>(c->nCand, 0, 10);
          for (int k = 0; k < nc; ++k) {
            uint16_t code = c->code[k];
            if (code > 128 && !wide) code = '~';
            rec.candidates[k] = StoredCandidate(code);
          }
          uint16_t first = nc > 0 ? c->code[0] : '~';
          if (first > 128 && !wide) first = '~';
          // Unlike PutMark, which would write 0xE9 as E9 00, this keeps the zero in front, so the
          // readers see a one-byte character.
          text.push_back(kMarkByte);
          text.push_back(0);
          text.push_back(uint8_t(first));
          text.push_back(uint8_t(index & 0xFF));
          text.push_back(uint8_t(index >> 8));
          text.push_back(kMarkByte);
          ++index;
        }
      }
      text.push_back('\r');
      text.push_back('\n');
    }
  }
  FinishLoad(*this);
  return 1;
}

int COCREditor::CountLines(size_t from, size_t to) const {
  int n = 0;
  for (size_t i = from; i <= to && i < text.size();) {
    // Marks are stepped over whole because their index bytes can equal a line feed: record 10 has
    // 0x0A as its low byte. The start must therefore not lie inside a mark.
    if (text[i] == kMarkByte) {
      i += kMarkBytes;
      continue;
    }
    n += text[i] == '\n';
    ++i;
  }
  return n;
}

std::string COCREditor::PlainText() const {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == kMarkByte && i + kMarkBytes <= text.size()) {
      if (text[i + 1]) out += char(text[i + 1]);
      out += char(text[i + 2]);
      i += kMarkBytes;
    } else {
      out += char(text[i++]);
    }
  }
  return out;
}

void COCREditor::GetPlainText(int* size, char* buffer) const {
  if (!size) return;
  const int capacity = *size;
  *size = 0;
  if (!buffer || capacity <= 0) return;
  int n = 0;
  for (size_t i = 0; i < text.size();) {
    char bytes[2];
    int count = 0;
    if (text[i] == kMarkByte && i + kMarkBytes <= text.size()) {
      if (text[i + 1]) bytes[count++] = char(text[i + 1]);
      bytes[count++] = char(text[i + 2]);
      i += kMarkBytes;
    } else {
      bytes[count++] = char(text[i++]);
    }
    // One byte is held back for the closing zero, and a two-byte character goes in whole or not at
    // all. With a capacity of 4, two such characters yield one, and size returns 2.
    if (n + count > capacity - 1) break;
    for (int k = 0; k < count; ++k) buffer[n++] = bytes[k];
  }
  buffer[n] = 0;
  *size = n;
}

// Expects the offset of a mark's first byte. An index past the list falls back to record 0, so
// null means a cut-off mark or an empty list.
const OCRCharInfo* COCREditor::RecordOfMark(size_t at) const {
  if (at + kMarkBytes > text.size() || records.empty()) return nullptr;
  size_t index = size_t(text[at + 3]) | size_t(text[at + 4]) << 8;
  if (index >= records.size()) index = 0;
  return &records[index];
}

namespace {

struct Box {
  int32_t left, top, right, bottom;
};

Box BoxOf(const OCRCharInfo& r) {
  if (r.kind & 0x80) return {r.cross - r.crossExtent + 1, r.along, r.cross, r.along + r.alongExtent - 1};
  return {r.along, r.cross, r.along + r.alongExtent - 1, r.cross + r.crossExtent - 1};
}

}  // namespace

int COCREditor::FindRegionInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kMarkByte) {
      ++i;
      continue;
    }
    if (const OCRCharInfo* r = RecordOfMark(i)) {
      const Box b = BoxOf(*r);
      if (b.left >= left && b.right <= right && b.top >= top - 3 && b.bottom <= bottom + 3) return r->region;
    }
    i += kMarkBytes;
  }
  return -1;
}

// The first character covered by more than 60 percent decides at once. Failing that, the last one
// touched does, and -1 means none was touched.
int COCREditor::FindRegionOverlapping(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  int remembered = -1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kMarkByte) {
      ++i;
      continue;
    }
    if (const OCRCharInfo* r = RecordOfMark(i)) {
      const Box b = BoxOf(*r);
      const int32_t il = std::max(b.left, left), it = std::max(b.top, top);
      const int32_t ir = std::min(b.right, right), ib = std::min(b.bottom, bottom);
      if (il <= ir && it <= ib) {
        const int64_t boxArea = int64_t(b.right - b.left) * (b.bottom - b.top);
        const int64_t cut = int64_t(ir - il) * (ib - it);
        // Boxes of at most 10 in both directions are just remembered. A box from 0 to 20 both ways
        // has area 400: covered from the left up to x 14 the cut is 280 and decides, up to x 12 it
        // is 240, exactly 60 percent, and does not.
        if ((b.right - b.left > 10 || b.bottom - b.top > 10) && cut * 10 > boxArea * 6) return r->region;
        remembered = r->region;
      }
    }
    i += kMarkBytes;
  }
  return remembered;
}

void COCREditor::GetRegionStyle(int region, int* charHeight, int* category, int32_t* gaps) const {
  static const char kLetters[] = "SFYHKXWLB";
  int64_t heightSum = 0, heightCount = 0, lineGapSum = 0, lineGapCount = 0, charGapSum = 0, charGapCount = 0;
  int counts[10] = {};
  for (size_t i = 0; i < records.size(); ++i) {
    const OCRCharInfo& r = records[i];
    if (r.region != region) continue;
    if (r.lineThickness < (3 * r.crossExtent) / 2) heightSum += r.crossExtent, ++heightCount;
    // strchr also finds the terminating zero, so a kind of 0 is ruled out separately.
    if (const char* p = std::strchr(kLetters, r.kind & 0x7F); p && (r.kind & 0x7F)) ++counts[p - kLetters];
    if (i == 0) continue;
    const OCRCharInfo& prev = records[i - 1];
    if (r.line == prev.line + 1) {
      lineGapSum += r.lineTop - prev.lineTop - prev.lineThickness;
      ++lineGapCount;
    } else if (r.lineThickness < 2 * r.crossExtent) {
      const int gap = r.along - prev.along - prev.alongExtent;
      // Touching or overlapping neighbours add nothing but are still counted, which lowers the
      // average.
      if (gap > 0) charGapSum += gap;
      ++charGapCount;
    }
  }
  if (charHeight) *charHeight = heightCount ? int(heightSum / heightCount) : 32;
  if (category) {
    int best = 9, bestCount = 0;
    for (int k = 0; k < 9; ++k)
      if (counts[k] > bestCount) best = k, bestCount = counts[k];
    *category = best;
  }
  if (gaps) {
    // Defaults of 8 and 3 stand in when nothing was measured. The line gap goes into the upper 16
    // bits and the character gap into the lower, so 12 and 4 give 0x000C0004.
    const int32_t lineGap = lineGapCount ? int32_t(lineGapSum / lineGapCount) : 8;
    const int32_t charGap = charGapCount ? int32_t(charGapSum / charGapCount) : 3;
    *gaps = int32_t((uint32_t(lineGap) << 16) + (uint32_t(charGap) & 0xFFFF));
  }
}

size_t COCREditor::LineEnd(size_t i) const {
  while (i < text.size()) {
    if (text[i] == kMarkByte) {
      i += kMarkBytes;
      continue;
    }
    if (text[i++] == '\n') break;
  }
  return std::min(i, text.size());
}

int COCREditor::LineRegionIndex(size_t start) const {
  const size_t end = LineEnd(start);
  for (size_t i = start; i < end; ++i)
    if (text[i] == kMarkByte) {
      const OCRCharInfo* r = RecordOfMark(i);
      return r ? r->region : -1;
    }
  return -1;
}

// Takes successive lines for as long as they belong to the region and leaves the cursor on the
// first line not taken, so calls for successive regions can share it.
std::string COCREditor::TakeRegionText(size_t* cursor, int region, char outLetter, int* lines) const {
  const uint8_t lead = BorderLeadByte(outLetter);
  std::string out;
  int count = 0;
  size_t at = cursor ? *cursor : 0;
  while (at < text.size()) {
    const int r = LineRegionIndex(at);
    // A line without marks is taken along with the region around it, unless it opens with the
    // border lead byte, which ends the run for any region but -1.
    if ((text[at] == lead || r != -1) && r != region) break;
    const size_t end = LineEnd(at);
    for (size_t i = at; i < end;) {
      if (text[i] == kMarkByte && i + kMarkBytes <= end) {
        if (text[i + 1]) out += char(text[i + 1]);
        out += char(text[i + 2]);
        i += kMarkBytes;
      } else {
        if (text[i] != '\n') out += char(text[i]);
        ++i;
      }
    }
    out += '\n';
    ++count;
    at = end;
  }
  if (cursor) *cursor = at;
  if (lines) *lines = count;
  return out;
}

}  // namespace area
