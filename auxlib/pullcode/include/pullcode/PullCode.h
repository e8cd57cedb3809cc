// PullCode.h - the exports of PullCode.dll.
//
// The library reads a recognised-text file (OcrResult.txt: UTF-16LE, CR LF line ends, table
// rulings drawn with U+2503), finds the first occurrence of a marker text and returns the ASCII
// letters and digits that follow it up to the end of that line or the next vertical ruling.
// It keeps no state; every call works on its own buffers.
//
//   PullCodeFromFile   the code behind the marker (buffer owned by the caller afterwards)
//   PullCodeFree       gives a code buffer back to the library
//
// Decisions
//  1. The marker (GBK bytes) is searched as UTF-16 units, at unit boundaries only: the text is
//     made of whole units from its first byte on (the byte-order mark FF FE is one unit), so a
//     match straddling two characters cannot happen. A file of odd length has its last byte
//     ignored.
//  2. Collecting runs to the very end of the file: a code on a last line without CR LF keeps
//     all its characters.
//  3. Collecting takes each byte of a unit that is an ASCII digit or letter, low byte first, so
//     a character outside ASCII between the marker and the line end adds those of its bytes
//     that fall in these ranges (U+4E2D, bytes 2D 4E, adds "N").
//  4. A marker that is not valid GBK never matches.
#pragma once

#define PULLCODE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// PullCodeFromFile
//   textFile    NUL-terminated path (GBK bytes, as photoentry holds its paths)
//   marker      NUL-terminated GBK text; null counts as empty
//   code        receives a NUL-terminated buffer of *codeLength + 1 bytes, always (also on
//               failure, then holding only the NUL byte); allocated with new[]: release it with
//               PullCodeFree (delete[] works as well, the library and its callers share one
//               allocator)
//   codeLength  receives the number of code bytes, always
// Returns 1 when the marker was found (the code may still be empty), 0 when the file cannot
// be read, the marker is empty or does not occur.
PULLCODE_EXPORT unsigned char PullCodeFromFile(const char* textFile, const char* marker, char** code,
                                               int* codeLength);

// Releases a buffer returned by PullCodeFromFile; null is allowed.
PULLCODE_EXPORT void PullCodeFree(char* code);

#ifdef __cplusplus
}
#endif
