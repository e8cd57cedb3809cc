// page_file.h - reading the page file (.PST) the engine writes beside a recognised page.
//
// Index
//   PageFileRegion     one region: rectangle, type flags, the grid of a table
//   PageFileContents   tag, page rectangle, regions, colour frame, text and records
//   ReadPageFile       parses the bytes of a page file, checking every count against the size
//   PageFileBytes      the bytes of a page file (the engine's writer and WriteRegionPageFile)
//   PageFileRegions    the regions as OCRRegion records (flags 1, 2, 8, 4, 16 -> types 0, 1, 3, 4, 2)
//   PageCharInfo       one character read back: box (right and bottom exclusive), confidence,
//                      candidates, category digit
//   PageFileReader     an opened page file: its regions and characters
//   OpenPageFile, ReadPageRegions, ReadPageChar, ClosePageFile
//                      the process-wide reader over the page file of an image
//   WriteRegionPageFile   a page file without text from caller regions
//   IsBkiPageFile      whether an image's page file names its turned page (.BKI) as its source
//
// Notes
//  1. Layout (little-endian, no padding): 3 tag bytes; page left, right, top, bottom; region
//     count; the regions; then, when the store held a result, the text length, the text and the
//     43-byte character records to the end.
//  2. A region is left, right, top, bottom, flags, and for a table either 0 or its rows, columns,
//     cells per row and the 72-byte cell records; a colour frame is a region of flags 32 without
//     a grid part.
//  3. ReadPageFile refuses (false) a file whose counts are negative, whose grids or text reach past
//     its end, or whose record area is not a whole number of records; it never reads past the
//     bytes it is given. PageFileBytes(ReadPageFile(b)) is b again for every file it accepts.
//  4. The page file of an image is its path without the extension and ".PST"; a page handed over
//     in memory has kxocrtmp.PST in the documents folder, or in the data folder without one,
//     under the same name the engine writes it.
//  5. ReadPageChar counts a mark, a double-byte pair (a lead byte above 0x80 before a byte other
//     than 0x80) and any other single byte as one character each, from 0.
//  6. ReadPageChar answers 0 and fills in the character, 8 when that character is no mark (or its
//     mark names no record), 9 when the text ends first, 10 when the file has no text section,
//     3 when no page file is open.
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
std::string PageFileBytes(const PageFileContents& contents);
std::vector<OCRRegion> PageFileRegions(const PageFileContents& contents);

struct PageCharInfo {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  char confidence = 0;
  uint16_t candidates[10] = {};
  char category = '0';  // '1' F, '2' K, '3' H, '4' Y, '5' L, '0' any other letter
};

class PageFileReader {
 public:
  // 0, or 3 when the file cannot be read or is no page file.
  int Open(const std::string& fileName);
  int OpenBytes(std::string_view bytes);
  void Close();
  bool IsOpen() const { return open_; }
  // Up to `maximum` regions (flags 1, 2, 8, 4, 16 -> types 0, 1, 3, 4, 2; other flags, the
  // colour frame among them, leave the type as the caller had it). 0, or 3 when nothing is open.
  int ReadRegions(int maximum, int* count, OCRRegion* regions) const;
  int ReadChar(int number, PageCharInfo* out) const;
  const PageFileContents& Contents() const { return contents_; }

 private:
  PageFileContents contents_;
  bool open_ = false;
};

// The page file of `imagePath` (GBK); an empty path names the page handed
// over in memory, looked for in the documents folder and then in `dataFolder`.
std::string PageFileNameOf(const std::string& imagePath, const std::string& dataFolder);
int OpenPageFile(const std::string& imagePath, const std::string& dataFolder);
int ReadPageRegions(int maximum, int* count, OCRRegion* regions);
int ReadPageChar(int number, PageCharInfo* out);
void ClosePageFile();
// Page rectangle 0, width - 1, 0, height - 1; types 0..5 become flags 1, 2, 16, 8, 4, 32 and
// other types 1; tables have no grid. 0, or 3 when the file cannot be written.
int WriteRegionPageFile(const std::string& imagePath, int32_t width, int32_t height, int count,
                        const OCRRegion* regions);
int IsBkiPageFile(const std::string& imagePath);

}  // namespace area
