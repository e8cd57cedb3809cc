// ocr_editing.cpp - COCREditor: loading ready results and the temporary result files, and the
// editing of the result text (cursor, insertion, deletion, copy and paste, doubtful characters,
// region text and character descriptions, the save question).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "area/char_glyphs.h"
#include "area/ocr_editor.h"
#include "area/ocr_engine.h"
#include "platform/paths.h"
#include "platform/prompt.h"

namespace area {

namespace {

// Holds a recognised page as one byte store, text, and carries out the edits on it. A recognised
// character is a six-byte mark there: mark byte, high code byte or 0, low code byte, record number
// with its low byte first, mark byte. The number leads to an entry in records; other text stands
// as plain bytes. The loads check their input and then fill both, while the edits change text, set
// resultFlag and recompute the cursor. Searching and copying walk text in units from offset 0,
// since a byte taken alone does not show where a character begins.
constexpr size_t kReadyCapacity = 256000;
// Nine 16-bit values and four single bytes are read from an entry, 22 of its 24 bytes.
constexpr size_t kIdxEntry = 24;
// One confidence byte followed by ten 16-bit candidates.
constexpr size_t kCeEntry = 21;

// The low byte comes first, so FF FF gives -1. Building the value from bytes means p needs no
// alignment.
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Plain text made safe for the store: no byte 0x80 (ocr_editor.h, note 6).
std::string PlainForStore(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const auto b = uint8_t(in[i]);
    // A lead byte takes its partner along, whatever that is. Replacements here and below are as
    // long as what they replace, so the result has as many bytes as the input.
    if (b > 0x80 && i + 1 < in.size()) {
      if (uint8_t(in[i + 1]) == 0x80) out += "  ";
      else out.append(in.substr(i, 2));
      i += 2;
    } else {
      out += b == 0x80 ? ' ' : char(b);
      ++i;
    }
  }
  return out;
}

// The one or two plain bytes of the character at `at`.
uint16_t CodeOfUnit(const std::vector<uint8_t>& t, size_t at, size_t bytes) {
  if (bytes == 0) return 0;
  if (t[at] == kMarkByte && bytes == size_t(kMarkBytes))
    return t[at + 1] ? uint16_t(t[at + 1] << 8 | t[at + 2]) : t[at + 2];
  // A CR LF pair is one unit and is reported as the single code '\n'.
  if (bytes == 2) return t[at] == '\r' ? uint16_t('\n') : uint16_t(t[at] << 8 | t[at + 1]);
  return t[at];
}

// An empty file is read successfully as an empty string; false means it could not be opened or
// reading broke off.
bool ReadWhole(const std::string& name, std::string* out) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

}  // namespace

// --- loads

int COCREditor::LoadReadyText(const uint8_t* t, size_t length, const OCRCharInfo* recs, size_t recordBytes) {
  // Takes a store that is already in mark form. The checks come before Reset, so refused input
  // leaves the editor as it was.
  if ((!t && length) || (!recs && recordBytes) || recordBytes % sizeof(OCRCharInfo) != 0) return 0;
  const size_t count = recordBytes / sizeof(OCRCharInfo);
  for (size_t i = 0; i < length;) {
    if (t[i] != kMarkByte) {
      ++i;
      continue;
    }
    // The length test stands first, so the closing byte is read just when it lies inside the
    // input.
    if (length - i < size_t(kMarkBytes) || t[i + 5] != kMarkByte) return 0;
    // The record number must be below count: with 3 records, 2 passes and 3 is refused.
    if ((size_t(t[i + 3]) | size_t(t[i + 4]) << 8) >= count) return 0;
    i += kMarkBytes;
  }
  keepCR = 1;
  Reset();
  text.clear();
  text.reserve(std::max(kReadyCapacity, length));
  text.assign(t, t + length);
  records.assign(recs, recs + count);
  if (text.empty()) text = {'\r', '\n'};
  // A fresh load counts as unsaved, so AskSaveText will ask about it.
  resultFlag = 1;
  lineCount = CountAllLines();
  loadedFlag = 1;
  return 1;
}

// Reads the three files into local strings first, so one that cannot be read fails the load before
// the editor changes.
int COCREditor::LoadTempFiles(const std::string& folder) {
  std::string txt, idx, ce;
  const std::string base = folder + "/atemp000";
  if (!ReadWhole(platform::GbkPathToUtf8(base + ".txt"), &txt) ||
      !ReadWhole(platform::GbkPathToUtf8(base + ".idx"), &idx) ||
      !ReadWhole(platform::GbkPathToUtf8(base + ".c&e"), &ce))
    return 0;
  return LoadTempContents(txt, idx, ce);
}

