// TitleLocator.cpp - the locate call.
#include "TitleLocator.h"

namespace titleseek {
namespace {

// Buffer row i holds picture row height - 1 - i counted from the top.
void ToGrey(const CRgbPicture& picture, int width, int height, std::vector<uint8_t>& grey) {
  grey.assign(size_t(width) * size_t(height), 0);
  for (int i = 0; i < height; ++i) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = picture.GetPixel(x, height - 1 - i);
      // The sum is at most 765, so the quotient fits a byte.
      grey[size_t(i) * size_t(width) + size_t(x)] =
          uint8_t(((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
    }
  }
}

}  // namespace

// The scales must be taken before the first Resize, which overwrites the original size. A 2048 x
// 1024 picture gives xs_ = 4 and ys_ = 2, so a 400 x 60 template shrinks to 100 x 30.
int CTitleLocator::Locate(const std::string& picturePath, TitleLocateResult& result) {
  if (scannedPicture_.LoadFile(picturePath) == 0) return 0;
  xs_ = float(scannedPicture_.Width()) / float(workingWidth_);
  ys_ = float(scannedPicture_.Height()) / float(workingHeight_);
  scannedPicture_.Resize(workingWidth_, workingHeight_);
  // Resize also returns 0 when the size already fits, so the size itself is checked.
  if (scannedPicture_.Width() != workingWidth_ || scannedPicture_.Height() != workingHeight_) {
    return 0;
  }
  if (templatePicture_.LoadFile(templatePath_) == 0) return 0;
  tw_ = int(float(templatePicture_.Width()) / xs_);
  th_ = int(float(templatePicture_.Height()) / ys_);
  if (tw_ < 1 || th_ < 1) return 0;
  templatePicture_.Resize(tw_, th_);
  if (templatePicture_.Width() != tw_ || templatePicture_.Height() != th_) return 0;
  W_ = workingWidth_;
  H_ = workingHeight_;
  ToGrey(scannedPicture_, W_, H_, picture_);
  ToGrey(templatePicture_, tw_, th_, template_);
  // Clears the box and skew of the previous call. A count of 0 lets SearchTitle derive it from the
  // template's shape.
  record_ = TitleSearchRecord{};
  record_.n = count_ >= 1 ? count_ : 0;
  if (SearchTitle(picture_, W_, H_, record_, template_, tw_, th_) == 0) return 0;
  const TitleBox& box = record_.box;
  result.left = int32_t(float(box.x0) * xs_);
  result.right = int32_t(float(box.x1) * xs_);
  // Box rows count from the bottom, result rows from the top. With yLow = 400, th_ = 30 and ys_ =
  // 2, top is (512 - 430) * 2 = 164 and bottom is (512 - 400) * 2 = 224.
  result.top = int32_t(float(kWorkingSide - box.yLow - th_) * ys_);
  result.bottom = int32_t(float(kWorkingSide - box.yLow) * ys_);
  result.skew = record_.skew;
  return 1;
}

}  // namespace titleseek
