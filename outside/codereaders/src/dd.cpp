// dd.cpp - dd.dll: DataMatrix.
#include "codereaders/code_readers.h"

SUITE_EXPORT int DmDecodeImage1(const char* picturePath, int bufferSize, char* buffer) {
  return codereaders::ReadCodeInto(picturePath, codereaders::CodeFamily::kDataMatrix, buffer, bufferSize);
}