int COCREditor::LoadTempContents(std::string_view txt, std::string_view idx, std::string_view ce) {
  if (idx.size() % kIdxEntry != 0 || ce.size() % kCeEntry != 0 || idx.size() / kIdxEntry != ce.size() / kCeEntry)
    return 0;
  const size_t entries = idx.size() / kIdxEntry;
  if (entries > 0xFFFF) return 0;  // a mark's index is 16 bits
  // Count the characters first: they must match the entries one for one.
  size_t chars = 0;
  for (size_t i = 0; i < txt.size();) {
    const auto b = uint8_t(txt[i]);
    // This byte delimits marks, so one inside the plain text would later be taken for the start of
    // a mark.
    if (b == kMarkByte) return 0;
    if (b > 0x80) {
      if (i + 1 >= txt.size() || uint8_t(txt[i + 1]) == kMarkByte) return 0;
      i += 2;
    } else {
      ++i;
      // Blanks and control bytes have no entry: an A, a blank, a two-byte character and CR LF
      // together need two entries.
      if (b <= 0x20) continue;
    }
    ++chars;
  }
  if (chars != entries) return 0;
  // Has to be read here, because keepCR is overwritten before the loop that needs the old setting.
  const bool keep = keepCR != 0;
  keepCR = 1;
  Reset();
  records.assign(entries + 1, OCRCharInfo{});
  text.reserve(txt.size() + entries * 4);
  const auto* ip = reinterpret_cast<const uint8_t*>(idx.data());
  const auto* cp = reinterpret_cast<const uint8_t*>(ce.data());
  size_t k = 0;
  for (size_t i = 0; i < txt.size();) {
    const auto b = uint8_t(txt[i]);
    if (b <= 0x20) {
      if (b != '\r' || keep) text.push_back(b);
      ++i;
      continue;
    }
    const uint8_t* e = ip + k * kIdxEntry;
    OCRCharInfo& r = records[k];
    const int16_t left = I16(e), top = I16(e + 2), right = I16(e + 4), bottom = I16(e + 6);
    r.lineX = I16(e + 8), r.lineTop = I16(e + 10), r.lineThickness = I16(e + 12), r.lineLength = I16(e + 14);
    r.region = I16(e + 16);
    r.line = e[18], r.lineChars = e[19], r.index = e[20], r.kind = e[21];
    // Turns page corners into a position along and across the line. Left 10, top 20, right 39,
    // bottom 59 gives along 20, cross 39 and extents 40 and 30 with the flag, where cross counts
    // from the right edge; without it, along 10, cross 20 and extents 30 and 40.
    if (r.kind & 0x80) {
      r.cross = right, r.along = top;
      r.crossExtent = int16_t(right - left + 1), r.alongExtent = int16_t(bottom - top + 1);
    } else {
      r.cross = top, r.along = left;
      r.crossExtent = int16_t(bottom - top + 1), r.alongExtent = int16_t(right - left + 1);
    }
    if (r.alongExtent < 1) r.alongExtent = 1;
    const uint8_t* c = cp + k * kCeEntry;
    r.confidence = char(c[0]);
    for (int n = 0; n < 10; ++n) r.candidates[n] = uint16_t(c[1 + 2 * n] | c[2 + 2 * n] << 8);
    text.push_back(kMarkByte);
    if (b > 0x80) {
      text.push_back(b);
      text.push_back(uint8_t(txt[i + 1]));
      i += 2;
    } else {
      // A zero high byte marks a one-byte character; the readers leave it out of plain text.
      text.push_back(0);
      text.push_back(b);
      ++i;
    }
    // The record number goes in low byte first: entry 300 is stored as 0x2C, 0x01. This is why
    // more than 16 bits of entries were refused above.
    text.push_back(uint8_t(k & 0xFF));
    text.push_back(uint8_t(k >> 8));
    text.push_back(kMarkByte);
    ++k;
  }
  if (text.empty()) text = {'\r', '\n'};
  resultFlag = 1;
  lineCount = CountAllLines();
  loadedFlag = 1;
  return 1;
}

// --- characters and the cursor

