// cvx.cpp - cvx.dll: PDF417, bound by export number 1.
#include "codereaders/code_readers.h"

SUITE_ORDINALS({1, "CvxDecodePdf417"})

SUITE_EXPORT int CvxDecodePdf417(const char* picturePath, char* buffer, int bufferSize) {
  return codereaders::ReadCodeInto(picturePath, codereaders::CodeFamily::kPdf417, buffer, bufferSize);
}
