// Page files (.PST) read back: region counts, table grids, the text and its character records;
// every file accepted is written back byte for byte, and its regions and characters can be read.
#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "area/page_file.h"

namespace {

void Int(FuzzBytes& b, int32_t v) {
  const uint8_t p[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  b.insert(b.end(), p, p + 4);
}

// A page of a text region, a table with a 1 x 2 grid and a colour frame, with two characters.
FuzzBytes Seed(bool withText, bool withGrid) {
  FuzzBytes b = {'b', 'm', 'p'};
  for (int32_t v : {0, 1000, 0, 800}) Int(b, v);
  Int(b, 3);
  for (int32_t v : {10, 400, 10, 60, 1}) Int(b, v);
  for (int32_t v : {10, 900, 100, 300, 8}) Int(b, v);
  if (withGrid) {
    Int(b, 1), Int(b, 2), Int(b, 2);
    for (int c = 0; c < 2; ++c) {
      GridCell cell{};
      cell.firstColumnLine = c, cell.endColumnLine = c + 1, cell.endRowLine = 1, cell.textFlag = 1;
      cell.left = 3 + 400 * c, cell.right = 396 + 400 * c, cell.top = 3, cell.bottom = 196;
      const auto* p = reinterpret_cast<const uint8_t*>(&cell);
      b.insert(b.end(), p, p + sizeof cell);
    }
  } else {
    Int(b, 0);
  }
  for (int32_t v : {500, 700, 500, 700, 32}) Int(b, v);
  if (withText) {
    const uint8_t text[] = {0x80, 0, 'A', 0, 0, 0x80, 0x80, 0xB0, 0xA1, 1, 0, 0x80, '\r', '\n'};
    Int(b, int32_t(sizeof text));
    b.insert(b.end(), text, text + sizeof text);
    for (int r = 0; r < 3; ++r) {
      OCRCharInfo rec{};
      rec.confidence = 'A';
      rec.alongExtent = 20;
      const auto* p = reinterpret_cast<const uint8_t*>(&rec);
      b.insert(b.end(), p, p + sizeof rec);
    }
  }
  return b;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() { return {Seed(true, true), Seed(false, true), Seed(true, false)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  area::PageFileContents contents;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!area::ReadPageFile(bytes, &contents)) return 0;
  FUZZ_CHECK(contents.text.size() <= size);
  FUZZ_CHECK(contents.records.size() * sizeof(OCRCharInfo) <= size);
  size_t cells = 0;
  for (const area::PageFileRegion& r : contents.regions) {
    size_t expected = 0;
    for (int32_t n : r.cellsPerRow) expected += size_t(n);
    FUZZ_CHECK(expected == r.cells.size());
    cells += r.cells.size();
  }
  FUZZ_CHECK(cells * sizeof(GridCell) <= size);
  FUZZ_CHECK(area::PageFileRegions(contents).size() == contents.regions.size());
  FUZZ_CHECK(area::PageFileBytes(contents) == bytes);

  area::PageFileReader reader;
  FUZZ_CHECK(reader.OpenBytes(bytes) == 0);
  OCRRegion regions[4];
  int count = -1;
  FUZZ_CHECK(reader.ReadRegions(4, &count, regions) == 0);
  FUZZ_CHECK(count >= 0 && count <= 4 && size_t(count) <= contents.regions.size());
  // Every character of the text (and one past its end) is read through its record.
  const int characters = int(std::min<size_t>(contents.text.size(), 4096));
  for (int n = 0; n <= characters; ++n) {
    area::PageCharInfo info;
    const int result = reader.ReadChar(n, &info);
    FUZZ_CHECK(result == 0 || result == 8 || result == 9 || result == 10);
    if (result == 9 || result == 10) break;
  }
  return 0;
}
