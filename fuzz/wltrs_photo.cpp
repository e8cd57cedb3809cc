// The chip-photo decoder on hostile photo files: it refuses them or writes a picture that the
// picture reader loads back.
#include <filesystem>

#include "FuzzSupport.h"
#include "WltRS.h"
#include "picturefiles/picture.h"
#include "testkit/CardCam.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  FuzzBytes photo = testkit::MakeChipPhoto();
  photo.resize(1024, 0);
  FuzzBytes small = testkit::MakeChipPhoto(3, 5);
  small.resize(1024, 0);
  return {photo, small};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile file("Picture.wlt");
  static const std::string picture = ScratchFile::Folder() + "/Picture.bmp";
  std::filesystem::remove(picture);
  file.Write(data, size);
  const int result = GetBmp(file.Path().c_str(), 1);
  if (result != WLTRS_DECODED) {
    FUZZ_CHECK(result == WLTRS_UNREADABLE || result == WLTRS_FOREIGN || result == WLTRS_UNWRITABLE);
    FUZZ_CHECK(!std::filesystem::exists(picture));
    return 0;
  }
  FUZZ_CHECK(size == 1024);
  picturefiles::Picture loaded;
  FUZZ_CHECK(picturefiles::LoadPicture(picture, loaded));
  return 0;
}
