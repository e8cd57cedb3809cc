// Exports.cpp - the SDK's exported functions and its module class. Each export forwards to the
// operation of its object (Capture, Recognition, ChipReader, Calibration, SdkState) on the
// process's state and turns any exception into its failure code. Without the object or library
// an export needs, it answers:
//
//   IO_InitOCRA           -2000 without the recognition object, 1 when start-up fails
//   IO_InitOCRB           -2011          IO_IdentifyCard_Buff / _File   -2011
//   IO_CaptureImage(Time) -4001 sides, -2002   IO_ProcessImage          -2003
//   IO_GetIDImage_Buff / _File, IO_GetIDResult   -4001 (no device link) or -2003
//   IO_ReadInfo(2), IO_ReadG1/G2Info(2)   0
//   IO_StartRFID / Stop   0              IO_SearchCard / SelectCard / ReadCard / SSReadCard -2000
//   IO_Notify(Light)      -4001          IO_SetFTLight, IO_GetDevTopState, IO_GetRFIDState -4001
//   IO_NotifyBeep         nothing        IO_WriteCalibData, IO_CreateCalibrateData  -2013
//   IO_ReadCalibData      -3000
#include "scanlink/ScanLink.h"

#include <string>
#include <utility>

#include "Calibration.h"
#include "Capture.h"
#include "ChipReader.h"
#include "Protocol.h"
#include "Recognition.h"
#include "ResultCodes.h"
#include "SdkState.h"
#include "platform/module.h"

using namespace scanlink;

namespace {

// Runs `body`, turning any exception into `fallback`: nothing leaves an export.
template <class Body>
auto Guarded(decltype(std::declval<Body>()()) fallback, Body&& body) noexcept {
  // The fallback's type is taken from the body's return type, so only the body is deduced and
  // constants convert to it. The body finishes before the export returns, which keeps the
  // by-reference captures of the parameters valid.
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// For exports with no result to report: an exception is dropped, and the caller cannot tell it
// from success.
template <class Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Only the address counts. It lies inside this library, so the module lookup finds this library's
// folder and not that of the program that loaded it.
const char kModuleAnchor = 0;

// The folder this library was loaded from.
std::string SdkFolder() { return platform::ModuleFolder(&kModuleAnchor); }

// The notification token used when the caller gives none of its own (IO_InitComm).
void* DefaultWindowToken() {
  // Static storage keeps the address valid after the return and identical for every call; the
  // value itself is not used.
  static int token;
  return &token;
}

// The one-call readers' colour image, in the current folder.
constexpr const char kDefaultColourFile[] = "image_color.bmp";

// The port number is only a gate: 3 to 7 are accepted and the number is not passed on, so all
// accepted ports reach the same device.
bool PortInRange(int port) { return port >= 3 && port <= 7; }

// Must agree with the 1 to 7 test in IO_Support and with the loop count in IO_GetSupportList.
constexpr int kSupportedTypes[7] = {1, 2, 3, 4, 5, 6, 7};

// The module's own instance: made at load, destroyed at unload.
CZDVDll2 theModule;

}  // namespace

// ---- the module class -------------------------------------------------------------------

CZDVDll2::CZDVDll2() { GuardedVoid([] { TheSdk().DeleteObjects(); }); }

// Copies nothing, because the class works on the process's state and not on members. Destroying a
// copy therefore runs the same teardown of that state as destroying the original.
CZDVDll2::CZDVDll2(const CZDVDll2&) {}

// The objects are deleted before the libraries are freed, so no object is left once the library
// code is unloaded. The guard matters here as well, since an exception leaving a destructor would
// end the process.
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
  // The first parameter is ignored; the folder comes from where this library was loaded. The
  // window token is passed on as the caller gave it.
  return Guarded(kNoScanner, [&] { return HasScanner(TheSdk(), SdkFolder(), window); });
}

SCANLINK_API int IO_InitOCR(const char*) {
  // The string argument is ignored here too: the companion libraries are looked for in the SDK's
  // own folder.
  return Guarded(kLibraryMissing, [] { return InitOcr(TheSdk(), SdkFolder()); });
}

SCANLINK_API int IO_InitOCRA() {
  return Guarded(1, [] { return InitOcrA(TheSdk(), SdkFolder()); });
}

SCANLINK_API int IO_InitOCRB(const char* dataDir, const char* reserved) {
  return Guarded(kRecognisersFailed, [&] { return InitOcrB(TheSdk(), dataDir, reserved); });
}

SCANLINK_API int IO_InitG1Comm() {
  return Guarded(0, [] {
    // HasScanner reports success as kOk, while this group of exports reports it as 1, so the
    // result is translated and each distinct error code becomes 0.
    return HasScanner(TheSdk(), SdkFolder(), DefaultWindowToken()) == kOk ? 1 : 0;
  });
}

