// neighbours.h - photoentry's bindings of the neighbouring libraries it loads by plain name:
// fitting.dll (once per process), TitleSeek.dll (CTitleLocateHost), ScanLink.dll.
//
//   FittingBinding / Fitting / BindFitting / FreeFitting
//                      the five mark-fitting entries, bound once per process from a folder
//   CTitleLocateHost   the four title-locating entries; all or none
//   ScanLinkBinding    IO_HasScanner and IO_IdentifyCard_File with the module handle
//   BrandingMissingMessage   the start-up's message when the branding file is missing
//   IdField / IdResultText
//                      the identity fields photoentry reads from an IDResult, each text bounded
//                      by its slot (a slot runs up to the next field's offset)
//
// Notes
//  1. A missing library or entry leaves the entry null; no call is made through a null entry.
//  2. BindFitting does nothing when GetValue is already bound; FreeFitting frees the library and
//     clears the entries (the next BindFitting binds again).
#pragma once

#include <string>

#include "fitting/fitting.h"
#include "platform/module.h"
#include "scanlink/ScanLink.h"
#include "titleseek/TitleSeek.h"


namespace shell {

inline constexpr char kFittingDll[] = "fitting.dll";
inline constexpr char kTitleSeekDll[] = "TitleSeek.dll";
inline constexpr char kScanLinkDll[] = "ScanLink.dll";

struct FittingBinding {
  // The entries' types as the library declares them.
  using GetValueFn = decltype(&::GetValue);
  using FindLocationFn = decltype(&::FindLocation);
  using CalibrateSymbolFn = decltype(&::CalibrateSymbol);
  using MakeLocFn = decltype(&::MakeLoc);
  using GetValueXYFn = decltype(&::GetValueXY);

  platform::Module* module = nullptr;
  GetValueFn getValue = nullptr;
  FindLocationFn findLocation = nullptr;
  CalibrateSymbolFn calibrateSymbol = nullptr;
  MakeLocFn makeLoc = nullptr;
  GetValueXYFn getValueXY = nullptr;
};

FittingBinding& Fitting();
void BindFitting(const std::string& folder);
void FreeFitting();

class CTitleLocateHost {
 public:
  // The entries' types as the library declares them.
  using SetTemplateFileFn = decltype(&::TitleSetTemplateFile);
  using SetTextCountFn = decltype(&::TitleSetTextCount);
  using LocateTitleFn = decltype(&::TitleLocateTitle);
  using RotateFileFn = decltype(&::TitleRotateFile);

  virtual ~CTitleLocateHost();
  int Load(const std::string& folder);  // 1 when all four entries were found
  void Unload();
  bool Loaded() const { return module_ != nullptr; }

  SetTemplateFileFn TitleSetTemplateFile = nullptr;
  SetTextCountFn TitleSetTextCount = nullptr;
  LocateTitleFn TitleLocateTitle = nullptr;
  RotateFileFn TitleRotateFile = nullptr;

 private:
  platform::Module* module_ = nullptr;
};

struct ScanLinkBinding {
  // The entries' types as the SDK declares them.
  using HasScannerFn = decltype(&::IO_HasScanner);
  using IdentifyCardFileFn = decltype(&::IO_IdentifyCard_File);
  platform::Module* module = nullptr;
  HasScannerFn IO_HasScanner = nullptr;
  IdentifyCardFileFn IO_IdentifyCard_File = nullptr;
};

// The message that ends the start when the branding file is missing.
std::string BrandingMissingMessage(const std::string& folder);

enum class IdField { kName, kSex, kBirthDate, kNation, kAddress, kIdNumber };
// The GBK text of one field: up to its first NUL, never past the end of its slot.
std::string IdResultText(const IDResult& result, IdField field);

}  // namespace shell
