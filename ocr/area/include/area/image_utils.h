// image_utils.h - shared picture, path and text helpers of the page OCR engine.
//
// Index
//   RotateDibByAngle       turns a packed 8- or 24-bit DIB by an angle, in the same handle
//   Create1BitDib          an empty 1-bit DIB (palette white, black) for a 1-bit plane
//   GetDibParts            header and pixel rows of a packed DIB (locks it)
//   PlaneToDibBits         1-bit plane -> 1-bit DIB rows
//   PlaneToBytes           1-bit plane -> one byte per pixel (0 ink, 255 paper)
//   PathToExtension, PathStripExtension, PathStripExtensionStr
//   MultiByteToWideAlloc   code-page text -> UTF-16 (optional byte-order mark)
//   WideToUtf8Alloc        UTF-16 -> UTF-8, each 16-bit unit encoded by itself
//   ErrorHook              called on allocation failures; does nothing
//   RotatePlaneByAngle     turns a 1-bit plane of 16-bit padded rows by an angle
//   BytesToDibBits         one byte per pixel -> 1-bit DIB rows (the inverse of PlaneToBytes)
//   CopyGlobalBlock        a movable copy of a movable block
//   OtsuThreshold, GrayHistogram, WhitenAboveThreshold, ThresholdGrayDibOtsu
//   CheckTextStore, CheckDbcsLength    the walk over the result text store's bytes
//   RecordArray20, RecordArrayAppend   a growable array of 20-byte records
//   ArgMaxPair, DeleteListObjects
//   FindLastChar, GetFileExtension, PathReplaceExtension, PathToFileName, PathToFolder,
//   PathToExtensionStr, PathToFileNameStr, PathToFolderStr, ShortIdFromPath, OutputXmlPath
//   MakeWritableFileName, NextNumberedName, HasNumberSuffix, IncrementNumberSuffix
//   FindFreeNumberedName, IncrementNameDigits, DeleteFolder
//
// Notes
//  1. The 1-bit plane: rows top-down of (width + 7) / 8 bytes, no padding, leftmost pixel in
//     the high bit, 1 = ink.
//  2. RotateDibByAngle: 0 turned, 1 not turned (null handle, bit count other than 8 and 24,
//     a header or block it cannot read), 2 out of memory; on 1 and 2 the DIB is unchanged.
//  3. The turned 8-bit DIB always carries a full 256-entry palette: a shorter palette is kept
//     and the missing entries are made white, so the rows never land inside the palette.
//  4. GetDibParts finds the rows behind the header and the DIB's colour-count palette (none
//     for 24-bit DIBs).
//  5. Text buffers are allocated with new[] and freed by the caller with delete[].
//     MultiByteToWideAlloc refuses (null) text whose conversion exceeds kMaxWideChars units;
//     bytes the code page cannot read become U+003F.
//  6. Path parts follow the Windows rules: the extension is the text from the last dot of the
//     file name (after the last '\' or '/'), dot included.
//  7. A path splits into drive ("C:"), folder (with its trailing separator), file name (without
//     the extension) and extension.
//  8. RotatePlaneByAngle turns the plane as RotateDibByAngle turns a picture on the screen
//     (clockwise for a positive angle); what the turn uncovers is paper.
//  9. File names are GBK text; the file functions reach the disk through platform/paths.
// 10. MakeWritableFileName opens only regular files, truncating them; DeleteFolder refuses an
//     empty or relative path and a file-system root, and removes links without following them.
// 11. OutputXmlPath refuses (empty result) a name that platform::SafeFileName refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area/dib_kit.h"