SCANLINK_API int IO_InitG2Comm() { return IO_InitG1Comm(); }

// A port such as 2 or 8 gives 0 without the device being touched.
SCANLINK_API int IO_InitComm(int port) { return PortInRange(port) ? IO_InitG1Comm() : 0; }

SCANLINK_API int IO_CloseG1Comm() {
  // The answer is 1 even if closing threw, because GuardedVoid drops the exception.
  GuardedVoid([] { CloseSdk(TheSdk()); });
  return 1;
}

SCANLINK_API int IO_CloseG2Comm() { return IO_CloseG1Comm(); }

// Uses the same port test as IO_InitComm, so a port refused at opening is refused here with 0 and
// closes nothing.
SCANLINK_API int IO_CloseComm(int port) { return PortInRange(port) ? IO_CloseG1Comm() : 0; }

// ---- capture, processing and images -------------------------------------------------------

SCANLINK_API int IO_CaptureImage(uint8_t* gray, int grayLen, uint8_t* color, int colorLen) {
  return Guarded(kCaptureFailed,
                 [&] { return CaptureImage(TheSdk(), gray, grayLen, color, colorLen); });
}

SCANLINK_API int IO_CaptureImageTime(uint8_t* gray, int grayLen, uint8_t* color, int colorLen,
                                     int* grayTransferMs, int* grayConvertMs,
                                     int* colorTransferMs, int* colorConvertMs) {
  return Guarded(kCaptureFailed, [&] {
    // Same capture arguments as IO_CaptureImage, plus four pointers that are handed through
    // unchecked for the transfer and conversion times.
    return CaptureImageTime(TheSdk(), gray, grayLen, color, colorLen, grayTransferMs,
                            grayConvertMs, colorTransferMs, colorConvertMs);
  });
}

SCANLINK_API int IO_ProcessImage(uint8_t* image, int kind, int docType, uint8_t* out, int* width,
                                 int* height) {
  return Guarded(kOutOfRange,
                 [&] { return ProcessImage(TheSdk(), image, kind, docType, out, width, height); });
}

SCANLINK_API int IO_GetIDImage_Buff(int type, int docType, uint8_t* out, int* width, int* height) {
  return Guarded(kCaptureFailed,
                 [&] { return GetIdImageBuffer(TheSdk(), type, docType, out, width, height); });
}

SCANLINK_API int IO_GetIDImage_File(int type, int docType, int quality, const char* fileName) {
  return Guarded(kCaptureFailed,
                 [&] { return GetIdImageFile(TheSdk(), type, docType, quality, fileName); });
}

SCANLINK_API int IO_GetIDResult(int docType, const char* grayFile, const char* colorFile,
                                const char* headGrayFile, const char* headColorFile, int quality,
                                IDResult* result) {
  return Guarded(kCaptureFailed, [&] {
    return GetIdResult(TheSdk(), docType, grayFile, colorFile, headGrayFile, headColorFile,
                       quality, result);
  });
}

// ---- recognition ----------------------------------------------------------------------------

SCANLINK_API int IO_IdentifyCard_Buff(const uint8_t* image, int width, int height, int imageType,
                                      int docType, IDResult* result) {
  return Guarded(kRecognisersFailed, [&] {
    return IdentifyCardBuffer(TheSdk(), image, width, height, imageType, docType, result);
  });
}

SCANLINK_API int IO_IdentifyCard_File(const char* imageFile, int docType,
                                      const char* headPhotoFile, IDResult* result) {
  return Guarded(kRecognisersFailed, [&] {
    return IdentifyCardFile(TheSdk(), imageFile, docType, headPhotoFile, result);
  });
}

SCANLINK_API int IO_ReadInfo(int docType, IDInfo* info) {
  // Differs from IO_ReadInfo2 in two ways: the colour image goes to the default file in the
  // current folder, and the last flag is false.
  return Guarded(0, [&] { return ReadInfo(TheSdk(), docType, info, kDefaultColourFile, false); });
}
SCANLINK_API int IO_ReadInfo2(int docType, IDInfo* info, const char* colorFile) {
  return Guarded(0, [&] { return ReadInfo(TheSdk(), docType, info, colorFile, true); });
}
SCANLINK_API int IO_ReadG1Info(IDInfo* info) {
  // The default file is shared with IO_ReadInfo and IO_ReadG2Info, so a later call with any of
  // them works on the same image path.
  return Guarded(0, [&] { return ReadG1Info(TheSdk(), info, kDefaultColourFile); });
}
SCANLINK_API int IO_ReadG1Info2(IDInfo* info, const char* colorFile) {
  return Guarded(0, [&] { return ReadG1Info(TheSdk(), info, colorFile); });
}

// ---- identity-card chip ---------------------------------------------------------------------

