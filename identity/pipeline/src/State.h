// State.h - the library's process-wide state in one object.
//
//   ZdvState::Get        the one state of the process
//   Initialise           loads the data files through the recogniser (once, retried on failure)
//   DataStatus           0 with the data loaded, else the last loading failure (-36, -37)
//   Recogniser           the installed character recogniser (the library's own by default)
//   context              the recogniser's line context, set by the pipelines before each call
#pragma once

#include <memory>
#include <string>

#include "zdv/CharRecogniser.h"

namespace zdv {

class ZdvState {
 public:
  static ZdvState& Get();
  void Reset();
  int Initialise(const char* dataDir);
  int DataStatus() const { return loaded_ ? 0 : lastFailure_; }
  CharRecogniser& Recogniser() { return *recogniser_; }
  std::shared_ptr<CharRecogniser> SharedRecogniser() const { return recogniser_; }
  void Install(std::shared_ptr<CharRecogniser> recogniser);

  RecogniserContext context;

 private:
  ZdvState();
  bool loaded_ = false;
  int lastFailure_ = -36;
  std::shared_ptr<CharRecogniser> recogniser_;
};

// A recogniser that checks that its data files open and reads no characters.
std::shared_ptr<CharRecogniser> MakeFileCheckRecogniser();
// The character recogniser the library uses unless another is installed.
std::shared_ptr<CharRecogniser> MakeDefaultRecogniser();
// Whether a GBK character is in the single- or double-surname lists (first character).
bool IsListedSurname(const std::string& gbk);

// Folder text as the initialisation takes it: at most 255 bytes, one trailing '/' or '\'
// removed. False when the text does not fit.
bool DataFolderText(const char* dataDir, std::string& folder);

}  // namespace zdv
