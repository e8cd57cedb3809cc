// text_output.cpp - COCREngine: counting the result, the text files and the page file (.PST).
#include <cstdio>
#include <cstring>
#include <memory>

#include "area/image_file.h"
#include "area/image_utils.h"
#include "area/ocr_engine.h"
#include "area/page_file.h"
#include "platform/paths.h"

namespace area {

// Reports the recognised text and writes it out: as counts, as a text file, as a document in
// another format, or as a page file that also holds regions and tables. ExportResult chooses the
// writer by format code, and WritePageFile may save the turned page through SavePageAsBki before
// it builds its contents. All of them read the same text store, in which marks of a fixed length
// point to character records and stand among plain bytes.
int ExportDocument(COCREngine& engine, const std::string& path, int formatCode);  // doc_export.cpp

int COCREngine::CountResult(int* chars, int* doubtful) const {
  if (chars) *chars = 0;
  if (doubtful) *doubtful = 0;
  // Both counts are already zero here, so a caller that ignores the return code still reads 0.
  if (!loadedFlag || text.empty()) return kx70::kNothingRecognised;
  int n = 0, d = 0;
  // Each branch must step over its whole unit, or the next byte is misread. A mark, a space, "5"
  // and CR LF give n = 2.
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = text[i];
    if (b == kMarkByte && i + kMarkBytes <= text.size()) {
      ++n;
      const OCRCharInfo* r = RecordOfMark(i);
      // A mark without a record counts as a character but not as a doubtful one.
      if (r && r->confidence != 'A') ++d;
      i += kMarkBytes;
    } else if (b == '\r') {
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else if (b == ' ') {
      ++i;
    } else if (b < 0x80) {
      ++n;
      ++i;
    } else {
      // Two-byte units with these four lead bytes are stepped over without being counted.
      if (b != 0xA9 && b != 0xA2 && b != 0x84 && b != 0xA6) ++n;
      i += 2;
    }
  }
  if (chars) *chars = n;
  if (doubtful) *doubtful = d;
  return kx70::kOk;
}

bool COCREngine::WriteTextFile(const std::string& path) const {
  const std::string body = PlainText();
  std::string bytes;
  if (formatLetter == 'T' || formatLetter == 'U') {
    std::unique_ptr<char16_t[]> wide(MultiByteToWideAlloc(body.c_str(), CodePageOfLetter(outLetter), 0));
    if (formatLetter == 'T') {
      bytes = "\xFF\xFE";
      // UTF-16 goes out low byte first, to match the FF FE mark: U+4E2D becomes 2D 4E.
      if (wide)
        for (const char16_t* p = wide.get(); *p; ++p) bytes += char(*p & 0xFF), bytes += char(*p >> 8);
    } else {
      bytes = "\xEF\xBB\xBF";
      if (wide) {
        std::unique_ptr<char[]> utf8(WideToUtf8Alloc(wide.get()));
        if (utf8) bytes += utf8.get();
      }
    }
  } else {
    bytes = body;
  }
  std::FILE* f = std::fopen(platform::GbkPathToUtf8(path).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; it can also report a
  // failed flush.
  return std::fclose(f) == 0 && ok;
}

int COCREngine::ExportResult(const std::string& path) {
  const int code = ExportFormatCode(path, outLetter);
  if (code == 99) return WriteTextFile(path) ? 1 : 0;
  return ExportDocument(*this, path, code);
}

int COCREngine::SavePageAsBki(const std::string& path) {
  if (!page_) return 0;
  std::unique_ptr<CImageFile> file = ImageFileForPath(path.c_str());
  if (!file || !file->Save(page_.get(), 0)) return 0;
  // Cleared only after a successful save, so a failed one leaves the page marked as turned.
  pageRotated = 0;
  return 1;
}

int COCREngine::WritePageFile() {
  const std::string base = PageFileBase(pagePath);
  const std::string pst = platform::GbkPathToUtf8(base + ".PST");
  // The colour frame counts as a region, so a page with only a frame still gets a page file. A
  // null root_ gives 0 and leaves at the test below, which makes the later root_ accesses valid.
  int regions = root_ ? root_->ChildCount() + (root_->colourFrame ? 1 : 0) : 0;
  if (!page_ || regions == 0) {
    // A page without regions must not keep the page file of an earlier run; removing it counts as
    // success.
    platform::RemoveFile(pst);
    return 1;
  }
  std::string tag = pagePath.size() >= 3 ? pagePath.substr(pagePath.size() - 3) : pagePath;
  if (pageRotated) {
    // The turned page is kept beside the image, never over the image itself.
    if (ImageTypeOfPath(pagePath) != 6) SavePageAsBki(base + ".BKI");
    tag = "BKI";
  }
  PageFileContents c;
  c.tag = tag;
  c.left = root_->left, c.right = root_->right, c.top = root_->top, c.bottom = root_->bottom;
  for (int i = 0; i < root_->ChildCount(); ++i) {
    const CRectRoot* child = root_->Child(i);
    PageFileRegion r;
    r.left = child->left, r.right = child->right, r.top = child->top, r.bottom = child->bottom;
    r.flags = child->flags;
    if (const GridTable* g = child->flags == kRegionTable ? static_cast<const CTable*>(child)->Grid() : nullptr) {
      r.hasGrid = true;
      r.rows = g->rows, r.columns = g->columns;
      r.cellsPerRow.assign(g->cellsPerRow, g->cellsPerRow + g->rows);
      // Rows may differ in length, so the cells are laid end to end and cellsPerRow tells where
      // each row starts: with 3 and 2 cells, row 1 starts at index 3.
      for (int row = 0; row < g->rows; ++row)
        r.cells.insert(r.cells.end(), g->rowCells[row], g->rowCells[row] + g->cellsPerRow[row]);
    }
    c.regions.push_back(std::move(r));
  }
  if (root_->colourFrame) {
    const PlaneRect& f = *root_->colourFrame;
    PageFileRegion frame;
    frame.left = f.left, frame.right = f.right, frame.top = f.top, frame.bottom = f.bottom, frame.flags = 32;
    c.regions.push_back(std::move(frame));
  }
  if (loadedFlag) {
    // Text and records go together, because the marks in the text hold indexes into the records.
    c.hasText = true;
    c.text.assign(text.begin(), text.end());
    c.records = records;
  }
  const std::string bytes = PageFileBytes(c);
  std::FILE* f = std::fopen(pst.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written ? 1 : 0;
}

}  // namespace area
