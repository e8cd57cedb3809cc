// DecodePdf417.h - reading a PDF417 symbol through cvx.dll (export number 1).
//
//   DecodePdf417::Decode  picture -> text; returns the reader's length (0: nothing read)
//
// One object per run: the constructor loads "cvx.dll" and "SealData.dll" from the program
// folder (SealData and DecData are bound for the payload cipher but not called), the
// destructor frees both. The text never exceeds the 200-byte buffer less its terminator.
#pragma once

#include <string>

#include "bindings/code_reader_bindings.h"
#include "platform/module.h"

class DecodePdf417 {
 public:
  static constexpr int kBufferSize = bindings::kPdf417BufferSize;

  DecodePdf417();
  ~DecodePdf417();
  DecodePdf417(const DecodePdf417&) = delete;
  DecodePdf417& operator=(const DecodePdf417&) = delete;

  int Decode(const std::string& imagePath, std::string& text);
  bool Bound() const { return reader_.Bound(); }

 private:
  bindings::Pdf417Reader reader_;  // cvx.dll and its 200-byte buffer
  platform::Module* sealModule_ = nullptr;
  void* sealData_ = nullptr;
  void* decData_ = nullptr;
};