namespace area {

constexpr int kMaxWideChars = 2097152;

int RotateDibByAngle(HGLOBAL dib, double angle);
int Create1BitDib(HGLOBAL* out, int32_t width, int32_t height);
int GetDibParts(HGLOBAL dib, BITMAPINFOHEADER** header, uint8_t** bits);
void PlaneToDibBits(uint8_t* dibBits, const uint8_t* plane, int32_t width, int32_t height,
                    const BITMAPINFOHEADER* header);
void PlaneToBytes(uint8_t* out, const uint8_t* plane, int32_t width, int32_t height);

int PathToExtension(char* path);
int PathStripExtension(char* path);
int PathStripExtensionStr(std::string& path);

char16_t* MultiByteToWideAlloc(const char* text, int codePage, int withBom);
char* WideToUtf8Alloc(const char16_t* text);
void ErrorHook();

// 0 turned (handle, width and height replaced), 1 refused, 2 out of memory.
int RotatePlaneByAngle(HGLOBAL* plane, int32_t* width, int32_t* height, double angle);
void BytesToDibBits(uint8_t* dibBits, const uint8_t* bytes, int32_t width, int32_t height,
                    const BITMAPINFOHEADER* header);
HGLOBAL CopyGlobalBlock(HGLOBAL block);

// Otsu over the full range: classes <= t and > t, score w0 * w1 * (m0 - m1)^2; the first t of the
// highest score, 0 when every score is 0.
int OtsuThreshold(const uint32_t histogram[256]);
// Histogram of an 8-bit DIB's pixels, the padding at each row end skipped.
void GrayHistogram(const uint8_t* bits, int32_t width, int32_t height, uint32_t histogram[256]);
void WhitenAboveThreshold(uint8_t* bits, int32_t width, int32_t height, int threshold);
// The threshold used, or -1 when the handle is not an uncompressed 8-bit DIB.
int ThresholdGrayDibOtsu(HGLOBAL dib);

// The walk over at most length bytes of a text store string: single bytes (CR only before LF,
// LF only after CR), double-byte characters (lead byte 0x81 to 0xFE) and 6-byte marks (0x80 ...
// 0x80); a NUL where a character starts ends it. CheckTextStore: true when the walk ends exactly
// at length; the characters are counted into count.
bool CheckTextStore(const uint8_t* text, int32_t length, int32_t* count = nullptr);
// The same count without the checks.
int32_t CheckDbcsLength(const uint8_t* text, int32_t length);

struct RecordArray20 {
  std::vector<uint8_t> bytes;  // count * 20 bytes in use
  int32_t count = 0;
  int32_t capacity = 0;        // records: 10 at first, 10 more each time it is full
};
void RecordArrayAppend(RecordArray20& array, const uint8_t record[20]);
// Index of the first largest first value of count (first, second) pairs; -1 when count <= 0.
int32_t ArgMaxPair(const int32_t* pairs, int32_t count);
template <class T>
void DeleteListObjects(std::vector<T*>& list) {
  for (T* p : list) delete p;
  list.clear();
}

// Offset of the last c in text, -1 when there is none.
int32_t FindLastChar(const char* text, char c);
// The text after the last dot of the file name (no dot) into out; 0 when there is none.
int GetFileExtension(const char* path, std::string& out);
int PathReplaceExtension(std::string& path, const std::string& extension);  // extension with its dot
int PathToFileName(char* path);  // the file name without the extension
int PathToFolder(char* path);    // drive and folder; empty and 0 when the folder is missing
int PathToExtensionStr(std::string& path);
int PathToFileNameStr(std::string& path);  // 0 when the file name is empty
int PathToFolderStr(std::string& path);
// The file name without extension, cut to 8 characters when it begins with a digit, else to 9.
std::string ShortIdFromPath(const std::string& path);
// The program folder's output/<name>.XML, empty when name is not a plain file name.
std::string OutputXmlPath(const std::string& name);

bool HasNumberSuffix(const std::string& fileName);        // ends in '_' and three digits
std::string IncrementNumberSuffix(const std::string& fileName);  // _999 becomes _000
// The path with its file name numbered: "_000" appended, or an existing number raised by one.
std::string NextNumberedName(const std::string& path);
// Creates (or empties) the file; while that fails the name is numbered again, at most 1,000
// times. 1 with path naming the file made; 0 with message set (GBK) when no name could be used.
int MakeWritableFileName(std::string& path, std::string* message);
// The last three characters of the file name as a number plus one (1,000 wraps to 0).
std::string IncrementNameDigits(const std::string& path);
// Raises the name's number until no file of that name can be opened; 0 after 1,001 tries.
int FindFreeNumberedName(std::string& path);
int DeleteFolder(const std::string& path);

}  // namespace area
