// DocEmit.h - DocEmit.dll: a recognised page described as blocks, written as PDF, HTML, RTF or a
// spreadsheet.
//
// Index
//   SPage, SPageBlock, SPageText, SPageImage, SPageTable, SPageCell   the page as blocks
//   ExportToFile                                                      writes one page
//
// Notes
//  1. Format codes: PDF 0, 20, 30; HTML 1, 4, 21, 31; RTF 2, 3, 22, 32; sheet 5, 6, 23, 33.
//  2. The code also names the texts' code page: 20..23 Shift-JIS, 30..33 the Korean code page,
//     3, 4 and 6 Big5, the others GBK (for PDF code 0 a text that is not GBK is read as Big5).
//  3. Texts are converted to Unicode for every format.
//  4. PDF (libharu): one page of the SPage's size at its resolution, texts placed at their blocks
//     in an embedded TrueType font (AR PL UMing for Chinese and Japanese, Nanum Gothic for Korean).
//  5. PDF tables are ruled with their cells' texts; pictures (1-bit rows, 8- and 24-bit DIBs, the
//     seal of a colour frame) lie under the text.
//  6. pdfImageType 2 draws the PDF's pictures at half resolution; the ratio is kept for callers
//     and does not change the output.
//  7. HTML: one UTF-8 document, blocks in order, texts as paragraphs, tables as bordered tables.
//  8. RTF: one document, texts as paragraphs in Unicode escapes, tables as RTF table rows.
//  9. A text block's colour (0 black) colours its text in PDF, HTML and RTF.
// 10. Sheet: an Office Open XML workbook (libxlsxwriter) whatever the file's extension: text lines
//     one per row in column A, tables cell by cell below them.
// 11. The library reads the page and never changes or frees it; the next-page chain is written
//     as further pages (PDF) or further blocks (the other formats).
// 12. Answers 1 when the file was written, 0 otherwise (bad arguments, unknown code, write error).
#pragma once

#include <cstdint>

#define DOCEMIT_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

struct SPageText {
  int32_t left;
  int32_t top;
  int32_t direction;  // 8 horizontal, 1 vertical
  int32_t width;
  int32_t height;
  int32_t style;        // 21 default
  int32_t charHeight;   // 48 default
  int32_t colour;       // red | green << 8 | blue << 16
  int32_t gaps;         // line gap << 16 | character gap
  int32_t reserved;
  int32_t lineCount;
  char* second;         // never set
  int32_t length;
  char* text;           // NUL-terminated, lines ending CR LF
};

struct SPageImage {
  int32_t left;
  int32_t top;
  int32_t format;  // 1 plane rows of the region, 3 packed DIB of the region, 4 whole plane, 5 whole DIB
  int32_t width;
  int32_t height;
  uint8_t* bits;
};

struct SPageCell {
  int32_t row;
  int32_t column;
  int32_t topBorder, topStyle;
  int32_t leftBorder, leftStyle;
  int32_t bottomBorder, bottomStyle;
  int32_t rightBorder, rightStyle;
  int32_t right;  // grid cell edges relative to the table
  int32_t top;
  int32_t height;
  int32_t width;
  int32_t spare;
  int32_t contentKind;  // 1 text, 0 none
  void* content;        // SPageText*
};

struct SPageTable {
  int32_t width;
  int32_t height;
  int32_t cellCount;
  int32_t left;
  int32_t top;
  SPageCell* cells;
};

struct SPageBlock {
  int32_t kind;  // 0 empty, 1 SPageText, 2 SPageImage, 3 SPageTable
  void* block;
};

struct SPage {
  int32_t width;
  int32_t height;
  int32_t resolution;
  int32_t blockCount;
  SPageBlock* blocks;
  SPage* next;
};

typedef int (*ExportToFileFn)(SPage* page, const char* path, int format, int pdfImageType, float ratio);

}  // extern "C"

DOCEMIT_EXPORT int ExportToFile(SPage* page, const char* path, int format, int pdfImageType, float ratio);