SCANLINK_API int IO_ReadG2Info(IDInfo* info) {
  // With false, search, select and read run back to back through SsReadCard.
  return Guarded(0, [&] { return ReadG2Info(TheSdk(), info, kDefaultColourFile, false); });
}
SCANLINK_API int IO_ReadG2Info2(IDInfo* info, const char* imageFile) {
  // With true, the chip steps run one by one with waits of 100 and 200 ms between them, so this
  // call takes longer than IO_ReadG2Info.
  return Guarded(0, [&] { return ReadG2Info(TheSdk(), info, imageFile, true); });
}
SCANLINK_API int IO_StartRFID() { return Guarded(0, [] { return StartRfid(TheSdk()); }); }
SCANLINK_API int IO_StopRFID() { return Guarded(0, [] { return StopRfid(TheSdk()); }); }
// An exception gives the same code as a missing device link, so callers have one case to handle.
SCANLINK_API int IO_SearchCard() { return Guarded(kNoScanner, [] { return SearchCard(TheSdk()); }); }
SCANLINK_API int IO_SelectCard() { return Guarded(kNoScanner, [] { return SelectCard(TheSdk()); }); }
SCANLINK_API int IO_ReadCard(IDResult* result) {
  // A null record yields this same code from ReadCard. A search and a select must have succeeded
  // before this call; IO_SSReadCard does all three itself.
  return Guarded(kCardReadFailed, [&] { return ReadCard(TheSdk(), result); });
}
SCANLINK_API int IO_SSReadCard(IDResult* result) {
  return Guarded(kCardReadFailed, [&] { return SsReadCard(TheSdk(), result); });
}

// ---- beeper, lights and states --------------------------------------------------------------

SCANLINK_API int IO_Notify(int ms) { return Guarded(kNoDevice, [&] { return Notify(TheSdk(), ms, true); }); }
SCANLINK_API void IO_NotifyBeep(int ms) { GuardedVoid([&] { NotifyBeep(TheSdk(), ms); }); }
SCANLINK_API int IO_NotifyLight(int ms) {
  return Guarded(kNoDevice, [&] { return Notify(TheSdk(), ms, false); });
}
SCANLINK_API int IO_SetFTLight(int light, int on) {
  return Guarded(kNoDevice, [&] { return SetLight(TheSdk(), light, on); });
}
SCANLINK_API int IO_GetDevTopState() {
  // Shares DeviceState with IO_GetRFIDState; the data value passed selects which state is asked
  // for.
  return Guarded(kNoDevice, [] { return DeviceState(TheSdk(), kDataValueTopState); });
}
SCANLINK_API int IO_GetRFIDState() {
  return Guarded(kNoDevice, [] { return DeviceState(TheSdk(), kDataValueRfidState); });
}

// ---- queries --------------------------------------------------------------------------------

SCANLINK_API int IO_GetVersion(char* buffer, int length) {
  return Guarded(kVersionFailed, [&] { return GetVersion(TheSdk(), buffer, length); });
}

SCANLINK_API void IO_GetVidPid(int* vid, int* pid) {
  // Reports the fixed IDs the SDK looks for and asks no device, so it works with nothing attached.
  // Either pointer may be null.
  if (vid) *vid = kCameraVendorId;
  if (pid) *pid = kCameraProductId;
}

SCANLINK_API int IO_Support(int docType) { return docType >= 1 && docType <= 7 ? 1 : 0; }

SCANLINK_API int IO_GetSupportList(int* list) {
  if (list == nullptr) return 0;
  // The caller's array must have room for seven ints, since no length is passed in.
  for (int i = 0; i < 7; ++i) list[i] = kSupportedTypes[i];
  return 1;
}

// Accepts the call and does nothing, so programs that make it still link and run.
SCANLINK_API void IO_SetReg(unsigned char*) {}

SCANLINK_API void IO_CoincideCamera(int on) {
  GuardedVoid([on] {
    // Without a device link the request is dropped silently, as there is no result to report it
    // with.
    if (TheSdk().pUsb) TheSdk().pUsb->SwitchFilter(on);
  });
}

// ---- calibration ----------------------------------------------------------------------------

SCANLINK_API int IO_WriteCalibData(int gridImage) {
  return Guarded(kCalibrationCaptureFailed, [&] { return WriteCalibData(TheSdk(), gridImage); });
}
SCANLINK_API int IO_ReadCalibData(void* buffer, int length, int index) {
  // An exception is reported as kBadArgument, not as the capture failure that the other two
  // calibration exports use.
  return Guarded(kBadArgument, [&] { return ReadCalibData(TheSdk(), buffer, length, index); });
}
SCANLINK_API int IO_CreateCalibrateData() {
  return Guarded(kCalibrationCaptureFailed, [] { return CreateCalibrateData(TheSdk()); });
}
