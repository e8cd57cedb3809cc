// SdkState.h - the SDK's process-wide state and the operations that open, close and query it.
//
//   SdkState     the four objects, the companion libraries and the bus factory for the device
//   TheSdk       the state of this process
//   HasScanner   open with a device; InitOcr: open for files and buffers only (no device)
//   CloseSdk     delete the four objects (the libraries stay loaded)
//   GetVersion   the camera's version bytes
//
// Results follow the SDK's result-code table (ResultCodes.h).
//
// Notes
//  1. The SDK folder is an argument, so the same operations serve the exports (which pass the
//     folder of the loaded SDK) and tests (which pass a folder of their own).
//  2. Freeing the libraries also clears the marks that say a library holds state for an object
//     (the capture object's calibration-loaded flag, the recognition object's engines-started
//     mark): the reloaded libraries hold nothing.
//  3. One caller at a time: the state is not guarded.
#pragma once

#include <memory>
#include <string>

#include "Companions.h"
#include "SdkObjects.h"
#include "Usb.h"

namespace scanlink {

struct SdkState {
  std::unique_ptr<CCapture> pCapture;
  std::unique_ptr<COcr> pOCR;
  std::unique_ptr<CCalibrate> pCalibrate;
  std::unique_ptr<CUsb> pUsb;
  Companions companions;
  std::string sdkFolder;  // the folder the companions were loaded from
  CUsb::BusFactory busFactory = MakeBusFromSettings;

  SdkState() = default;
  ~SdkState();
  SdkState(const SdkState&) = delete;
  SdkState& operator=(const SdkState&) = delete;

  // Deletes pCapture, pOCR, pCalibrate, pUsb in that order.
  void DeleteObjects();
  void FreeLibraries();
  // Everything but the bus factory back to the state after loading.
  void Reset();
};

SdkState& TheSdk();

int HasScanner(SdkState& sdk, const std::string& sdkFolder, void* window);
int InitOcr(SdkState& sdk, const std::string& sdkFolder);
void CloseSdk(SdkState& sdk);
int GetVersion(SdkState& sdk, char* buffer, int length);

}  // namespace scanlink