size_t COCREditor::UnitBytes(size_t at) const {
  // Expects the start of a unit and returns 0 at the end of the text, which stops the walks. A
  // mark cut off by the end gets just the bytes that are left, so a walk cannot step past the
  // store.
  if (at >= text.size()) return 0;
  const uint8_t b = text[at];
  const size_t left = text.size() - at;
  if (b == kMarkByte) return std::min<size_t>(kMarkBytes, left);
  if (b == '\r' && left > 1 && text[at + 1] == '\n') return 2;
  // A lead byte pairs with the next byte unless that starts a mark.
  if (b > 0x80 && left > 1 && text[at + 1] != kMarkByte) return 2;
  return 1;
}

// Walks from the start, because units cannot be told apart backwards. An offset inside a unit
// gives the start of that unit, and 0 gives 0.
size_t COCREditor::PreviousUnit(size_t at) const {
  size_t previous = 0;
  for (size_t i = 0; i < text.size() && i < at; i = NextUnit(i)) previous = i;
  return previous;
}

// Derives line and column from the cursor offset, counting units and not bytes. A cursor inside a
// unit is moved to its end: offset 3 in a mark at 0 becomes 6, column 1.
void COCREditor::UpdateCursorPosition() {
  int line = 0, column = 0;
  size_t i = 0;
  while (i < text.size() && i < size_t(cursor)) {
    const size_t n = UnitBytes(i);
    if (text[i + n - 1] == '\n' && text[i] != kMarkByte) {
      ++line;
      column = 0;
    } else {
      ++column;
    }
    i += n;
  }
  cursor = int32_t(std::min(i, text.size()));
  cursorLine = line, cursorColumn = column;
}

// Rounds down to a unit start before the position is recomputed, so offset 3 in a mark at 0
// becomes 0, where UpdateCursorPosition alone would give 6. An offset past the end becomes the
// end.
void COCREditor::SetCursor(size_t offset) {
  size_t i = 0;
  while (i < text.size() && NextUnit(i) <= offset) i = NextUnit(i);
  cursor = int32_t(std::min(offset, i));
  UpdateCursorPosition();
}

bool COCREditor::MoveCursorChars(int count) {
  const int32_t start = cursor;
  size_t at = size_t(cursor);
  // The sign of count decides which of the two loops runs; both stop at the edge of the text, so a
  // large count moves as far as it can.
  for (; count > 0 && at < text.size(); --count) at = NextUnit(at);
  for (; count < 0 && at > 0; ++count) at = PreviousUnit(at);
  cursor = int32_t(at);
  UpdateCursorPosition();
  return cursor != start;
}

bool COCREditor::MoveCursorLines(int count) {
  const int target = std::clamp(cursorLine + count, 0, std::max(0, CountAllLines()));
  if (target == cursorLine) return false;
  // The start of the target line, then as many characters as the cursor's column allows.
  size_t at = 0;
  for (int line = 0; line < target && at < text.size();) {
    const size_t n = UnitBytes(at);
    if (text[at] != kMarkByte && text[at + n - 1] == '\n') ++line;
    at += n;
  }
  for (int c = 0; c < cursorColumn && at < text.size(); ++c) {
    const size_t n = UnitBytes(at);
    if (text[at] != kMarkByte && text[at + n - 1] == '\n') break;
    at += n;
  }
  cursor = int32_t(at);
  // The column is taken anew from where the cursor landed. Going from column 10 to a line of 4
  // characters leaves column 4, and the next move starts from 4.
  UpdateCursorPosition();
  return true;
}

const OCRCharInfo* COCREditor::RecordAtCursor() const {
  if (size_t(cursor) >= text.size() || text[size_t(cursor)] != kMarkByte) return nullptr;
  return RecordOfMark(size_t(cursor));
}

// --- changes

int COCREditor::InsertText(std::string_view plain) {
  const std::string safe = PlainForStore(plain);
  if (safe.empty()) return 0;
  text.insert(text.begin() + cursor, safe.begin(), safe.end());
  cursor += int32_t(safe.size());
  lineCount = CountAllLines();
  resultFlag = 1;
  // Inserted bytes can pair with what follows: if they end in CR and the next byte is LF, the
  // cursor moves on past the LF.
  UpdateCursorPosition();
  return int(safe.size());
}

