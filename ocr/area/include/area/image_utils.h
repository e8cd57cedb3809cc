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
//
// Notes
//  1. The 1-bit plane: rows top-down of (width + 7) / 8 bytes, no padding, leftmost pixel in
//     the high bit, 1 = ink.
//  2. RotateDibByAngle: 0 turned, 1 not turned (null handle, bit count other than 8 and 24,
//     a header or block it cannot read), 2 out of memory; on 1 and 2 the DIB is unchanged.
//     The turned 8-bit DIB always carries a full 256-entry palette: a shorter palette is kept
//     and the missing entries are made white, so the rows never land inside the palette.
//  3. GetDibParts finds the rows behind the header and the DIB's colour-count palette (none
//     for 24-bit DIBs).
//  4. Text buffers are allocated with new[] and freed by the caller with delete[].
//     MultiByteToWideAlloc refuses (null) text whose conversion exceeds kMaxWideChars units;
//     bytes the code page cannot read become U+003F.
//  5. Path parts follow the Windows rules: the extension is the text from the last dot of the
//     file name (after the last '\' or '/'), dot included.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace area
