// PdfSymMaker.h - the export of PdfSymMaker.dll: the PDF417 writer of SymbolForge.dll in a
// one-bit build.
//
//   MakePdf417Barcode   encodes data and writes a 1-bit BMP, one pixel per module and per row,
//                       without a margin
//
// Conventions
//  - Codewords, error correction, row indicators and the file layout are those of
//    SymbolForge.dll's Make at depth 1 and module size 1. The path is NUL-terminated GBK bytes.
//  - A length of 0 still makes a symbol: descriptor, latch 924, pads and error correction.
//
// Decisions
//  1. Nothing is written, and an existing file stays as it was, when the data does not fit:
//     columns outside 1..30, a level outside 0..8, more than 90 rows or 928 codewords, a file
//     over PDFSYMMAKER_MAX_FILE bytes, a null data pointer with a positive length, or a negative
//     length.
//  2. The file is written to a temporary file beside the target and renamed onto it.
#pragma once

#define PDFSYMMAKER_EXPORT __attribute__((visibility("default")))

#define PDFSYMMAKER_MAX_FILE 10000

#ifdef __cplusplus
extern "C" {
#endif

PDFSYMMAKER_EXPORT void MakePdf417Barcode(const unsigned char* data, int length, int columns,
                                          int level, const char* bmpPath);

#ifdef __cplusplus
}
#endif
