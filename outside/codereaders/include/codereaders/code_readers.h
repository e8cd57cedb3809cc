// code_readers.h - the code readers of the entry program: dd.dll, cvx.dll and ZUDI.dll.
//
// Index
//   DmDecodeImage1     dd.dll: a DataMatrix symbol       (path, buffer size, buffer)
//   DmDecodeBitmap1    dd.dll: the same of a 24-bit bitmap in memory (pixels, width, height,
//                      buffer size, buffer)
//   CvxDecodePdf417    cvx.dll, export number 1: PDF417   (path, buffer, buffer size)
//   DecBarcodeOne      ZUDI.dll: a one-dimensional code  (path, buffer, buffer size)
//   ReadCode           the shared reader behind the three
//   CopyCodeText       the text into a caller's buffer, never past it
//
// Notes
//  1. Each entry reads the picture file at the GBK path (any readable format, told by its magic
//     bytes) and copies the bytes of the first symbol of its kind found, exactly as encoded
//     (GBK text stays GBK), NUL-terminated, into the caller's buffer.
//  2. The result is the number of bytes copied (at least 1), or 0 when nothing was decoded
//     (unreadable picture, no symbol, an empty symbol, no buffer). Nothing is allocated.
//  3. A text longer than the buffer less its terminator is cut at the last whole GBK character
//     that fits; the caller's buffer is never written past its size.
//  4. dd.dll reads ECC 200 DataMatrix, cvx.dll PDF417 as ZXing-cpp reads it, ZUDI.dll every 1-D
//     code of ZXing-cpp (Code 128 with FNC4 high bytes, Code 39, Code 93, Codabar, EAN/UPC, ITF,
//     DataBar). Symbols may be turned and printed on noisy paper.
//  5. A DataMatrix that ZXing-cpp does not find in the whole picture is looked for among the ink
//     blobs, then in square windows, then by libdmtx's region search (doc/ARCHITECTURE.md,
//     "Reading a DataMatrix").
//  6. No exception leaves an entry.
//  7. DmDecodeBitmap1 takes the pixel array of a 24-bit BMP (rows bottom-up, blue, green, red,
//     rows padded to 4 bytes) and gives what DmDecodeImage1 gives for that BMP's file; a null
//     array or a size out of the picture limits decodes nothing (0).
#pragma once

#include <optional>
#include <string>

#include "platform/ordinals.h"

namespace picturefiles {
struct Picture;
}

SUITE_EXPORT int DmDecodeImage1(const char* picturePath, int bufferSize, char* buffer);
SUITE_EXPORT int DmDecodeBitmap1(const unsigned char* pixels, int width, int height, int bufferSize,
                                 char* buffer);
SUITE_EXPORT int CvxDecodePdf417(const char* picturePath, char* buffer, int bufferSize);
SUITE_EXPORT int DecBarcodeOne(const char* picturePath, char* buffer, int bufferSize);

namespace codereaders {

enum class CodeFamily { kDataMatrix, kPdf417, kLinear };

// The bytes of the first symbol of the family in the picture file (a file-system path).
std::optional<std::string> ReadCode(const std::string& picturePath, CodeFamily family);
// The same of a picture in memory (its pixels may be used as work space).
std::optional<std::string> ReadCodeIn(picturefiles::Picture& picture, CodeFamily family);

// Copies text (cut as note 3 says) with its terminator; returns the bytes copied without it.
int CopyCodeText(const std::string& text, char* buffer, int bufferSize);

// The whole entry: GBK path in, result of notes 1 and 2 out.
int ReadCodeInto(const char* picturePathGbk, CodeFamily family, char* buffer, int bufferSize);
// The whole bitmap entry (note 7).
int ReadBitmapInto(const unsigned char* pixels, int width, int height, CodeFamily family,
                   char* buffer, int bufferSize);

}  // namespace codereaders
