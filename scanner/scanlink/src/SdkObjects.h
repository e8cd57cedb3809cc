// SdkObjects.h - the SDK's capture, recognition and calibration objects in their initial state.
//
// The frame creates and deletes them; capture and conversion, recognition and the calibration
// procedure work on these members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Protocol.h"

namespace scanlink {

constexpr size_t kGreyFrameBytes = 1310720;   // 1024 rows of 1280 bytes
constexpr size_t kColourFrameBytes = 3932160; // 1024 rows of 3840 bytes (B, G, R)
constexpr size_t kHeadPhotoBytes = 727040;
constexpr size_t kCalibrationBlockCapacity = 2000;
constexpr int kDistortionBlockLength = 1908;

class CCapture {
 public:
  CCapture() : raw(kFrameBytes, 0) {}
  virtual ~CCapture() = default;

  std::vector<uint8_t> raw;     // receives every frame from the camera
  int calibrationLoaded = 0;    // 1 once the correction library holds this object's calibration
};

// Head-photo rectangle of the last recognition from memory.
struct HeadRect {
  int32_t height = 0, width = 0, top = 0, bottom = 0, left = 0, right = 0;
};

class COcr {
 public:
  COcr() : headPhoto(kHeadPhotoBytes, 0) {}
  virtual ~COcr() = default;

  int enginesStarted = 0;
  std::vector<uint8_t> headPhoto;
  HeadRect head;
};

class CCalibrate {
 public:
  CCalibrate()
      : gridFrame(kGreyFrameBytes, 0),
        whiteFrame(kGreyFrameBytes, 0),
        colourFrame(kColourFrameBytes, 0),
        block(kCalibrationBlockCapacity, 0) {}
  virtual ~CCalibrate() = default;

  std::vector<uint8_t> gridFrame;
  std::vector<uint8_t> whiteFrame;   // average of four grey frames of the white card
  std::vector<uint8_t> colourFrame;  // average of four colour frames of the white card
  int haveGrid = 0;
  int haveWhite = 0;
  int haveGreyAverage = 0;
  int blockLoaded = 0;
  std::vector<uint8_t> block;
  int blockLength = kDistortionBlockLength;
};

}  // namespace scanlink