// Changes the two code bytes of the mark at the cursor and keeps its record number, so the box on
// the page stays attached. Plain text at the cursor is refused with 0.
int COCREditor::OverwriteChar(uint16_t code) {
  const size_t at = size_t(cursor);
  if (at + kMarkBytes > text.size() || text[at] != kMarkByte) return 0;
  text[at + 1] = code > 0xFF ? uint8_t(code >> 8) : 0;
  text[at + 2] = uint8_t(code & 0xFF);
  const size_t index = size_t(text[at + 3]) | size_t(text[at + 4]) << 8;
  // Grade 'A' is what FindDoubtful and CursorLineText take as settled, so a corrected character is
  // no longer reported.
  if (index < records.size()) records[index].confidence = 'A';
  cursor += kMarkBytes;
  resultFlag = 1;
  UpdateCursorPosition();
  return 1;
}

// Widens the stretch to whole units, so that no mark is cut in two: with marks at 0 and 6, from 2
// to 7 removes bytes 0 to 11 and returns 12. Entries in records stay, which keeps the numbers in
// the remaining marks valid.
int COCREditor::DeleteStretch(size_t from, size_t to) {
  size_t start = 0;
  while (start < text.size() && NextUnit(start) <= from) start = NextUnit(start);
  size_t end = start;
  while (end < text.size() && end < to) end = NextUnit(end);
  if (end <= start) return 0;
  text.erase(text.begin() + long(start), text.begin() + long(end));
  cursor = int32_t(start);
  // The old selection offsets would no longer fit the shortened text.
  selectionStart = selectionEnd = -1;
  lineCount = CountAllLines();
  resultFlag = 1;
  UpdateCursorPosition();
  return int(end - start);
}

platform::HGLOBAL COCREditor::CopyStretch(size_t from, size_t to) const {
  std::string plain;
  for (size_t i = 0; i < text.size() && i < to; i = NextUnit(i)) {
    // Skips units that end at or before from; one that the stretch merely cuts into is copied
    // whole.
    if (NextUnit(i) <= from) continue;
    const size_t n = UnitBytes(i);
    if (text[i] == kMarkByte && n == size_t(kMarkBytes)) {
      if (text[i + 1]) plain += char(text[i + 1]);
      plain += char(text[i + 2]);
    } else {
      plain.append(reinterpret_cast<const char*>(text.data() + i), n);
    }
  }
  if (plain.empty()) return nullptr;
  // The extra byte holds the closing zero, at which PasteText stops. The block is returned
  // unlocked and belongs to the caller; nothing to copy gives null.
  platform::HGLOBAL block = platform::GlobalAlloc(platform::kGmemMoveable, plain.size() + 1);
  if (!block) return nullptr;
  auto* p = static_cast<char*>(platform::GlobalLock(block));
  std::memcpy(p, plain.c_str(), plain.size() + 1);
  platform::GlobalUnlock(block);
  return block;
}

int COCREditor::PasteText(platform::HGLOBAL block) {
  if (!block) return 0;
  const size_t size = platform::GlobalSize(block);
  const auto* p = static_cast<const uint8_t*>(platform::GlobalLock(block));
  if (!p) return 0;
  std::string plain;
  // Stops at a zero byte or at the end of the block, so a block without a closing zero is not
  // overrun.
  for (size_t i = 0; i < size && p[i]; ++i) {
    const uint8_t b = p[i];
    // Control bytes other than CR and LF, tabs among them, and 0xFF become blanks.
    plain += (b < 0x20 && b != '\r' && b != '\n') || b == 0xFF ? ' ' : char(b);
  }
  platform::GlobalUnlock(block);
  return InsertText(plain);
}

// --- reading

bool COCREditor::FindDoubtful(bool forward) {
  long found = -1;
  for (size_t i = 0; i < text.size(); i = NextUnit(i)) {
    // The character at the cursor itself is passed over in both directions, so repeated calls move
    // on. Going backward, the walk still runs forward and found keeps the last hit before the
    // cursor.
    if (forward ? i <= size_t(cursor) : i >= size_t(cursor)) {
      if (!forward) break;
      continue;
    }
    if (text[i] != kMarkByte) continue;
    const OCRCharInfo* r = RecordOfMark(i);
    if (!r || r->confidence == 'A') continue;
    found = long(i);
    if (forward) break;
  }
  if (found < 0) return false;
  cursor = int32_t(found);
  UpdateCursorPosition();
  return true;
}

