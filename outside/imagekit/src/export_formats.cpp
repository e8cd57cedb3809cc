// export_formats.cpp - BmpToImg, the fifteen export formats.
#include <array>
#include <string>

#include "imagekit/jpegbmpkit.h"
#include "paths.h"
#include "picturefiles/picture.h"

namespace {

// Writes a readable picture in one of fifteen numbered formats. Export checks the arguments,
// decodes the source and picks a writer by number: BMP, JPEG, PNG and TIFF have their own, and the
// rest go to Magick++ under the name in the table.
constexpr int kJpegExportQuality = 100;
constexpr int kIcoMaxSide = 256;

// Magick++ coder names of the formats that are not our own codecs, by format number.
constexpr std::array<const char*, 16> kMagickFormat = {
    nullptr, nullptr, "GIF", nullptr, nullptr, "ICO", nullptr, "TGA",
    "PCX",   "WBMP",  "WMF", "JP2",   "J2K",   "PGX", "PNM",   "SUN"};  // J2K: the bare codestream

bool Export(const char* source, const char* target, int format, int option) {
  // The range check also guards the table lookup below, whose 16 entries are indexed by the format
  // number itself.
  if (!source || !*source || !target || !*target || format < 1 || format > 15) return false;
  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(imagekit::FsPath(source), picture)) return false;
  const std::string to = imagekit::FsPath(target);
  switch (format) {
    case 1: return picturefiles::SaveBmp24(to, picture);
    case 3: return picturefiles::SaveJpeg(to, picture, kJpegExportQuality);
    case 4: return picturefiles::SavePng(to, picture);
    // Only TIFF uses the option: compression 7 at quality 90 is 90 * 65536 + 7 = 5898247.
    case 6: return picturefiles::SaveTiff(to, picture, option);
    case 5:
      if (picture.width > kIcoMaxSide || picture.height > kIcoMaxSide) return false;
      [[fallthrough]];
    // The numbers whose table entry is null have returned by now, so the name is set: 12, for
    // example, gives "J2K".
    default: return picturefiles::SaveByMagick(to, picture, kMagickFormat[size_t(format)]);
  }
}

}  // namespace

SUITE_EXPORT int BmpToImg(const char* bmpPath, const char* targetPath, int format, int option) {
  try {
    return Export(bmpPath, targetPath, format, option) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
