// CameraFilter.h - the outside camera filter device that the link switches around each capture.
//
// This platform has no such filter: the filter of a link made with MakeAbsentCameraFilter never
// opens, so the filter switch stays off and captures run without filter calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace scanlink {

// The eight bytes sent with the filter's control code (both input and output buffer).
using FilterControlBytes = std::array<uint8_t, 8>;

class CameraFilter {
 public:
  virtual ~CameraFilter() = default;
  // Opens the filter device; false when it does not exist.
  virtual bool Open() = 0;
  // Sends the filter's control code with `bytes`; the result is not used.
  virtual void Control(FilterControlBytes& bytes) = 0;
  virtual void Close() = 0;
};

std::unique_ptr<CameraFilter> MakeAbsentCameraFilter();

}  // namespace scanlink
