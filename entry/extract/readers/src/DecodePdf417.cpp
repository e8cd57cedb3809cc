#include "readers/DecodePdf417.h"

#include <cstring>

#include "platform/paths.h"

DecodePdf417::DecodePdf417() {
  cvxModule_ = platform::LoadModule(platform::ProgramFolder(), "cvx.dll");
  if (cvxModule_) reader_ = platform::GetProcOrdinalAs<ReaderFn>(cvxModule_, 1);
  sealModule_ = platform::LoadModule(platform::ProgramFolder(), "SealData.dll");
  if (sealModule_) {
    sealData_ = platform::GetProc(sealModule_, "SealData");
    decData_ = platform::GetProc(sealModule_, "DecData");
  }
}

DecodePdf417::~DecodePdf417() {
  if (cvxModule_) platform::FreeModule(cvxModule_);
  if (sealModule_) platform::FreeModule(sealModule_);
}

int DecodePdf417::Decode(const std::string& imagePath, std::string& text) {
  std::memset(buffer_, 0, sizeof buffer_);
  int n = 0;
  if (reader_) {
    try {
      n = reader_(imagePath.c_str(), buffer_, kBufferSize);
    } catch (...) {
      n = 0;
    }
  }
  buffer_[kBufferSize - 1] = '\0';  // a reader that filled the whole buffer still ends here
  text.assign(buffer_, strnlen(buffer_, kBufferSize));
  return n;
}
