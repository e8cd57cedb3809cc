/*
 * Collects camera frames into the calibration object and turns them, through the companion
 * library, into a distortion block and a brightness file. WriteCalibData fills the chart frame or
 * the white frame, in either order, and builds the block once both are held; CreateCalibrateData
 * combines the block with colour and grey averages. The collected state sits in sdk.pCalibrate,
 * which a failed capture replaces with a fresh object.
 */
#include "Calibration.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Capture.h"
#include "CommonAppData.h"
#include "Protocol.h"
#include "ResultCodes.h"

namespace scanlink {

namespace {

constexpr int kAveragedFrames = 4;

// Four captures of one side averaged into target; false when a capture failed.
bool CaptureAverage(SdkState& sdk, bool grey, std::vector<uint8_t>& target) {
  // Four bytes can add up to 1020, so the sums need more than eight bits. The final division
  // truncates: 10, 11, 11, 11 give 43 / 4 = 10. The target is written only after the fourth
  // capture, so a failure leaves it unchanged.
  std::vector<uint32_t> sums(target.size(), 0);
  std::vector<uint8_t> frame(target.size());
  for (int i = 0; i < kAveragedFrames; ++i) {
    std::fill(frame.begin(), frame.end(), uint8_t{0});
    const int length = static_cast<int>(frame.size());
    const int code = grey ? CaptureImage(sdk, frame.data(), length, nullptr, 0)
                          : CaptureImage(sdk, nullptr, 0, frame.data(), length);
    if (code != kOk) return false;
    for (size_t p = 0; p < frame.size(); ++p) sums[p] += frame[p];
  }
  for (size_t p = 0; p < target.size(); ++p) target[p] = static_cast<uint8_t>(sums[p] / kAveragedFrames);
  return true;
}

// Destroys the old object, so references to it dangle; callers return right after this call.
void StartOver(SdkState& sdk) { sdk.pCalibrate = std::make_unique<CCalibrate>(); }

}  // namespace

int WriteCalibData(SdkState& sdk, int gridImage) {
  if (!sdk.pCalibrate || !sdk.pCapture || !sdk.companions.Bound()) return kCalibrationCaptureFailed;
  CCalibrate& c = *sdk.pCalibrate;
  if (gridImage != 0) {
    std::fill(c.gridFrame.begin(), c.gridFrame.end(), uint8_t{0});
    const int code = CaptureImage(sdk, c.gridFrame.data(), static_cast<int>(c.gridFrame.size()),
                                  nullptr, 0);
    if (code != kOk) {
      StartOver(sdk);
      return code;
    }
    c.haveGrid = 1;
  } else {
    if (!CaptureAverage(sdk, true, c.whiteFrame)) {
      StartOver(sdk);
      return kCalibrationCaptureFailed;
    }
    c.haveWhite = 1;
    c.haveGreyAverage = 1;
  }
  // With one kind of frame still to come, kOk means only that this step succeeded; no block is
  // built yet.
  if (!c.haveGrid || !c.haveWhite) return kOk;
  std::vector<uint8_t> grid = c.gridFrame;
  std::vector<uint8_t> block(kCalibrationBlockCapacity, 0);
  int length = static_cast<int>(kCalibrationBlockCapacity);
  const int code = sdk.companions.Entries().zdv_create_distort_data(
      grid.data(), c.whiteFrame.data(), kFrameWidth, kFrameHeight,
      reinterpret_cast<zdv_calibrate_param*>(block.data()), &length);
  if (code != 0) return code;
  // The length comes back from the library, so it is bounded before it sizes the memcpy out of the
  // local block.
  length = std::clamp(length, 0, static_cast<int>(kCalibrationBlockCapacity));
  c.blockLength = length;
  std::memcpy(c.block.data(), block.data(), static_cast<size_t>(length));
  if (!sdk.pUsb) return kOk;
  return sdk.pUsb->WriteBlock(c.block.data(), c.blockLength, kDistortionBlockIndex);
}

int ReadCalibData(SdkState& sdk, void* buffer, int length, int index) {
  if (!sdk.pUsb) return kBadArgument;
  return sdk.pUsb->ReadBlock(buffer, length, index);
}

int CreateCalibrateData(SdkState& sdk) {
  if (!sdk.pCalibrate || !sdk.pCapture || !sdk.companions.Bound()) return kCalibrationCaptureFailed;
  const std::string file = BrightnessFilePath();
  {
    CCalibrate& c = *sdk.pCalibrate;
    if (ReadCalibData(sdk, c.block.data(), c.blockLength, kDistortionBlockIndex) == 0)
      c.blockLoaded = 1;
  }
  if (!CaptureAverage(sdk, false, sdk.pCalibrate->colourFrame)) {
    StartOver(sdk);
    return kCalibrationCaptureFailed;
  }
  // An earlier white-card step of WriteCalibData has already left its grey average in whiteFrame,
  // so those four captures are then skipped.
  if (!sdk.pCalibrate->haveGreyAverage && !CaptureAverage(sdk, true, sdk.pCalibrate->whiteFrame)) {
    StartOver(sdk);
    return kCalibrationCaptureFailed;
  }
  CCalibrate& c = *sdk.pCalibrate;
  const int code = sdk.companions.Entries().zdv_create_brightness_data(
      c.whiteFrame.data(), c.colourFrame.data(), kFrameWidth, kFrameHeight,
      reinterpret_cast<const zdv_calibrate_param*>(c.block.data()), kDistortionBlockLength,
      file.c_str());
  // Makes the next ProcessImage call load the calibration again instead of working on with the one
  // the library holds.
  sdk.pCapture->calibrationLoaded = 0;
  return code;
}

}  // namespace scanlink
