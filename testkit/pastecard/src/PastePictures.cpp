// PastePictures.cpp - the portrait and the DataMatrix picture of the paste-card generator, for
// the generators of other forms.
#include "testkit/PastePictures.h"

#include "Raster.h"

namespace testkit {

std::vector<uint8_t> DrawPortraitRgb(int width, int height, uint64_t seed) {
  return pastecard::DrawPortrait(width, height, seed).rgb;
}

std::vector<uint8_t> LoadPictureRgb(const std::string& path, int& width, int& height) {
  pastecard::Raster r = pastecard::LoadPictureFile(path);
  width = r.width;
  height = r.height;
  return std::move(r.rgb);
}

std::vector<uint8_t> DataMatrixInk(const std::string& bytes, int& size) {
  return pastecard::DataMatrixPicture(bytes, false, size);
}

}  // namespace testkit
