// dd.cpp - dd.dll: DataMatrix.
#include "codereaders/code_readers.h"

// The size comes before the buffer here, while ReadCodeInto takes them the other way round.
SUITE_EXPORT int DmDecodeImage1(const char* picturePath, int bufferSize, char* buffer) {
  return codereaders::ReadCodeInto(picturePath, codereaders::CodeFamily::kDataMatrix, buffer, bufferSize);
}

SUITE_EXPORT int DmDecodeBitmap1(const unsigned char* pixels, int width, int height, int bufferSize,
                                 char* buffer) {
  // The array must hold height rows padded to 4 bytes: width 5 takes 16 bytes each.
  return codereaders::ReadBitmapInto(pixels, width, height, codereaders::CodeFamily::kDataMatrix,
                                     buffer, bufferSize);
}
