// SymbolForge.h - the exports of SymbolForge.dll: a byte string as a PDF417 symbol (ISO/IEC
// 15438, byte compaction only) written as a BMP file at 1, 8 or 24 bits per pixel.
//
//   Make            encodes data and writes the symbol to a BMP file
//   SetColorDepth   the bits per pixel of the files Make writes (1, 8 or 24)
//   GetColorDepth   the current depth; 1 when the library is loaded
//
// Conventions
//  - Paths are NUL-terminated GBK bytes.
//  - The rows of a symbol follow from the data: (codewords) / columns, where the codewords are
//    the length descriptor, the latch (924 for a multiple of 6 bytes, else 901), the compacted
//    data, pads 900 and 2^(level + 1) error-correction codewords.
//  - Pictures: 1 bit with module size 1 is one pixel per module and row without a margin; with
//    another module size 8 white columns left and right, 2 white rows above and below and rows
//    moduleSize pixels tall. 8 and 24 bits: modules moduleSize wide and 3 x moduleSize tall,
//    5 white pixels around the symbol. No quiet zone beyond these margins.
//  - The depth and the module grid are process-wide: one Make at a time.
//
// Decisions
//  1. Make writes nothing, and leaves an existing file as it was, when the data does not fit a
//     symbol: columns outside 1..SYMBOLFORGE_MAX_COLUMNS, a level outside 0..8, a module size
//     below 1, more than SYMBOLFORGE_MAX_ROWS rows or SYMBOLFORGE_MAX_CODEWORDS codewords, a
//     1-bit file over SYMBOLFORGE_MAX_1BIT_FILE bytes, an 8- or 24-bit picture beyond the
//     bitmap limits of the image library, a null data pointer or a negative length.
//  2. A length of 0 writes nothing.
//  3. The file is written to a temporary file beside the target and renamed onto it; a file that
//     cannot be written is not reported.
#pragma once

#define SYMBOLFORGE_EXPORT __attribute__((visibility("default")))

#define SYMBOLFORGE_MAX_COLUMNS 30
#define SYMBOLFORGE_MAX_LEVEL 8
#define SYMBOLFORGE_MAX_ROWS 90
#define SYMBOLFORGE_MAX_CODEWORDS 928
#define SYMBOLFORGE_MAX_1BIT_FILE 40000

#ifdef __cplusplus
extern "C" {
#endif

SYMBOLFORGE_EXPORT void Make(const unsigned char* data, int length, const char* bmpPath,
                             int columns, int level, int moduleSize);

// 1 and the depth stored for 1, 8 or 24; 0 and the depth unchanged for any other value.
SYMBOLFORGE_EXPORT int SetColorDepth(int depth);
SYMBOLFORGE_EXPORT int GetColorDepth(void);

#ifdef __cplusplus
}
#endif
