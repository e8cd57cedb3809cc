// Exports.cpp - the SDK's exported functions and its module class.
//
// Exports that depend on capture and conversion, recognition, chip reading or calibration answer
// the code they give when the object or library they need is not there:
//
//   IO_InitOCRA           -2000 without the recognition object, else 1 (start-up failed)
//   IO_InitOCRB           -2011          IO_IdentifyCard_Buff / _File   -2011
//   IO_CaptureImage(Time) -2002          IO_ProcessImage                -2003
//   IO_GetIDImage_Buff    -2002          IO_GetIDImage_File             -2002
//   IO_GetIDResult        -2002          IO_ReadInfo(2), IO_ReadG1/G2Info(2)   0
//   IO_StartRFID / Stop   0              IO_SearchCard / SelectCard / ReadCard / SSReadCard -2000
//   IO_Notify(Light)      -4001          IO_SetFTLight, IO_GetDevTopState, IO_GetRFIDState -4001
//   IO_NotifyBeep         nothing        IO_WriteCalibData, IO_CreateCalibrateData  -2013
//   IO_ReadCalibData      -3000
#include "scanlink/ScanLink.h"

#include <string>
#include <utility>

#include "ResultCodes.h"
#include "SdkState.h"
#include "platform/module.h"

using namespace scanlink;

