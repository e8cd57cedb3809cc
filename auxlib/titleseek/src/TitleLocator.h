// TitleLocator.h - the library's one locator object: the stored template path and count, and
// the locate call from the two picture files to the result block.
//
// Index
//   CTitleLocator::SetTemplateFile, SetTextCount, Locate
//
// Notes
//  1. Paths are file-system paths. The template is read again by every locate call.
//  2. Locate resamples the picture to kWorkingSide x kWorkingSide and the template by the same
//     scales (xs = width / 512, ys = height / 512).
//  3. Both become grey buffers ((r + g + b) div 3, lowest row first) for SearchTitle; the title
//     box comes back in picture pixels by the two scales.
//  4. The result block is written only when Locate returns 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RgbPicture.h"
#include "TitleSearch.h"
#include "titleseek/TitleSeek.h"

namespace titleseek {

constexpr int kWorkingSide = 512;

class CTitleLocator {
 public:
  CTitleLocator() = default;
  virtual ~CTitleLocator() = default;

  void SetTemplateFile(const std::string& path) { templatePath_ = path; }
  void SetTextCount(int count) { count_ = count >= 1 ? count : 0; }
  int TextCount() const { return count_; }
  int Locate(const std::string& picturePath, TitleLocateResult& result);

  // The state of the last locate call, for inspection.
  const TitleSearchRecord& Record() const { return record_; }
  float XScale() const { return xs_; }
  float YScale() const { return ys_; }

 private:
  std::vector<uint8_t> picture_;
  int W_ = 0;
  int H_ = 0;
  std::vector<uint8_t> template_;
  int tw_ = 0;
  int th_ = 0;
  TitleSearchRecord record_;
  float ys_ = 0;
  float xs_ = 0;
  CRgbPicture templatePicture_;
  CRgbPicture scannedPicture_;
  int workingHeight_ = kWorkingSide;
  int workingWidth_ = kWorkingSide;
  int count_ = 0;
  std::string templatePath_;
};

}  // namespace titleseek
