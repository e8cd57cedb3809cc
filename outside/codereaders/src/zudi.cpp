// zudi.cpp - ZUDI.dll: one-dimensional codes.
#include "codereaders/code_readers.h"

// With kLinear the search ends after ReadView's two binarizer passes; no blob or window search
// follows.
SUITE_EXPORT int DecBarcodeOne(const char* picturePath, char* buffer, int bufferSize) {
  return codereaders::ReadCodeInto(picturePath, codereaders::CodeFamily::kLinear, buffer, bufferSize);
}