std::string COCREditor::CursorLineText(std::vector<uint8_t>* doubtful) const {
  size_t at = 0;
  for (int line = 0; line < cursorLine && at < text.size();) {
    const size_t n = UnitBytes(at);
    if (text[at] != kMarkByte && text[at + n - 1] == '\n') ++line;
    at += n;
  }
  std::string out;
  if (doubtful) doubtful->clear();
  while (at < text.size()) {
    const size_t n = UnitBytes(at);
    if (text[at] != kMarkByte && text[at + n - 1] == '\n') break;
    if (text[at] == kMarkByte && n == size_t(kMarkBytes)) {
      const OCRCharInfo* r = RecordOfMark(at);
      const uint8_t flag = r && r->confidence != 'A' ? 1 : 0;
      // Starts at 2 for a one-byte character to leave out its zero high byte. A flag is added per
      // output byte, so doubtful stays as long as the text and a two-byte character has two.
      for (size_t k = text[at + 1] ? 1 : 2; k <= 2; ++k) {
        out += char(text[at + k]);
        if (doubtful) doubtful->push_back(flag);
      }
    } else {
      out.append(reinterpret_cast<const char*>(text.data() + at), n);
      if (doubtful) doubtful->insert(doubtful->end(), n, 0);
    }
    at += n;
  }
  return out;
}

// Returns the text offset of the first mark of the region whose box holds the point, edges
// included, or -1.
long COCREditor::CharAtPoint(int region, int32_t x, int32_t y) const {
  for (size_t i = 0; i < text.size(); i = NextUnit(i)) {
    if (text[i] != kMarkByte) continue;
    const OCRCharInfo* r = RecordOfMark(i);
    if (!r || r->region != region) continue;
    const PlaneRect b = BoxOfRecord(*r);
    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return long(i);
  }
  return -1;
}

int COCREditor::ReservedEntry() const { return -1; }

void COCREditor::CharsAroundCursor(uint16_t* before, uint16_t* after) const {
  const size_t at = size_t(cursor);
  if (before) {
    *before = 0;
    if (at > 0) {
      const size_t p = PreviousUnit(at);
      *before = CodeOfUnit(text, p, at - p);
    }
  }
  // At the end of the text UnitBytes gives 0, and with it the code becomes 0.
  if (after) *after = CodeOfUnit(text, at, UnitBytes(at));
}

bool COCREditor::StretchHasBorderByte(size_t from, size_t to) const {
  for (size_t i = 0; i < text.size() && i < to; i = NextUnit(i)) {
    if (NextUnit(i) <= from) continue;
    const size_t n = UnitBytes(i);
    if (text[i] == kMarkByte && n == size_t(kMarkBytes)) {
      // Just the code bytes are compared; the record number may hold the same value by chance, as
      // number 169 does.
      if (text[i + 1] == 0xA9 || text[i + 2] == 0xA9) return true;
    } else if (std::find(text.begin() + long(i), text.begin() + long(i + n), 0xA9) != text.begin() + long(i + n)) {
      return true;
    }
  }
  return false;
}

std::string COCREditor::RegionPlainText(int region, int counts[10], int* meanWideWidth) const {
  static const char kLetters[] = "SFYHKXWLB";
  if (counts) std::fill(counts, counts + 10, 0);
  int64_t wideSum = 0, wideCount = 0;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = LineEnd(at);
    if (LineRegionIndex(at) == region) {
      for (size_t i = at; i < end; i = NextUnit(i)) {
        const size_t n = UnitBytes(i);
        if (text[i] == kMarkByte && n == size_t(kMarkBytes)) {
          if (text[i + 1]) out += char(text[i + 1]);
          out += char(text[i + 2]);
          if (const OCRCharInfo* r = RecordOfMark(i)) {
            const char letter = char(r->kind & 0x7F);
            const char* p = letter ? std::strchr(kLetters, letter) : nullptr;
            // The slot is the letter's place in kLetters, so 'H' counts in slot 3; any other kind
            // goes to slot 9. The direction flag was masked off before the search.
            if (counts) ++counts[p ? p - kLetters : 9];
            // One-byte characters are left out of the mean. Widths of 30 and 33 give 31, and a
            // region without two-byte characters gives 0.
            if (text[i + 1]) wideSum += r->alongExtent, ++wideCount;
          }
        } else {
          out.append(reinterpret_cast<const char*>(text.data() + i), n);
        }
      }
    }
    at = end;
  }
  if (meanWideWidth) *meanWideWidth = wideCount ? int(wideSum / wideCount) : 0;
  return out;
}

