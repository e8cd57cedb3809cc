/*
 * Reads a code from a picture in two steps: an OCR engine writes the recognised text to a file in
 * the program folder, then a second library pulls the code for a marker out of that file. Both are
 * bound at construction, and the caller hands the resulting buffer back through FreeCode.
 */
#include "readers/OcrTxt.h"

#include <mutex>
#include <vector>

#include "platform/paths.h"

namespace {

// The code puller stays loaded until the process ends: buffers it handed out may outlive
// the reader that asked for them.
void KeepUntilExit(platform::Module* module) {
  static std::mutex mutex;
  static std::vector<platform::ModulePtr> kept;
  std::lock_guard<std::mutex> lock(mutex);
  kept.emplace_back(module);
}

}  // namespace

COcrTxt::COcrTxt() : exeDir_(platform::ProgramFolder() + "/") {
  ocrModule_ = platform::LoadModule(platform::ProgramFolder(), "kxsdk70area.dll");
  if (ocrModule_) {
    init_ = platform::GetProcAs<InitFn>(ocrModule_, "KXOCRInit70");
    term_ = platform::GetProcAs<TermFn>(ocrModule_, "KXOCRTerm70");
    recognizeFile_ = platform::GetProcAs<RecognizeFileFn>(ocrModule_, "KXOCRRecognizeFile70");
  }
  pullModule_ = platform::LoadModule(platform::ProgramFolder(), "PullCode.dll");
  if (pullModule_) {
    pullCode_ = platform::GetProcAs<PullCodeFn>(pullModule_, "PullCodeFromFile");
    pullFree_ = platform::GetProcAs<PullFreeFn>(pullModule_, "PullCodeFree");
    KeepUntilExit(pullModule_);
  }
}

COcrTxt::~COcrTxt() {
  // pullModule_ is left out here because KeepUntilExit already owns it.
  if (ocrModule_) platform::FreeModule(ocrModule_);
}

int COcrTxt::Recognize(const std::string& imagePath, const std::string& marker, char** code,
                       int* codeLength) {
  if (!Bound()) return 1;
  const std::string dataDir = platform::Utf8PathToGbk(exeDir_ + "BIN");
  int r = init_(dataDir.c_str(), 1, 0, 2);
  if (r != 0) return r;
  const std::string resultFile = platform::Utf8PathToGbk(exeDir_ + "OcrResult.txt");
  r = recognizeFile_(imagePath.c_str(), resultFile.c_str(), 1, 0);
  // Runs after a failed recognition too, so every successful init_ is paired with a term_; r still
  // holds the recognition result.
  term_();
  // On failure code and codeLength keep what the caller put there.
  if (r == 0) {
    pullCode_(resultFile.c_str(), marker.c_str(), code, codeLength);
  }
  return r;
}

void COcrTxt::FreeCode(char* code) const {
  if (!code) return;
  if (pullFree_) {
    pullFree_(code);
  } else {
    delete[] code;  // the library allocates with new[] and shares our allocator
  }
}
