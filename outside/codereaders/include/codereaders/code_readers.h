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
//     bytes), finds one symbol of its kind and copies the symbol's bytes, exactly as encoded
//     (GBK text stays GBK), NUL-terminated into the caller's buffer. The result is the number of
//     bytes copied (at least 1), or 0 when nothing was decoded (unreadable picture, no symbol,
//     an empty symbol, no buffer). Nothing is allocated for the caller.
//  2. A text longer than the buffer less its terminator is cut at the last whole GBK character
//     that fits; the caller's buffer is never written past its size.
//  3. Symbol variants: dd.dll reads ECC 200 DataMatrix; cvx.dll PDF417
//     as ZXing-cpp reads it; ZUDI.dll every 1-D code of ZXing-cpp (Code 128 with
//     FNC4 high bytes, Code 39, Code 93, Codabar, EAN/UPC, ITF, DataBar). Symbols may be turned
//     and printed on noisy paper; the first symbol found is returned. ZXing-cpp reads the whole
//     picture first. A DataMatrix it does not find there (a photo beside the symbol, or the
//     corner of the photo's frame, which looks like the symbol's L, confuses its detector) is
//     looked for among the ink blobs (8-connected dark pixels below Otsu's threshold): a blob of
//     a symbol's shape (at least 12 pixels across, at most 1 : 4, a fifth to four fifths inked;
//     the symbol's L joins most of its dark modules) is cut out with a sixth of its size around
//     it, ink reaching beyond that painted white, set on white paper and read alone (eight blobs
//     at most, the squarest first). Then square windows of half the picture's shorter side at
//     half steps are read, and at last libdmtx's region search runs (half size, then full size
//     up to 1200 x 1200 pixels, 40 ms at most, so that a picture without a symbol costs little
//     more than one with), which returns the bytes as exactly.
//  4. No exception leaves an entry.
//  5. DmDecodeBitmap1 takes the pixel array of a 24-bit BMP (rows bottom-up, blue, green, red,
//     each row padded to a multiple of 4 bytes) and gives what DmDecodeImage1 gives for that
//     BMP's file; a null array or a size out of the picture limits decodes nothing (0).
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

// Copies text (cut as note 2 says) with its terminator; returns the bytes copied without it.
int CopyCodeText(const std::string& text, char* buffer, int bufferSize);

// The whole entry: GBK path in, result of note 1 out.
int ReadCodeInto(const char* picturePathGbk, CodeFamily family, char* buffer, int bufferSize);
// The whole bitmap entry (note 5).
int ReadBitmapInto(const unsigned char* pixels, int width, int height, CodeFamily family,
                   char* buffer, int bufferSize);

}  // namespace codereaders
