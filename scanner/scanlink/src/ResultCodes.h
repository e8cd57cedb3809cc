// ResultCodes.h - the SDK's own result codes.
#pragma once

namespace scanlink {

enum Result : int {
  kOk = 0,
  kNoScanner = -2000,            // no window, no device, chip-reader traffic failed
  kCaptureBufferShort = -2001,
  kCaptureFailed = -2002,
  kOutOfRange = -2003,           // kind, document or image type; correction refused
  kNoCard = -2004,
  kSelectFailed = -2005,
  kCardReadFailed = -2006,
  kVersionFailed = -2008,
  kChipPhotoFailed = -2009,
  kRecognisersFailed = -2011,    // null record, or recogniser start-up failed
  kCalibrationLoadFailed = -2012,
  kCalibrationCaptureFailed = -2013,
  kLibraryMissing = -2014,       // a companion library is missing
  kFunctionMissing = -2015,      // a companion entry is missing
  kBadArgument = -3000,          // null name, unknown status byte, no device object
  kNoDevice = -4001,             // the device link: never opened, not found, or closed
  kControlFailed = -4002,        // a control transfer failed
  kBulkFailed = -4004,           // a bulk read failed or had no buffer
};

}  // namespace scanlink