int COCREditor::FillDescriptions(CharDescription* out, int capacity) const {
  int n = 0;
  // Stops when out is full. Marks without a record take no slot, so the returned count can be
  // below the number of marks.
  for (size_t i = 0; i < text.size() && n < capacity; i = NextUnit(i)) {
    if (text[i] != kMarkByte || UnitBytes(i) != size_t(kMarkBytes)) continue;
    const OCRCharInfo* r = RecordOfMark(i);
    if (!r) continue;
    CharDescription& d = out[n++];
    // Undoes the conversion made in LoadTempContents: cross 39 with extent 30 gives left 10 and
    // right 39 again.
    if (r->kind & 0x80) {
      d.left = r->cross - r->crossExtent + 1, d.top = r->along, d.right = r->cross;
      d.bottom = r->along + r->alongExtent - 1;
    } else {
      d.left = r->along, d.top = r->cross, d.right = r->along + r->alongExtent - 1;
      d.bottom = r->cross + r->crossExtent - 1;
    }
    d.region = r->region, d.line = r->line, d.index = r->index;
    d.code = CodeOfUnit(text, i, kMarkBytes);
    d.confidence = r->confidence;
    d.category = uint8_t(r->kind & 0x7F);
    d.offset = int32_t(i);
  }
  return n;
}

bool COCREditor::CursorGlyph(const CPageImage& page, uint8_t glyph[kGlyphBytes]) const {
  // Cleared first, so the caller gets a blank glyph when the cursor is not on a mark with a
  // record.
  std::memset(glyph, 0, kGlyphBytes);
  const OCRCharInfo* r = RecordAtCursor();
  return r && NormalisedGlyph(page, BoxOfRecord(*r), glyph);
}

bool COCREditor::CursorLineImage(const CPageImage& page, std::vector<uint8_t>* bits, PlaneRect* rect) const {
  size_t at = 0;
  for (int line = 0; line < cursorLine && at < text.size();) {
    const size_t n = UnitBytes(at);
    if (text[at] != kMarkByte && text[at + n - 1] == '\n') ++line;
    at += n;
  }
  bool any = false;
  PlaneRect box{0, 0, 0, 0};
  for (; at < text.size(); at = NextUnit(at)) {
    const size_t n = UnitBytes(at);
    if (text[at] != kMarkByte && text[at + n - 1] == '\n') break;
    if (text[at] != kMarkByte) continue;
    const OCRCharInfo* r = RecordOfMark(at);
    if (!r) continue;
    const PlaneRect b = BoxOfRecord(*r);
    box = any ? PlaneRect{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                          std::max(box.bottom, b.bottom)}
              : b;
    any = true;
  }
  if (!any) return false;
  // Record boxes may reach over the page edge, so the joined box is clipped; if nothing remains,
  // the test below ends the call with the outputs untouched.
  box.left = std::max(box.left, 0), box.top = std::max(box.top, 0);
  box.right = std::min(box.right, page.width - 1), box.bottom = std::min(box.bottom, page.height - 1);
  if (box.right < box.left || box.bottom < box.top) return false;
  // Both edges are inclusive, so this rounds the width up to whole bytes: columns 0 to 9 give 17 /
  // 8 = 2 bytes a row.
  std::vector<uint8_t> rows(size_t(box.right - box.left + 8) / 8 * size_t(box.bottom - box.top + 1));
  if (!page.CopyRectBits(box, rows.data(), 0)) return false;
  if (bits) *bits = std::move(rows);
  if (rect) *rect = box;
  return true;
}

int COCREditor::AskSaveText(const std::string& pagePath) {
  // With nothing unsaved the user is not asked, and the caller sees the same answer as for a No.
  if (!resultFlag) return int(platform::PromptAnswer::kNo);
  const platform::PromptAnswer answer = platform::ShowPrompt("提示信息", "识别结果已修改，是否保存？",
                                                             platform::PromptButtons::kYesNoCancel,
                                                             platform::PromptIcon::kQuestion);
  if (answer == platform::PromptAnswer::kYes) {
    const std::string plain = PlainText();
    std::FILE* f = std::fopen(platform::GbkPathToUtf8(PageFileBase(pagePath) + ".TXT").c_str(), "wb");
    bool written = f && std::fwrite(plain.data(), 1, plain.size(), f) == plain.size();
    // Closing flushes buffered bytes, so a full disk may show up just here; it counts as a failed
    // write.
    if (f && std::fclose(f) != 0) written = false;
    // The flag stays set after a failed write, so the next call asks again. The return value is
    // the user's answer, not the outcome of the write.
    if (written) resultFlag = 0;
  }
  return int(answer);
}

}  // namespace area
