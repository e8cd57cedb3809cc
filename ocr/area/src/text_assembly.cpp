// text_assembly.cpp - COCREngine::AssembleText: the store text rewritten in layout order, with
// every ruled table drawn from its cells' texts.
#include "area/ocr_engine.h"
#include "area/table_text.h"

namespace area {

namespace {

// Plain text of `lines` lines from `at` (marks become their bytes, CR LF kept); `at` moves on.
std::string TakeLines(const COCREditor& from, size_t& at, int lines) {
  std::string out;
  for (int k = 0; k < lines && at < from.text.size(); ++k) {
    const size_t end = from.LineEnd(at);
    for (size_t i = at; i < end;) {
      if (from.text[i] == kMarkByte && i + kMarkBytes <= end) {
        if (from.text[i + 1]) out += char(from.text[i + 1]);
        out += char(from.text[i + 2]);
        i += kMarkBytes;
      } else {
        out += char(from.text[i++]);
      }
    }
    at = end;
  }
  return out;
}

// Top and thickness of each of `lines` lines from `at`, from the line's first mark.
void LinePositions(const COCREditor& from, size_t at, int lines, std::vector<LinePosition>& out) {
  for (int k = 0; k < lines; ++k) {
    LinePosition p;
    const size_t end = from.LineEnd(at);
    for (size_t i = at; i < end; ++i)
      if (from.text[i] == kMarkByte) {
        if (const OCRCharInfo* r = from.RecordOfMark(i)) p = {r->lineTop, r->lineThickness};
        break;
      }
    out.push_back(p);
    at = end;
  }
}

}  // namespace

void COCREngine::AssembleText(bool latinOnly) {
  if (!root_) return;
  // On a Latin-only page the Latin regions were read with the others, so one counter numbers
  // text and Latin regions alike; on other pages the Latin records follow all the others.
  auto isText = [&](int32_t flags) {
    return flags == kRegionHorizontal || flags == kRegionVertical || (latinOnly && flags == kRegionLatin);
  };
  COCREditor old;
  old.text = std::move(text);
  old.records = records;
  text.clear();
  size_t at = 0;
  int i = 0;
  size_t base = 0;
  for (int n = 0; n < root_->ChildCount(); ++n) {
    CRectRoot* child = root_->Child(n);
    if (child->flags == kRegionTable) {
      auto* table = static_cast<CTable*>(child);
      const GridTable* grid = table->Grid();
      if (!grid) continue;
      const int cellCount = CountTextCells(grid);
      std::vector<TableTextCell> cells;
      std::vector<LinePosition> positions;
      std::vector<int32_t> rowY = ComputeRowLines(*grid);
      for (int32_t& y : rowY) y += table->top;
      for (int q = 0; q < cellCount; ++q) {
        TableTextCell cell = DescribeTableCell(q, *grid);
        auto* column = q < table->ChildCount() ? static_cast<CColumn*>(table->Child(q)) : nullptr;
        const int lines = column ? column->lineCount : 0;
        LinePositions(old, at, lines, positions);
        cell.text = TakeLines(old, at, lines);
        cell.lineCount = lines;
        if (lines > 0) ++i;
        cells.push_back(std::move(cell));
      }
      std::vector<uint8_t> drawn;
      if (RenderTableText(cells, grid->columns, grid->rows, positions, rowY, drawn, outLetter) < 0) continue;
      size_t marks = 0;
      for (size_t k = 0; k < drawn.size();) {
        if (drawn[k] == kMarkByte && k + kMarkBytes <= drawn.size()) {
          const size_t index = (size_t(drawn[k + 3]) | size_t(drawn[k + 4]) << 8) + base;
          text.insert(text.end(), {kMarkByte, uint8_t(drawn[k + 1] >= 0x80 ? drawn[k + 1] : 0), drawn[k + 2],
                                   uint8_t(index & 0xFF), uint8_t(index >> 8), drawn[k + 5]});
          ++marks;
          k += kMarkBytes;
        } else {
          text.push_back(drawn[k++]);
        }
      }
      base += marks;
    } else if (isText(child->flags)) {
      const int lines = static_cast<CColumn*>(child)->lineCount;
      if (lines <= 0) continue;
      size_t end = at;
      for (int k = 0; k < lines && end < old.text.size(); ++k) end = old.LineEnd(end);
      for (size_t k = at; k < end; ++k)
        if (old.text[k] == kMarkByte && k + kMarkBytes <= end) {
          const OCRCharInfo* r = old.RecordOfMark(k);
          const size_t index = size_t(old.text[k + 3]) | size_t(old.text[k + 4]) << 8;
          if (r && r->region == i) base = index + 1;
          k += kMarkBytes - 1;
        }
      text.insert(text.end(), old.text.begin() + long(at), old.text.begin() + long(end));
      at = end;
      ++i;
    } else if (child->flags == kRegionLatin) {
      const int lines = static_cast<CColumn*>(child)->lineCount;
      size_t end = at;
      for (int k = 0; k < lines && end < old.text.size(); ++k) end = old.LineEnd(end);
      text.insert(text.end(), old.text.begin() + long(at), old.text.begin() + long(end));
      at = end;
    }
  }
  // Text no region claimed (a recogniser that answered more lines than it was asked for) stays.
  text.insert(text.end(), old.text.begin() + long(at), old.text.end());
  if (text.empty()) text = {'\r', '\n'};
  lineCount = CountAllLines();
}

}  // namespace area
