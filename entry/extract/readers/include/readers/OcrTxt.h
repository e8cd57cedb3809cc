// OcrTxt.h - reading a printed code with the area OCR engine and the code puller.
//
//   COcrTxt::Recognize  picture -> OcrResult.txt (kxsdk70area.dll) -> the code after a marker
//                       (PullCode.dll); 0 when the picture was recognised
//
// Binding: the constructor loads "kxsdk70area.dll" and "PullCode.dll" from the program folder
// and takes their entries; a missing library or entry makes Recognize return 1 and read nothing.
// The engine lives only inside one Recognize call. The code buffer belongs to PullCode.dll: the
// caller hands it back with FreeCode (which calls the library's PullCodeFree).
#pragma once

#include <string>

#include "platform/module.h"
#include "pullcode/PullCode.h"

class COcrTxt {
 public:
  using InitFn = int (*)(const char* dataDir, int outLang, int recLang, int textFormat);
  using TermFn = int (*)();
  using RecognizeFileFn = int (*)(const char* imagePath, const char* outPath, int deskew, int mode);
  // PullCode.dll's entries with the types the library declares.
  using PullCodeFn = decltype(&::PullCodeFromFile);
  using PullFreeFn = decltype(&::PullCodeFree);

  COcrTxt();
  virtual ~COcrTxt();
  COcrTxt(const COcrTxt&) = delete;
  COcrTxt& operator=(const COcrTxt&) = delete;

  // code: set to null by the caller; receives the library's buffer when recognition returned 0.
  int Recognize(const std::string& imagePath, const std::string& marker, char** code,
                int* codeLength);
  void FreeCode(char* code) const;

  bool Bound() const { return init_ && term_ && recognizeFile_ && pullCode_; }

 private:
  std::string exeDir_;  // the program folder, ending in a separator
  InitFn init_ = nullptr;
  TermFn term_ = nullptr;
  RecognizeFileFn recognizeFile_ = nullptr;
  platform::Module* ocrModule_ = nullptr;
  platform::Module* pullModule_ = nullptr;
  PullCodeFn pullCode_ = nullptr;
  PullFreeFn pullFree_ = nullptr;
};
