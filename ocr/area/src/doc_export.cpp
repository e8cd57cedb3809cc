// doc_export.cpp - COCREngine::BuildPage and its blocks: the page description that DocEmit.dll
// writes as PDF, HTML, RTF or a sheet.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "area/ocr_engine.h"
#include "area/table_text.h"
#include "docemit/DocEmit.h"
#include "picturefiles/bmp.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace area {

namespace {

// Converts a recognised page into a tree of blocks and hands it to the document writer. BuildPage
// walks the root's children in order and makes a text, picture or table block (kinds 1, 2 and 3)
// for each usable one. Text and tables draw on the engine's stored text through one shared cursor
// that moves forward, so the order of the children matters. A drawn table is cut into cell lines
// by SplitTableText, dealt out to grid cells by ParseTableBlock and then styled by
// ApplyCellStyles. The page owns everything below it until FreePage, which ExportDocument calls
// after writing.
bool IsPdfCode(int code) { return code == 0 || code == 20 || code == 30; }

// Copies by length, terminator included, so a zero byte inside the text does not cut it short. The
// result belongs to the text object and is released by FreeText with delete[].
char* CopyText(const std::string& s) {
  char* out = new char[s.size() + 1];
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// The braces zero the remaining fields, so a text object can go to FreeText before any text is
// set. Table cells keep these defaults unless ApplyCellStyles finds a region for them.
SPageText* NewText() {
  auto* t = new SPageText{};
  t->style = 21, t->charHeight = 48, t->gaps = 0x80008, t->lineCount = 1;
  return t;
}

void FreeText(SPageText* t) {
  if (!t) return;
  delete[] t->text;
  delete[] t->second;
  delete t;
}

// The bits are released with delete[], so whatever fills them must hand over an array made with
// new[], as CopyHandleBytes does.
void FreeImage(SPageImage* i) {
  if (!i) return;
  delete[] i->bits;
  delete i;
}

// Slots and cells that were never filled have kind 0 and fall through each test. Cell contents go
// first, then the cell array, then the table.
void FreeBlocks(SPage* page) {
  for (int i = 0; i < page->blockCount && page->blocks; ++i) {
    SPageBlock& b = page->blocks[i];
    if (b.kind == 1) FreeText(static_cast<SPageText*>(b.block));
    if (b.kind == 2) FreeImage(static_cast<SPageImage*>(b.block));
    if (b.kind == 3) {
      auto* t = static_cast<SPageTable*>(b.block);
      for (int c = 0; c < t->cellCount && t->cells; ++c) {
        if (t->cells[c].contentKind == 1) FreeText(static_cast<SPageText*>(t->cells[c].content));
        if (t->cells[c].contentKind == 2) FreeImage(static_cast<SPageImage*>(t->cells[c].content));
      }
      delete[] t->cells;
      delete t;
    }
  }
  delete[] page->blocks;
}

// Indexed by region category, which callers clamp to 0 to 9. The default category 9 gives 21, and
// output letter E overrides the table with 51.
const int kStyleOfCategory[10] = {21, 22, 41, 24, 23, 21, 21, 43, 21, 21};

// Copies the whole global block into an array the caller owns. When the lock fails it returns null
// and leaves n untouched.
uint8_t* CopyHandleBytes(HGLOBAL h, size_t* n) {
  LockedBlock b(h);
  if (!b) return nullptr;
  *n = b.size();
  auto* out = new uint8_t[b.size()];
  std::memcpy(out, b.get(), b.size());
  return out;
}

// Lines of plain text from the store text (marks become their bytes), CR LF dropped.
struct StoreLine {
  std::string plain;
  // Position in the store text where the next line starts. It cannot be worked out from plain,
  // which is shorter by the marks and the line break.
  size_t end;
};

StoreLine NextStoreLine(const COCREditor& e, size_t at) {
  StoreLine l;
  l.end = e.LineEnd(at);
  for (size_t i = at; i < l.end;) {
    // A mark holds a two-byte code after its lead byte, and a zero high byte means a single-byte
    // character: mark, 0, 41 hex adds just the letter A. A mark cut off by the line's end is
    // copied byte by byte.
    if (e.text[i] == kMarkByte && i + kMarkBytes <= l.end) {
      if (e.text[i + 1]) l.plain += char(e.text[i + 1]);
      l.plain += char(e.text[i + 2]);
      i += kMarkBytes;
    } else {
      l.plain += char(e.text[i++]);
    }
  }
  while (!l.plain.empty() && (l.plain.back() == '\n' || l.plain.back() == '\r')) l.plain.pop_back();
  return l;
}

// The code is compared high byte first, the order in which double-byte characters stand in the
// text.
bool StartsWith(const std::string& s, uint16_t ch) {
  return s.size() >= 2 && uint8_t(s[0]) == (ch >> 8) && uint8_t(s[1]) == (ch & 0xFF);
}

// Steps over double-byte characters whole, so a match cannot straddle two of them: in B0 A9 A4 A1
// the code A9A4 is not found, because the pairs are B0A9 and A4A1.
bool HasChar(const std::string& s, uint16_t ch) {
  for (size_t i = 0; i + 1 < s.size();) {
    if (uint8_t(s[i]) >= 0x80) {
      if (uint8_t(s[i]) == (ch >> 8) && uint8_t(s[i + 1]) == (ch & 0xFF)) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

// The double-byte codes read as table borders when a drawn table is split: the box-drawing
// block of the output letter's code page (Big5 on a traditional-Chinese system for letters
// outside B, J, H, G and K).
struct BorderRange {
  // Both ends belong to the range.
  uint16_t first, last;
};

BorderRange BorderRangeOf(char letter) {
  switch (letter) {
    case 'B': return {0xA271, 0xA27D};
    case 'J': return {0x84AA, 0x84B4};
    case 'H': return {0xA6AC, 0xA6B6};
    case 'G':
    case 'K': return {0xA9A4, 0xA9F0};
    default:
      return platform::SystemDefaultLangId() == platform::kLangTraditionalChinese ? BorderRange{0xA271, 0xA27D}
                                                                                 : BorderRange{0xA9A4, 0xA9F0};
  }
}

}  // namespace

// The cell lines of a drawn table's text: one line per cell segment of every text line.
std::string SplitTableText(const std::string& table, char letter) {
  const BorderCharSet& set = GetBorderCharSet(letter);
  const BorderRange range = BorderRangeOf(letter);
  // Any code of the range is a border; `which` names it among the set's eleven (-1 for others).
  auto isBorder = [&](uint16_t c, int* which) {
    if (c < range.first || c > range.last) return false;
    *which = -1;
    for (int p = 0; p < 11; ++p)
      if (set.chars[size_t(p)] == c) *which = p;
    return true;
  };
  std::string out;
  // textSeen means text since the last border, borderSeen a border since the state was last reset,
  // and lastVertical that the latest border on this line can open a cell. The two corner flags
  // tell whether the scan is inside a drawn table.
  bool textSeen = false, lastVertical = false, borderSeen = false, topSeen = false, bottomSeen = false;
  // Spaces are held back until it is known whether they belong to a cell: text or a closing border
  // writes them, other borders drop them.
  int pending = 0;
  auto writePending = [&]() {
    out.append(size_t(pending), ' ');
    pending = 0;
  };
  for (size_t i = 0; i < table.size();) {
    const auto b = uint8_t(table[i]);
    if (b == ' ') {
      ++pending;
      ++i;
    } else if (b == '\r' || b == '\n') {
      // CR LF counts as one break, and so does either byte alone.
      i += (b == '\r' && i + 1 < table.size() && table[i + 1] == '\n') ? 2 : 1;
      lastVertical = false;
      // Inside a table the line break is dropped, since the borders already ended each segment.
      // Outside one, or with text after the bottom right corner, it is kept.
      if (!topSeen || (bottomSeen && textSeen)) out += "\r\n";
      // The table is finished, so the state starts afresh for a further table in the same text.
      if (bottomSeen && !textSeen) {
        textSeen = lastVertical = borderSeen = topSeen = bottomSeen = false;
        pending = 0;
      }
    } else if (b >= 0x80 && i + 1 < table.size()) {
      const uint16_t c = uint16_t(b << 8 | uint8_t(table[i + 1]));
      int which = -1;
      if (isBorder(c, &which)) {
        // A border after text closes that segment: a line with ab and cd between three vertical
        // borders gives ab and cd as two output lines.
        if (textSeen && borderSeen) {
          writePending();
          out += "\r\n";
        } else if (!textSeen && lastVertical && (which == kVertical || which == kLeftT)) {
          // Nothing but spaces lay between two borders, so an empty cell still gives its own line.
          // ParseTableBlock finds cells by counting lines and would slip by one without it.
          writePending();
          out += "\r\n";
        }
        pending = 0;
        textSeen = false;
        borderSeen = true;
        // A right T counts as well, because a cell that runs on past a row separator may start
        // behind it.
        lastVertical = which == kVertical || which == kRightT;
        if (which == kTopLeft) topSeen = true;
        if (which == kBottomRight) bottomSeen = true;
      } else {
        writePending();
        out += char(b);
        out += table[i + 1];
        textSeen = true;
      }
      i += 2;
    } else {
      writePending();
      out += char(b);
      textSeen = true;
      ++i;
    }
  }
  return out;
}

namespace {

// Empty lines in the middle are kept, as their positions count. A closing line feed adds no extra
// entry, so a CR LF b CR LF gives two lines.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < s.size()) {
    size_t lf = s.find('\n', at);
    std::string line = s.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return out;
}

// Trailing white space removed (double-byte characters stepped over whole); true when nothing
// is left.
bool IsBlankCellLine(std::string& line) {
  size_t keep = 0;
  for (size_t i = 0; i < line.size();) {
    const auto b = uint8_t(line[i]);
    if (b >= 0x80 && i + 1 < line.size()) {
      i += 2;
      // A double-byte character counts as content whatever it is, a full-width space included.
      keep = i;
    } else {
      ++i;
      if (!std::strchr(" \t\r\n\v\f", char(b))) keep = i;
    }
  }
  line.resize(keep);
  return line.find_first_not_of(' ') == std::string::npos;
}

// Needs a table whose Grid is not null. Reads the next drawn table from the store text, leaves the
// cursor behind it, and returns a new table with one cell record per grid cell, which the caller
// owns.
SPageTable* ParseTableBlock(const COCREditor& e, const CTable& table, size_t* cursor, char letter, int style) {
  const GridTable* g = table.Grid();
  const BorderCharSet& set = GetBorderCharSet(letter);
  const uint8_t lead = BorderLeadByte(letter);
  size_t at = *cursor;
  while (at < e.text.size() && e.text[at] != lead) at = e.LineEnd(at);
  std::string tableText;
  std::vector<int> textLinesPerRow(size_t(g->rows) + 1, 0);
  // Stays at -1 until the top border has been met, so text lines before it are not counted.
  int gridRow = -1;
  while (at < e.text.size() && e.text[at] == lead) {
    StoreLine l = NextStoreLine(e, at);
    at = l.end;
    tableText += l.plain + "\r\n";
    // A line with a horizontal border starts the next grid row: the top border opens row 0, and
    // the closing one moves the count past the last row.
    if (HasChar(l.plain, set.chars[kHorizontal])) {
      ++gridRow;
    } else if (gridRow >= 0 && gridRow < g->rows) {
      ++textLinesPerRow[size_t(gridRow)];
    }
    // Stopping at the bottom left corner keeps a table that follows directly from being read into
    // this one.
    if (StartsWith(l.plain, set.chars[kBottomLeft])) break;
  }
  *cursor = at;
  const std::vector<std::string> cellLines = SplitLines(SplitTableText(tableText, letter));
  auto* out = new SPageTable{};
  out->width = table.right - table.left + 1, out->height = table.bottom - table.top + 1;
  out->left = table.left, out->top = table.top;
  int total = 0;
  for (int r = 0; r < g->rows; ++r) total += g->cellsPerRow[r];
  out->cellCount = total;
  out->cells = new SPageCell[size_t(total)]{};
  int k = 0;
  // Index in cellLines of the first segment of the current grid row.
  size_t base = 0;
  for (int r = 0; r < g->rows; ++r) {
    const int C = g->cellsPerRow[r], T = textLinesPerRow[size_t(r)];
    int extras = 0;
    for (int j = 0; j < C; ++j, ++k) {
      const GridCell& gc = g->rowCells[r][j];
      SPageCell& c = out->cells[k];
      // The column is the number of the cell's first column line, not its place j in the row.
      c.row = r, c.column = gc.firstColumnLine;
      // Cells on the outer edge get a border whatever the grid says; inside, the grid's own flags
      // decide.
      c.topBorder = r == 0 ? 1 : gc.borderTop, c.topStyle = 3;
      c.leftBorder = j == 0 ? 1 : gc.borderLeft, c.leftStyle = 3;
      c.bottomBorder = r == g->rows - 1 ? 1 : gc.borderBottom, c.bottomStyle = 3;
      c.rightBorder = j == C - 1 ? 1 : gc.borderRight, c.rightStyle = 3;
      c.right = gc.right, c.top = gc.top, c.height = gc.bottom - gc.top + 1, c.width = gc.right - gc.left + 1;
      std::string text;
      int lines = 0;
      bool any = false;
      for (int n = 0; n < T; ++n) {
        // Segments run across the row first and then down its text lines. With 3 cells and 2 text
        // lines from base 0, cell 1 owns entries 1 and 4.
        const size_t idx = base + size_t(j) + size_t(n) * size_t(C);
        std::string line = idx < cellLines.size() ? cellLines[idx] : std::string();
        if (!IsBlankCellLine(line)) any = true;
        text += line + "\r\n";
        ++lines;
      }
      bool continues = false;
      if (r + 1 < g->rows && gc.borderBottom == 0)
        for (int i = 0; i < g->cellsPerRow[r + 1]; ++i) {
          const GridCell& d = g->rowCells[r + 1][i];
          // The cell runs on when the row below has a cell without the text flag between the same
          // two column lines.
          continues |= d.textFlag == 0 && d.firstColumnLine == gc.firstColumnLine && d.endColumnLine == gc.endColumnLine;
        }
      if (continues) {
        // The separator line under the row holds one more segment for each cell that runs on,
        // stored after the row's T times C entries. With 3 cells and 2 text lines from base 0
        // these are 6, 7 and so on.
        const size_t idx = base + size_t(T) * size_t(C) + size_t(extras++);
        std::string line = idx < cellLines.size() ? cellLines[idx] : std::string();
        if (!IsBlankCellLine(line)) {
          text += line + "\r\n";
          ++lines;
          any = true;
        }
      }
      // A cell with nothing but blank lines gets no text object and keeps contentKind 0.
      if (any) {
        SPageText* t = NewText();
        // The text box lies 2 pixels inside the cell on each side: a cell from 10 to 50 gives left
        // 12 and width 37, ending at 48.
        t->left = gc.left + 2, t->top = gc.top + 2;
        t->width = gc.right - gc.left - 3, t->height = gc.bottom - gc.top - 3;
        t->style = style;
        t->text = CopyText(text);
        t->length = int32_t(text.size());
        t->lineCount = lines;
        c.contentKind = 1;
        c.content = t;
      }
    }
    // The extra segments must be counted even when they were blank, or each later row would read
    // its neighbours' text.
    base += size_t(T) * size_t(C) + size_t(extras);
  }
  return out;
}

// The red seal of a cut-out 24-bit frame, everything else made white (through a movable copy).
uint8_t* SealOnly(uint8_t* packed) {
  if (!packed) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, packed, sizeof h);
  // The height may be negative for a top-down picture, hence the absolute value.
  const size_t bytes = size_t(h.biSize) + size_t(h.biClrUsed) * 4 +
                       picturefiles::BmpStride(h.biWidth, 24) * size_t(std::abs(h.biHeight));
  HGLOBAL copy = platform::GlobalAlloc(platform::kGmemMoveable, bytes);
  // Without memory for the copy the frame is returned uncut. The same pointer comes back on every
  // path, so the caller keeps ownership.
  if (!copy) return packed;
  {
    LockedBlock to(copy);
    std::memcpy(to.get(), packed, bytes);
  }
  // The first lock has ended with its scope by now. If no seal is isolated, the packed picture
  // stays as it was.
  if (CPageImage::IsolateSeal(copy)) {
    LockedBlock from(copy);
    if (from && from.size() >= bytes) std::memcpy(packed, from.get(), bytes);
  }
  platform::GlobalFree(copy);
  return packed;
}

// Text cells take the style of the region read inside them: for every cell that starts in the
// grid (the table's children in step), the region whose characters lie in the child's rectangle
// gives its style code, character height and gaps to the text objects of the cell's records,
// the starting one and those of the rows it continues into.
void ApplyCellStyles(const COCREditor& e, const CTable& table, SPageTable* out, char letter) {
  const GridTable* g = table.Grid();
  if (!g || !out) return;
  // Running totals turn a row and place into an index of the flat cell array: rows of 3, 2 and 3
  // cells start at 0, 3 and 5, the order ParseTableBlock fills.
  std::vector<int> rowStart(size_t(g->rows) + 1, 0);
  for (int r = 0; r < g->rows; ++r) rowStart[size_t(r) + 1] = rowStart[size_t(r)] + g->cellsPerRow[r];
  int child = 0;
  for (int r = 0; r < g->rows; ++r) {
    for (int j = 0; j < g->cellsPerRow[r]; ++j) {
      const GridCell& gc = g->rowCells[r][j];
      if (gc.textFlag != 1) continue;
      // The child count has to advance for each starting cell, even when no region is found, or
      // the later cells would take the wrong child.
      const CRectRoot* cell = table.Child(child++);
      if (!cell) return;
      const int region = e.FindRegionInRect(cell->left, cell->top, cell->right, cell->bottom);
      if (region < 0) continue;
      int height = 32, category = 9;
      int32_t gaps = 0x80008;
      e.GetRegionStyle(region, &height, &category, &gaps);
      const int style = letter == 'E' ? 51 : kStyleOfCategory[std::clamp(category, 0, 9)];
      auto apply = [&](int index) {
        if (index < 0 || index >= out->cellCount) return;
        SPageCell& c = out->cells[index];
        // Blank cells have no text object to style.
        if (c.contentKind != 1 || !c.content) return;
        auto* t = static_cast<SPageText*>(c.content);
        t->style = style, t->charHeight = height, t->gaps = gaps;
      };
      apply(rowStart[size_t(r)] + j);
      for (int below = r + 1; below < g->rows; ++below) {
        int found = -1;
        for (int i = 0; i < g->cellsPerRow[below]; ++i) {
          const GridCell& d = g->rowCells[below][i];
          if (d.textFlag == 0 && d.firstColumnLine == gc.firstColumnLine && d.endColumnLine == gc.endColumnLine)
            found = i;
        }
        // A merged cell ends at the first row that lacks a continuation between the same column
        // lines.
        if (found < 0) break;
        apply(rowStart[size_t(below)] + found);
      }
    }
  }
}

}  // namespace

// Averages the picture's colour over the ink pixels of a rectangle with inclusive edges. Returns 0
// when there is no plane, no usable rectangle or no 24-bit picture, and 1 otherwise, with black
// when no ink was found.
int COCREngine::RegionTextColour(int32_t l, int32_t t, int32_t r, int32_t b, int32_t* colour) const {
  if (colour) *colour = 0;
  if (!page_ || !page_->plane || r < l || b < t) return 0;
  const int32_t w = r - l + 1, h = b - t + 1;
  // The ink rows are padded to whole bytes, not to the four bytes of a DIB row: 10 pixels take 2
  // bytes.
  const size_t rowBytes = size_t(w + 7) / 8;
  std::vector<uint8_t> bits(rowBytes * size_t(h), 0);
  if (!page_->CopyRectBits(PlaneRect{l, t, r, b}, bits.data(), 0)) return 0;
  // One byte per pixel: 0 for ink, 255 elsewhere.
  std::vector<uint8_t> ink(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ink[size_t(y) * size_t(w) + size_t(x)] =
          (bits[size_t(y) * rowBytes + size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
  std::unique_ptr<uint8_t[]> dib(page_->CropDib(l, t, r, b));
  if (!dib) return 0;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.get(), sizeof header);
  if (header.biBitCount != 24) return 0;  // 2 or 256 colours: no text colour
  const uint8_t* rows = dib.get() + header.biSize + size_t(header.biClrUsed) * 4;
  const size_t stride = picturefiles::BmpStride(w, 24);
  int64_t blue = 0, green = 0, red = 0, count = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = rows + size_t(h - 1 - y) * stride;  // the picture's rows run bottom-up
    for (int32_t x = 0; x < w; ++x) {
      if (ink[size_t(y) * size_t(w) + size_t(x)] != 0) continue;
      blue += row[3 * x], green += row[3 * x + 1], red += row[3 * x + 2];
      ++count;
    }
  }
  if (count > 0) {
    int32_t rgb[3] = {int32_t(red / count), int32_t(green / count), int32_t(blue / count)};
    if (std::abs(rgb[0] - rgb[1]) < 30 && std::abs(rgb[1] - rgb[2]) < 30 && std::abs(rgb[0] - rgb[2]) < 30)
      rgb[0] = rgb[1] = rgb[2] = 0;  // grey text counts as black
    // Weak channels are cut to zero after the grey test: an average of 180, 90, 40 becomes 180, 0,
    // 0.
    for (int32_t& v : rgb)
      if (v < 100) v = 0;
    // Packed with red in the lowest byte, as in a Windows COLORREF.
    if (colour) *colour = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
  }
  return 1;
}

// Takes the region's text from the cursor on and returns a block the caller owns, even when the
// text is empty. Position, size and direction are left to the caller.
SPageText* COCREngine::MakeTextBlock(int region, size_t* cursor, int32_t l, int32_t t, int32_t r, int32_t b) {
  SPageText* block = NewText();
  block->style = 21, block->charHeight = 32, block->colour = 0;
  int lines = 0;
  const std::string body = TakeRegionText(cursor, region, outLetter, &lines);
  // Lines end in CR LF whether or not the store kept the CR.
  std::string crlf;
  for (char ch : body) {
    if (ch == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
    crlf += ch;
  }
  block->text = CopyText(crlf);
  block->length = int32_t(crlf.size());
  block->lineCount = lines;
  int height = 32, category = 9;
  int32_t gaps = 0x80008;
  GetRegionStyle(region, &height, &category, &gaps);
  block->style = kStyleOfCategory[std::clamp(category, 0, 9)];
  if (page_ && page_->bitsPerPixel == 24) RegionTextColour(l, t, r, b, &block->colour);
  block->charHeight = height, block->gaps = gaps;
  // Has to follow the category lookup, which would otherwise overwrite it.
  if (outLetter == 'E') block->style = 51;
  return block;
}

SPage* COCREngine::BuildPage(int code) {
  if (!page_ || !root_) return nullptr;
  int graphics = 0, others = 0;
  for (int i = 0; i < root_->ChildCount(); ++i) {
    const CRectRoot* c = root_->Child(i);
    if (c->flags == kRegionGraphics) ++graphics;
    if (c->flags == kRegionTable && static_cast<const CTable*>(c)->Grid()) ++others;
    if (c->flags & kRegionTextKinds) ++others;
  }
  // Text and tables count just when loadedFlag is set; pictures always do.
  const int n = graphics + (loadedFlag ? others : 0);
  auto wholePage = [&]() {
    // Formats 4 and 5 carry a complete copy of the plane or the DIB, while formats 1 and 3 are
    // used for cut-out rectangles. The bits stay null when the page has neither source.
    auto* im = new SPageImage{0, 0, 1, page_->width, page_->height, nullptr};
    size_t bytes = 0;
    if (page_->bitsPerPixel == 1 && page_->plane) {
      im->format = 4;
      im->bits = CopyHandleBytes(page_->plane, &bytes);
    } else if (page_->dib) {
      im->format = 5;
      im->bits = CopyHandleBytes(page_->dib, &bytes);
    }
    return im;
  };
  auto* page = new SPage{2480, 3508, 300, 0, nullptr, nullptr};
  page->width = page_->width, page->height = page_->height;
  // With no blocks to place, the PDF codes still get a picture of the page, while other codes get
  // no page at all.
  if (n == 0) {
    if (!IsPdfCode(code)) {
      delete page;
      return nullptr;
    }
    page->blockCount = 1;
    page->blocks = new SPageBlock[1]{{2, wholePage()}};
    return page;
  }
  const bool extraPage = formatLetter == 'D' && IsPdfCode(code);
  // This is an upper bound. The zeroed array leaves unused slots with kind 0, which FreeBlocks
  // passes over.
  page->blockCount = n + (root_->colourFrame ? 1 : 0) + (extraPage ? 1 : 0);
  page->blocks = new SPageBlock[size_t(page->blockCount)]{};
  int slot = 0;
  if (root_->colourFrame) {
    const PlaneRect& f = *root_->colourFrame;
    auto* im = new SPageImage{f.left, f.top, 3, f.right - f.left + 1, f.bottom - f.top + 1, nullptr};
    if (page_->bitsPerPixel == 24) im->bits = SealOnly(page_->CropDib(f.left, f.top, f.right, f.bottom));
    page->blocks[slot++] = {2, im};
  }
  size_t cursor = 0;
  const int style = outLetter == 'E' ? 51 : 21;
  for (int i = 0; i < root_->ChildCount() && slot < page->blockCount; ++i) {
    CRectRoot* c = root_->Child(i);
    if (c->flags == kRegionTable) {
      auto* t = static_cast<CTable*>(c);
      if (!t->Grid() || !loadedFlag) continue;
      if (cursor < text.size()) {
        SPageTable* table = ParseTableBlock(*this, *t, &cursor, outLetter, style);
        ApplyCellStyles(*this, *t, table, outLetter);
        page->blocks[slot] = {3, table};
      }
      ++slot;
    } else if (c->flags & kRegionTextKinds) {
      if (!loadedFlag) continue;
      const int region = FindRegionOverlapping(c->left, c->top, c->right, c->bottom);
      if (region < 0) continue;  // the slot serves the next block
      SPageText* t = MakeTextBlock(region, &cursor, c->left, c->top, c->right, c->bottom);
      // An empty region uses up its slot but leaves it with kind 0.
      if (t->length == 0) {
        FreeText(t);
        ++slot;
        continue;
      }
      t->left = c->left, t->top = c->top, t->width = c->right - c->left + 1, t->height = c->bottom - c->top + 1;
      t->direction = c->flags == kRegionVertical ? 1 : 8;
      page->blocks[slot++] = {1, t};
    } else if (c->flags == kRegionGraphics) {
      auto* im = new SPageImage{c->left, c->top, 1, c->right - c->left + 1, c->bottom - c->top + 1, nullptr};
      if (page_->bitsPerPixel == 1) {
        // Zeroed first, so the picture is blank if nothing is copied. Rows are padded to whole
        // bytes: 20 pixels take 3.
        im->bits = new uint8_t[size_t((im->width + 7) / 8) * size_t(im->height)]();
        page_->CopyRectBits(PlaneRect{c->left, c->top, c->right, c->bottom}, im->bits, 0);
      } else {
        im->format = 3;
        im->bits = page_->CropDib(c->left, c->top, c->right, c->bottom);
      }
      page->blocks[slot++] = {2, im};
    }
  }
  // The whole-page picture comes after the other blocks.
  if (extraPage && slot < page->blockCount) page->blocks[slot++] = {2, wholePage()};
  return page;
}

// Accepts null and follows the next pointers, which are read before each page is deleted.
void FreePage(SPage* page) {
  while (page) {
    SPage* next = page->next;
    FreeBlocks(page);
    delete page;
    page = next;
  }
}

int ExportDocument(COCREngine& engine, const std::string& path, int code) {
  SPage* page = engine.BuildPage(code);
  if (!page) return 0;
  page->resolution = engine.Page() ? engine.Page()->resolution : 300;
  // A document that could not be written is a failed export.
  int written = 0;
  // With code -1 the page is built and freed but not written, and the result is 0.
  if (code != -1) {
    std::string native = platform::GbkPathToUtf8(path);
    // The ratio is held in percent, so 80 is passed as 0.8.
    written = ExportToFile(page, native.c_str(), code, engine.pdfImageType, float(engine.pdfRatio) / 100.0f);
  }
  FreePage(page);
  return written;
}

}  // namespace area
