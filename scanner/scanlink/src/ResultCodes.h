// ResultCodes.h - the SDK's own result codes.
#pragma once

namespace scanlink {

constexpr int kOk = 0;
constexpr int kNoScanner = -2000;            // no window, no device, chip-reader traffic failed
constexpr int kCaptureBufferShort = -2001;
constexpr int kCaptureFailed = -2002;
constexpr int kOutOfRange = -2003;           // kind, document or image type; correction refused
constexpr int kNoCard = -2004;
constexpr int kSelectFailed = -2005;
constexpr int kCardReadFailed = -2006;
constexpr int kVersionFailed = -2008;
constexpr int kChipPhotoFailed = -2009;
constexpr int kRecognisersFailed = -2011;    // null record, or recogniser start-up failed
constexpr int kCalibrationLoadFailed = -2012;
constexpr int kCalibrationCaptureFailed = -2013;
// -2014 and -2015: Companions.h; -4001, -4002, -4004: Usb.h.
constexpr int kBadArgument = -3000;          // null name, unknown status byte, no device object

}  // namespace scanlink
