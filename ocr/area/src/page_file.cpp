// page_file.cpp - the page file (.PST): parsed with every count checked against its size,
// written from parsed contents, and the readers over an opened file.
#include "area/page_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "area/ocr_engine.h"
#include "platform/paths.h"

namespace area {

namespace {

// Turns the bytes of a page file into a PageFileContents and back, and answers queries on an
// opened one. A strict parser fills the contents: tag, bounds, regions with optional table grids,
// then an optional text with its character records. PageFileReader keeps one parsed copy, so its
// region and character queries need a successful open first and return 3 without it. The free
// functions at the end share a single process-wide reader, while the writing path builds fresh
// contents and serializes them without touching that reader.
constexpr int32_t kMaxRegions = 1 << 20;
// Caps each row, column and per-row cell count, so the sum of cells stays far from overflow before
// it is compared with the bytes left.
constexpr int32_t kMaxGridSide = 1 << 16;

struct Cursor {
  std::string_view bytes;
  // Never passes bytes.size(): both readers check before they advance, so the unsigned
  // subtractions here cannot wrap.
  size_t at = 0;
  bool Int(int32_t* v) {
    if (bytes.size() - at < 4) return false;
    std::memcpy(v, bytes.data() + at, 4);
    at += 4;
    return true;
  }
  bool Take(void* out, size_t n) {
    if (bytes.size() - at < n) return false;
    if (n) std::memcpy(out, bytes.data() + at, n);
    at += n;
    return true;
  }
  size_t Left() const { return bytes.size() - at; }
};

}  // namespace

// Returns false at the first inconsistency and may leave *out partly filled, so a caller must
// discard it on failure, as OpenBytes does.
bool ReadPageFile(std::string_view bytes, PageFileContents* out) {
  if (!out) return false;
  *out = PageFileContents{};
  Cursor c{bytes};
  if (bytes.size() < 3) return false;
  out->tag.assign(bytes.data(), 3);
  c.at = 3;
  int32_t count;
  if (!c.Int(&out->left) || !c.Int(&out->right) || !c.Int(&out->top) || !c.Int(&out->bottom) || !c.Int(&count))
    return false;
  // Every region takes at least five 4-byte integers, so a count of 3 needs 60 bytes left. A false
  // count is refused before the loop starts.
  if (count < 0 || count > kMaxRegions || size_t(count) * 20 > c.Left()) return false;
  for (int32_t i = 0; i < count; ++i) {
    PageFileRegion r;
    if (!c.Int(&r.left) || !c.Int(&r.right) || !c.Int(&r.top) || !c.Int(&r.bottom) || !c.Int(&r.flags)) return false;
    if (r.flags == kRegionTable) {
      if (!c.Int(&r.rows)) return false;
      // A row count of 0 ends the table entry: no column count follows it, and hasGrid stays
      // false.
      if (r.rows != 0) {
        if (r.rows < 0 || r.rows > kMaxGridSide || !c.Int(&r.columns) || r.columns < 0 || r.columns > kMaxGridSide)
          return false;
        // Checked before the resize, so the allocation is bounded by bytes really present.
        if (size_t(r.rows) * 4 > c.Left()) return false;
        r.cellsPerRow.resize(size_t(r.rows));
        size_t cells = 0;
        for (int32_t& n : r.cellsPerRow) {
          if (!c.Int(&n) || n < 0 || n > kMaxGridSide) return false;
          cells += size_t(n);
        }
        // Dividing the bytes left, instead of multiplying the cell count, keeps the test free of
        // overflow.
        if (cells > c.Left() / sizeof(GridCell)) return false;
        r.cells.resize(cells);
        if (!c.Take(r.cells.data(), cells * sizeof(GridCell))) return false;
        r.hasGrid = true;
      }
    }
    out->regions.push_back(std::move(r));
  }
  // Ending right after the regions is valid; hasText then stays false and ReadChar answers 10.
  if (c.Left() == 0) return true;
  int32_t length;
  if (!c.Int(&length) || length < 0 || size_t(length) > c.Left()) return false;
  out->text.assign(bytes.data() + c.at, size_t(length));
  c.at += size_t(length);
  // The remainder must be whole records, since their number is not stored but derived from the
  // size.
  if (c.Left() % sizeof(OCRCharInfo) != 0) return false;
  out->records.resize(c.Left() / sizeof(OCRCharInfo));
  c.Take(out->records.data(), out->records.size() * sizeof(OCRCharInfo));
  out->hasText = true;
  return true;
}

namespace {

void PutInt(std::string& out, int32_t v) {
  // Lowest byte first: 258 is written as 2, 1, 0, 0.
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}

}  // namespace

std::string PageFileBytes(const PageFileContents& c) {
  std::string out = c.tag;
  // The tag has no length field, so it is padded or cut to exactly the three bytes the parser
  // takes.
  out.resize(3, ' ');
  for (int32_t v : {c.left, c.right, c.top, c.bottom, int32_t(c.regions.size())}) PutInt(out, v);
  for (const PageFileRegion& r : c.regions) {
    for (int32_t v : {r.left, r.right, r.top, r.bottom, r.flags}) PutInt(out, v);
    if (r.flags != kRegionTable) continue;
    // A grid of no rows reads back as a table without a grid, and is written as one.
    if (!r.hasGrid || r.rows == 0) {
      PutInt(out, 0);
      continue;
    }
    PutInt(out, r.rows);
    PutInt(out, r.columns);
    // The row count must equal the size of cellsPerRow, and its sum the number of cells; nothing
    // here checks this, and a mismatch would shift all that follows when read back.
    for (int32_t n : r.cellsPerRow) PutInt(out, n);
    out.append(reinterpret_cast<const char*>(r.cells.data()), r.cells.size() * sizeof(GridCell));
  }
  if (c.hasText) {
    PutInt(out, int32_t(c.text.size()));
    out += c.text;
    out.append(reinterpret_cast<const char*>(c.records.data()), c.records.size() * sizeof(OCRCharInfo));
  }
  return out;
}

// Flags without a case of their own become type 0.
std::vector<OCRRegion> PageFileRegions(const PageFileContents& contents) {
  std::vector<OCRRegion> out;
  for (const PageFileRegion& r : contents.regions) {
    int32_t type;
    switch (r.flags) {
      case kRegionHorizontal: type = 0; break;
      case kRegionVertical: type = 1; break;
      case kRegionTable: type = 3; break;
      case kRegionGraphics: type = 4; break;
      case kRegionLatin: type = 2; break;
      case 32: type = 5; break;
      default: type = 0; break;
    }
    out.push_back({r.left, r.top, r.right, r.bottom, type});
  }
  return out;
}

// --- readers

namespace {

bool ReadWholeFile(const std::string& name, std::string* out) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

bool TypeOfFlags(int32_t flags, int32_t* type) {
  switch (flags) {
    case kRegionHorizontal: *type = 0; return true;
    case kRegionVertical: *type = 1; return true;
    case kRegionTable: *type = 3; return true;
    case kRegionGraphics: *type = 4; return true;
    case kRegionLatin: *type = 2; return true;
    default: return false;
  }
}

char CategoryDigit(uint8_t letter) {
  switch (letter) {
    case 'F': return '1';
    case 'K': return '2';
    case 'H': return '3';
    case 'Y': return '4';
    case 'L': return '5';
    default: return '0';
  }
}

// Built on first use and shared by the free functions below, so opening another page file replaces
// the one held.
PageFileReader& ProcessReader() {
  static PageFileReader reader;
  return reader;
}

}  // namespace

int PageFileReader::Open(const std::string& fileName) {
  // Closing first means a file that cannot be read leaves the reader closed, not holding the
  // previous page.
  Close();
  std::string bytes;
  if (!ReadWholeFile(fileName, &bytes)) return 3;
  return OpenBytes(bytes);
}

int PageFileReader::OpenBytes(std::string_view bytes) {
  Close();
  if (!ReadPageFile(bytes, &contents_)) {
    contents_ = PageFileContents{};
    return 3;
  }
  open_ = true;
  return 0;
}

void PageFileReader::Close() {
  contents_ = PageFileContents{};
  open_ = false;
}

// The count reported is the number copied, not the number present: five regions with a maximum of
// 2 give 2.
int PageFileReader::ReadRegions(int maximum, int* count, OCRRegion* regions) const {
  if (count) *count = 0;
  if (!open_) return 3;
  int n = 0;
  for (const PageFileRegion& r : contents_.regions) {
    if (n >= maximum || !regions) break;
    OCRRegion& out = regions[n++];
    out.left = r.left, out.top = r.top, out.right = r.right, out.bottom = r.bottom;
    TypeOfFlags(r.flags, &out.type);
  }
  if (count) *count = n;
  return 0;
}

// Finds the character by walking the text from its start, because units differ in length.
int PageFileReader::ReadChar(int number, PageCharInfo* out) const {
  if (!open_) return 3;
  if (!contents_.hasText) return 10;
  const std::string& t = contents_.text;
  size_t i = 0;
  for (int k = 0; i < t.size(); ++k) {
    const auto b = uint8_t(t[i]);
    // A byte 0x80 opens a six-byte unit; a higher byte pairs with its successor unless that is
    // 0x80, which must start its own unit. Bytes 41, B0 A1, 80 .. make units 0, 1 and 2.
    const size_t step = b == 0x80 ? 6 : (b > 0x80 && i + 1 < t.size() && uint8_t(t[i + 1]) != 0x80) ? 2 : 1;
    // A unit cut off by the end stops the walk, which also keeps the reads at i + 3 and i + 4
    // inside the text.
    if (i + step > t.size()) break;
    if (k == number) {
      // Other units count in the numbering but have no record.
      if (b != 0x80) return 8;
      // Low byte first: 5 and 1 give record 5 + 256 = 261.
      const size_t index = size_t(uint8_t(t[i + 3])) | size_t(uint8_t(t[i + 4])) << 8;
      if (index >= contents_.records.size()) return 8;
      const OCRCharInfo& r = contents_.records[index];
      // A null out still tells whether the character has a record.
      if (!out) return 0;
      *out = PageCharInfo{};
      // The high bit swaps the axes. With cross 100, crossExtent 20, along 50 and alongExtent 30,
      // the box is left 81, top 50, right 101, bottom 80; without the bit it is 50, 100, 80, 120.
      if (r.kind & 0x80) {
        out->left = r.cross - r.crossExtent + 1, out->top = r.along;
        out->right = r.cross + 1, out->bottom = r.along + r.alongExtent;
      } else {
        out->left = r.along, out->top = r.cross;
        out->right = r.along + r.alongExtent, out->bottom = r.cross + r.crossExtent;
      }
      out->confidence = r.confidence;
      std::memcpy(out->candidates, r.candidates, sizeof out->candidates);
      out->category = CategoryDigit(r.kind & 0x7F);
      return 0;
    }
    i += step;
  }
  return 9;
}

std::string PageFileNameOf(const std::string& imagePath, const std::string& dataFolder) {
  if (!imagePath.empty()) return platform::GbkPathToUtf8(PageFileBase(imagePath) + ".PST");
  if (const char* home = std::getenv("HOME"); home && *home) {
    // Without an image path, an existing file here wins over the one in dataFolder.
    const std::string docs = std::string(home) + "/Documents/kxocrtmp.PST";
    if (platform::FileExists(docs)) return docs;
  }
  return platform::GbkPathToUtf8(dataFolder + "/kxocrtmp.PST");
}

int OpenPageFile(const std::string& imagePath, const std::string& dataFolder) {
  return ProcessReader().Open(PageFileNameOf(imagePath, dataFolder));
}

int ReadPageRegions(int maximum, int* count, OCRRegion* regions) {
  return ProcessReader().ReadRegions(maximum, count, regions);
}

int ReadPageChar(int number, PageCharInfo* out) { return ProcessReader().ReadChar(number, out); }

void ClosePageFile() { ProcessReader().Close(); }

int WriteRegionPageFile(const std::string& imagePath, int32_t width, int32_t height, int count,
                        const OCRRegion* regions) {
  // Indexed by region type, so the order must stay the inverse of the switch in PageFileRegions.
  static const int32_t kFlagsOfType[] = {kRegionHorizontal, kRegionVertical, kRegionLatin,
                                         kRegionTable,      kRegionGraphics, 32};
  PageFileContents c;
  // The last three bytes of the path, so "page.bmp" gives "bmp".
  c.tag = imagePath.size() >= 3 ? imagePath.substr(imagePath.size() - 3) : imagePath;
  // Bounds are inclusive: a width of 800 gives right 799.
  c.left = 0, c.right = width - 1, c.top = 0, c.bottom = height - 1;
  for (int i = 0; i < count && regions; ++i) {
    const OCRRegion& r = regions[i];
    PageFileRegion out;
    out.left = r.left, out.right = r.right, out.top = r.top, out.bottom = r.bottom;
    out.flags = r.type >= 0 && r.type <= 5 ? kFlagsOfType[r.type] : kRegionHorizontal;
    c.regions.push_back(std::move(out));
  }
  const std::string bytes = PageFileBytes(c);
  std::FILE* f = std::fopen(PageFileNameOf(imagePath, "").c_str(), "wb");
  if (!f) return 3;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs whether or not the write succeeded, and its result counts because buffered bytes
  // may fail only then.
  return std::fclose(f) == 0 && written ? 0 : 3;
}

// Reads just the tag; a file that is absent or shorter than three bytes gives 0.
int IsBkiPageFile(const std::string& imagePath) {
  std::FILE* f = std::fopen(PageFileNameOf(imagePath, "").c_str(), "rb");
  if (!f) return 0;
  char tag[3] = {};
  const size_t n = std::fread(tag, 1, 3, f);
  std::fclose(f);
  return n == 3 && std::memcmp(tag, "BKI", 3) == 0 ? 1 : 0;
}

}  // namespace area