namespace {

// Runs `body`, turning any exception into `fallback`: nothing leaves an export.
template <class Body>
auto Guarded(decltype(std::declval<Body>()()) fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <class Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

const char kModuleAnchor = 0;

// The folder this library was loaded from.
std::string SdkFolder() { return platform::ModuleFolder(&kModuleAnchor); }

// The notification token used when the caller gives none of its own (IO_InitComm).
void* DefaultWindowToken() {
  static int token;
  return &token;
}

bool PortInRange(int port) { return port >= 3 && port <= 7; }

constexpr int kSupportedTypes[7] = {1, 2, 3, 4, 5, 6, 7};

// The module's own instance: made at load, destroyed at unload.
CZDVDll2 theModule;

}  // namespace

// ---- the module class -------------------------------------------------------------------

CZDVDll2::CZDVDll2() { GuardedVoid([] { TheSdk().DeleteObjects(); }); }

CZDVDll2::CZDVDll2(const CZDVDll2&) {}

CZDVDll2::~CZDVDll2() {
  GuardedVoid([] {
    SdkState& sdk = TheSdk();
    sdk.DeleteObjects();
    sdk.FreeLibraries();
  });
}

CZDVDll2& CZDVDll2::operator=(const CZDVDll2&) { return *this; }

// ---- opening and closing ----------------------------------------------------------------

SCANLINK_API int IO_HasScanner(const char*, void* window) {
  return Guarded(kNoScanner, [&] { return HasScanner(TheSdk(), SdkFolder(), window); });
}

SCANLINK_API int IO_InitOCR(const char*) {
  return Guarded(kLibraryMissing, [] { return InitOcr(TheSdk(), SdkFolder()); });
}

SCANLINK_API int IO_InitOCRA() { return TheSdk().pOCR ? 1 : kNoScanner; }

SCANLINK_API int IO_InitOCRB(const char*, const char*) { return kRecognisersFailed; }

SCANLINK_API int IO_InitG1Comm() {
  return Guarded(0, [] {
    return HasScanner(TheSdk(), SdkFolder(), DefaultWindowToken()) == kOk ? 1 : 0;
  });
}

SCANLINK_API int IO_InitG2Comm() { return IO_InitG1Comm(); }

SCANLINK_API int IO_InitComm(int port) { return PortInRange(port) ? IO_InitG1Comm() : 0; }

SCANLINK_API int IO_CloseG1Comm() {
  GuardedVoid([] { CloseSdk(TheSdk()); });
  return 1;
}

SCANLINK_API int IO_CloseG2Comm() { return IO_CloseG1Comm(); }

SCANLINK_API int IO_CloseComm(int port) { return PortInRange(port) ? IO_CloseG1Comm() : 0; }

// ---- capture, processing and images -------------------------------------------------------

SCANLINK_API int IO_CaptureImage(uint8_t*, int, uint8_t*, int) { return kCaptureFailed; }

SCANLINK_API int IO_CaptureImageTime(uint8_t*, int, uint8_t*, int, int*, int*, int*, int*) {
  return kCaptureFailed;
}

SCANLINK_API int IO_ProcessImage(uint8_t*, int, int, uint8_t*, int*, int*) { return kOutOfRange; }

SCANLINK_API int IO_GetIDImage_Buff(int, int, uint8_t*, int*, int*) { return kCaptureFailed; }

SCANLINK_API int IO_GetIDImage_File(int, int, int, const char*) { return kCaptureFailed; }

SCANLINK_API int IO_GetIDResult(int, const char*, const char*, const char*, const char*, int,
                                IDResult*) {
  return kCaptureFailed;
}

// ---- recognition ----------------------------------------------------------------------------

SCANLINK_API int IO_IdentifyCard_Buff(const uint8_t*, int, int, int, int, IDResult*) {
  return kRecognisersFailed;
}

SCANLINK_API int IO_IdentifyCard_File(const char*, int, const char*, IDResult*) {
  return kRecognisersFailed;
}

SCANLINK_API int IO_ReadInfo(int, IDInfo*) { return 0; }
SCANLINK_API int IO_ReadInfo2(int, IDInfo*, const char*) { return 0; }
SCANLINK_API int IO_ReadG1Info(IDInfo*) { return 0; }
SCANLINK_API int IO_ReadG1Info2(IDInfo*, const char*) { return 0; }

// ---- identity-card chip ---------------------------------------------------------------------

SCANLINK_API int IO_ReadG2Info(IDInfo*) { return 0; }
SCANLINK_API int IO_ReadG2Info2(IDInfo*, const char*) { return 0; }
SCANLINK_API int IO_StartRFID() { return 0; }
SCANLINK_API int IO_StopRFID() { return 0; }
SCANLINK_API int IO_SearchCard() { return kNoScanner; }
SCANLINK_API int IO_SelectCard() { return kNoScanner; }
SCANLINK_API int IO_ReadCard(IDResult*) { return kNoScanner; }
SCANLINK_API int IO_SSReadCard(IDResult*) { return kNoScanner; }

// ---- beeper, lights and states --------------------------------------------------------------

SCANLINK_API int IO_Notify(int) { return kNoDevice; }
SCANLINK_API void IO_NotifyBeep(int) {}
SCANLINK_API int IO_NotifyLight(int) { return kNoDevice; }
SCANLINK_API int IO_SetFTLight(int, int) { return kNoDevice; }
SCANLINK_API int IO_GetDevTopState() { return kNoDevice; }
SCANLINK_API int IO_GetRFIDState() { return kNoDevice; }

// ---- queries --------------------------------------------------------------------------------

SCANLINK_API int IO_GetVersion(char* buffer, int length) {
  return Guarded(kVersionFailed, [&] { return GetVersion(TheSdk(), buffer, length); });
}

SCANLINK_API void IO_GetVidPid(int* vid, int* pid) {
  if (vid) *vid = kCameraVendorId;
  if (pid) *pid = kCameraProductId;
}

SCANLINK_API int IO_Support(int docType) { return docType >= 1 && docType <= 7 ? 1 : 0; }

SCANLINK_API int IO_GetSupportList(int* list) {
  if (list == nullptr) return 0;
  for (int i = 0; i < 7; ++i) list[i] = kSupportedTypes[i];
  return 1;
}

SCANLINK_API void IO_SetReg(unsigned char*) {}

SCANLINK_API void IO_CoincideCamera(int on) {
  GuardedVoid([on] {
    if (TheSdk().pUsb) TheSdk().pUsb->SwitchFilter(on);
  });
}

// ---- calibration ----------------------------------------------------------------------------

SCANLINK_API int IO_WriteCalibData(int) { return kCalibrationCaptureFailed; }
SCANLINK_API int IO_ReadCalibData(void*, int, int) { return kBadArgument; }
SCANLINK_API int IO_CreateCalibrateData() { return kCalibrationCaptureFailed; }
