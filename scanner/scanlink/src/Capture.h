// Capture.h - frame capture and conversion, processing through the correction library, image
// files, and the beeper, light and state operations.
//
//   CaptureFrame        one grey (infrared) or colour (white light) frame into a caller buffer
//   CaptureImage        colour then grey, each when its buffer is given
//   CaptureImageTime    grey then colour, with transfer and conversion milliseconds
//   ConvertToGrey / ConvertToColour   the camera's Cb, Y0, Cr, Y1 frame to grey or B, G, R
//   ProcessImage        load the calibration when needed, correct and crop a frame
//   GetIdImageBuffer / GetIdImageFile / GetIdResult   capture, process, save (and recognise)
//   WriteBmp            the SDK's own 8- and 24-bit BMP writer
//   NotifyBeep / SetLight / Notify / NotifyLight / DeviceState
//
// Notes
//  1. A capture whose command or bulk read fails sends CAPTURE_FAILED and reports -2002; the
//     caller's buffer is then not written. CaptureImage reports -2001 when a requested side's
//     buffer is short, else -2002 when a requested side failed or none was requested.
//  2. The head-photo copies of GetIdResult clamp the recogniser's rectangle to the processed
//     image and copy into a buffer sized for the clamped rectangle.
//  3. File names are GBK; a name ending exactly in ".bmp" goes to the BMP writer, every other
//     to vq_dib's VQ_DibSave (GetIdResult appends ".jpeg" unless the name ends in ".jpg" or
//     "jpeg").
//  4. A light outside -2..1 or a state other than 0 or 1 sends nothing and gives -3000.
#pragma once

#include <cstdint>
#include <string>

#include "SdkState.h"
#include "scanlink/ScanLink.h"

namespace scanlink {

enum class FrameLight { kInfrared, kWhite };

struct SideTiming {
  int* transferMs = nullptr;
  int* convertMs = nullptr;
};

int CaptureFrame(SdkState& sdk, FrameLight light, uint8_t* buffer, int length,
                 const SideTiming* timing = nullptr);
int CaptureImage(SdkState& sdk, uint8_t* gray, int grayLen, uint8_t* color, int colorLen);
int CaptureImageTime(SdkState& sdk, uint8_t* gray, int grayLen, uint8_t* color, int colorLen,
                     int* grayTransferMs, int* grayConvertMs, int* colorTransferMs,
                     int* colorConvertMs);

void ConvertToGrey(const uint8_t* raw, uint8_t* grey);
void ConvertToColour(const uint8_t* raw, uint8_t* bgr);

int ProcessImage(SdkState& sdk, uint8_t* image, int kind, int docType, uint8_t* out, int* width,
                 int* height);
int GetIdImageBuffer(SdkState& sdk, int type, int docType, uint8_t* out, int* width, int* height);
int GetIdImageFile(SdkState& sdk, int type, int docType, int quality, const char* fileName);
int GetIdResult(SdkState& sdk, int docType, const char* grayFile, const char* colorFile,
                const char* headGrayFile, const char* headColorFile, int quality,
                IDResult* result);

int WriteBmp(const char* fileName, const uint8_t* pixels, int bitCount, int width, int height,
             int dpiX, int dpiY);

void NotifyBeep(SdkState& sdk, int ms);
int SetLight(SdkState& sdk, int light, int on);
int Notify(SdkState& sdk, int ms, bool beep);
int DeviceState(SdkState& sdk, int value);

}  // namespace scanlink
