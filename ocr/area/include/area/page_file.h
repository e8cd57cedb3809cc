// page_file.h - reading the page file (.PST) the engine writes beside a recognised page.
//
// Index
//   PageFileRegion     one region: rectangle, type flags, the grid of a table
//   PageFileContents   tag, page rectangle, regions, colour frame, text and records
//   ReadPageFile       parses the bytes of a page file, checking every count against the size
//   PageFileRegions    the regions as OCRRegion records (flags 1, 2, 8, 4, 16 -> types 0, 1, 3, 4, 2)
//
// Notes
//  1. Layout (little-endian, no padding): 3 tag bytes; page left, right, top, bottom; region
//     count; per region left, right, top, bottom, flags, and for a table either 0 or its rows,
//     columns, cells per row and the 72-byte cell records; a colour frame is a region of flags
//     32 without a grid part; then, when the store held a result, the text length, the text and
//     the 43-byte character records to the end.
//  2. ReadPageFile refuses (false) a file whose counts are negative, whose grids or text reach past
//     its end, or whose record area is not a whole number of records; it never reads past the
//     bytes it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "area/ocr_records.h"
#include "gridex/gridex.h"

namespace area {

struct PageFileRegion {
  int32_t left = 0, right = 0, top = 0, bottom = 0, flags = 0;
  bool hasGrid = false;
  int32_t rows = 0, columns = 0;
  std::vector<int32_t> cellsPerRow;
  std::vector<GridCell> cells;  // row by row
};

struct PageFileContents {
  std::string tag;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  std::vector<PageFileRegion> regions;  // the colour frame, when there is one, last with flags 32
  bool hasText = false;
  std::string text;
  std::vector<OCRCharInfo> records;
};

bool ReadPageFile(std::string_view bytes, PageFileContents* out);
std::vector<OCRRegion> PageFileRegions(const PageFileContents& contents);

}  // namespace area
