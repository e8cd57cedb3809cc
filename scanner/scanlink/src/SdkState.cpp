/*
 * Opens, closes and queries the SDK through the state passed in. Both openings load the companion
 * libraries first and replace the four objects only when that succeeded, so a failed load keeps
 * earlier objects but with their library marks cleared. HasScanner also needs the camera to open,
 * and undoes both steps when it does not.
 */
#include "SdkState.h"

#include "Protocol.h"
#include "ResultCodes.h"

namespace scanlink {

SdkState::~SdkState() {
  DeleteObjects();
  FreeLibraries();
}

void SdkState::DeleteObjects() {
  pCapture.reset();
  pOCR.reset();
  pCalibrate.reset();
  pUsb.reset();
}

void SdkState::FreeLibraries() {
  companions.FreeAll();
  // Reset and the destructor delete the objects first, so either pointer may be null here.
  if (pCapture) pCapture->calibrationLoaded = 0;
  if (pOCR) pOCR->enginesStarted = 0;
}

void SdkState::Reset() {
  DeleteObjects();
  FreeLibraries();
}

SdkState& TheSdk() {
  static SdkState sdk;
  return sdk;
}

namespace {

// Steps shared by both openings: free, load from the SDK folder, bind.
int LoadCompanions(SdkState& sdk, const std::string& sdkFolder) {
  sdk.FreeLibraries();
  sdk.sdkFolder = sdkFolder;
  return sdk.companions.Load(sdkFolder);
}

void CreateObjects(SdkState& sdk) {
  sdk.pCapture = std::make_unique<CCapture>();
  sdk.pOCR = std::make_unique<COcr>();
  sdk.pUsb = std::make_unique<CUsb>(sdk.busFactory);
  sdk.pCalibrate = std::make_unique<CCalibrate>();
}

void DeleteObjectsForOpening(SdkState& sdk) {
  sdk.pCapture.reset();
  sdk.pOCR.reset();
  sdk.pUsb.reset();
  sdk.pCalibrate.reset();
}

}  // namespace

int HasScanner(SdkState& sdk, const std::string& sdkFolder, void* window) {
  const int loaded = LoadCompanions(sdk, sdkFolder);
  if (loaded != kOk) return loaded;
  // Tested after the load, so a null window leaves the libraries loaded and earlier objects in
  // place.
  if (window == nullptr) return kNoScanner;
  DeleteObjectsForOpening(sdk);
  CreateObjects(sdk);
  if (sdk.pUsb->Open(window) == 0) return kOk;
  DeleteObjectsForOpening(sdk);
  sdk.FreeLibraries();
  return kNoScanner;
}

int InitOcr(SdkState& sdk, const std::string& sdkFolder) {
  const int loaded = LoadCompanions(sdk, sdkFolder);
  if (loaded != kOk) return loaded;
  DeleteObjectsForOpening(sdk);
  CreateObjects(sdk);
  return kOk;
}

void CloseSdk(SdkState& sdk) { sdk.DeleteObjects(); }

int GetVersion(SdkState& sdk, char* buffer, int length) {
  if (!sdk.pUsb) return kNoScanner;
  // The command makes the camera ready the bytes that the bulk read then fetches.
  if (sdk.pUsb->Command(GET_VERSION) != 0) return kVersionFailed;
  if (sdk.pUsb->BulkRead(buffer, length) != 0) return kVersionFailed;
  return kOk;
}

}  // namespace scanlink
