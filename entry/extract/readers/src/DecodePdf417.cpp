/*
 * Reads a PDF417 barcode by passing each call to a reader loaded from the program folder at
 * construction and freed, with the seal library, at destruction.
 */
#include "readers/DecodePdf417.h"

#include "platform/paths.h"

DecodePdf417::DecodePdf417() {
  reader_.Load(platform::ProgramFolder());
  sealModule_ = platform::LoadModule(platform::ProgramFolder(), "SealData.dll");
  if (sealModule_) {
    sealData_ = platform::GetProc(sealModule_, "SealData");
    decData_ = platform::GetProc(sealModule_, "DecData");
  }
}

DecodePdf417::~DecodePdf417() {
  reader_.Free();
  if (sealModule_) platform::FreeModule(sealModule_);
}

int DecodePdf417::Decode(const std::string& imagePath, std::string& text) {
  return reader_.Decode(imagePath, text);
}
