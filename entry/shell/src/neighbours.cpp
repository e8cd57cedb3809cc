// neighbours.cpp - the bindings of fitting.dll, TitleSeek.dll and ScanLink.dll, and the bounded
// reading of the identity fields.
#include "shell/neighbours.h"

#include "platform/paths.h"
#include "records/BrandingRecord.h"

#include <cstring>
#include <mutex>

#include "scanlink/ScanLink.h"

namespace shell {

namespace {
// The function-local static is built on first use, so the lock exists whenever another static or a
// thread first asks for it. It covers binding and freeing; Fitting() itself takes no lock.
std::mutex& FittingMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

FittingBinding& Fitting() {
  static FittingBinding binding;
  return binding;
}

// A filled getValue marks the binding as done, so repeated calls cost only the lock. If the module
// loaded but GetValue was not found, the module handle is kept and the next call only looks the
// functions up again, without a second load.
void BindFitting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FittingMutex());
  FittingBinding& f = Fitting();
  if (f.getValue != nullptr) return;
  if (f.module == nullptr) f.module = platform::LoadModule(folder, kFittingDll);
  if (f.module == nullptr) return;
  f.getValue = platform::GetProcAs<FittingBinding::GetValueFn>(f.module, "GetValue");
  f.findLocation = platform::GetProcAs<FittingBinding::FindLocationFn>(f.module, "FindLocation");
  f.calibrateSymbol =
      platform::GetProcAs<FittingBinding::CalibrateSymbolFn>(f.module, "CalibrateSymbol");
  f.makeLoc = platform::GetProcAs<FittingBinding::MakeLocFn>(f.module, "MakeLoc");
  f.getValueXY = platform::GetProcAs<FittingBinding::GetValueXYFn>(f.module, "GetValueXY");
}

void FreeFitting() {
  std::lock_guard<std::mutex> lock(FittingMutex());
  FittingBinding& f = Fitting();
  if (f.module != nullptr) platform::FreeModule(f.module);
  // Assigning a fresh binding clears the module and all function pointers together, so nothing
  // points into the freed module and a later BindFitting loads it again.
  f = FittingBinding{};
}

CTitleLocateHost::~CTitleLocateHost() { Unload(); }

// Returns 1 only when the module and all four functions are there. Anything less is unloaded
// again, so the host is either fully bound or empty. An earlier load is dropped first, which makes
// a second call a reload.
int CTitleLocateHost::Load(const std::string& folder) {
  Unload();
  module_ = platform::LoadModule(folder, kTitleSeekDll);
  if (module_ == nullptr) return 0;
  TitleSetTemplateFile = platform::GetProcAs<SetTemplateFileFn>(module_, "TitleSetTemplateFile");
  TitleSetTextCount = platform::GetProcAs<SetTextCountFn>(module_, "TitleSetTextCount");
  TitleLocateTitle = platform::GetProcAs<LocateTitleFn>(module_, "TitleLocateTitle");
  TitleRotateFile = platform::GetProcAs<RotateFileFn>(module_, "TitleRotateFile");
  if (TitleSetTemplateFile && TitleSetTextCount && TitleLocateTitle && TitleRotateFile) return 1;
  Unload();
  return 0;
}

void CTitleLocateHost::Unload() {
  if (module_ != nullptr) platform::FreeModule(module_);
  module_ = nullptr;
  TitleSetTemplateFile = nullptr;
  TitleSetTextCount = nullptr;
  TitleLocateTitle = nullptr;
  TitleRotateFile = nullptr;
}

// Reads one text field straight from the bytes of the record by its offsets. A field that fills
// its slot has no terminator, so the slot's end bounds the length: kSex never gives more than 260
// - 240 = 20 bytes. A value outside the cases leaves begin and end at 0 and gives an empty string.
std::string IdResultText(const IDResult& result, IdField field) {
  // Offsets of the fields photoentry reads and of the field that follows each one.
  size_t begin = 0, end = 0;
  switch (field) {
    case IdField::kName: begin = 0; end = 240; break;
    case IdField::kSex: begin = 240; end = 260; break;
    case IdField::kBirthDate: begin = 260; end = 310; break;
    case IdField::kNation: begin = 310; end = 330; break;
    case IdField::kAddress: begin = 430; end = 630; break;
    case IdField::kIdNumber: begin = 630; end = 670; break;
  }
  const char* bytes = reinterpret_cast<const char*>(&result);
  const char* slot = bytes + begin;
  const void* nul = std::memchr(slot, 0, end - begin);
  size_t length = nul ? static_cast<const char*>(nul) - slot : end - begin;
  return std::string(slot, length);
}

std::string BrandingMissingMessage(const std::string& folder) {
  return std::string("无法打开文件 ") + records::kEntryBrandingFile + "（" +
         platform::JoinPath(folder, records::kEntryBrandingFile) + "），程序不能启动。";
}

}  // namespace shell
