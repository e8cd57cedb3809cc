// conversions.cpp - the BMP, JPEG and PNG conversions and the in-place rewrite.
#include "imagekit/jpegbmpkit.h"
#include "paths.h"
#include "picturefiles/picture.h"

using picturefiles::FileFormat;
using picturefiles::Picture;

namespace {

// Converts picture files by decoding the source wholly into memory and encoding it again as BMP,
// JPEG or PNG, or in the format it came in. The exported entries are thin: each hands a body to
// Guarded, which turns its success or failure into 1 or 0, and Load, ToBmp and Rewrite do the
// shared work.
constexpr int kMix2JpegQuality = 100;

// Runs body and maps an exception to "nothing written".
template <class Body>
int Guarded(Body body) {
  try {
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

bool Load(const char* path, Picture& picture) {
  // The tests run left to right, so a null or empty path never reaches the loader.
  return path && *path && picturefiles::LoadPicture(imagekit::FsPath(path), picture);
}

bool ToBmp(const char* source, const char* target) {
  Picture picture;
  // Loading comes first and ends before the save begins, which lets source and target be the same
  // file.
  return Load(source, picture) && target && *target &&
         picturefiles::SaveBmp24(imagekit::FsPath(target), picture);
}

bool Rewrite(const char* source, const char* target) {
  if (!source || !*source || !target || !*target) return false;
  const std::string from = imagekit::FsPath(source), to = imagekit::FsPath(target);
  Picture picture;
  // The format is taken from the source before anything is written, because with equal paths the
  // save replaces those bytes.
  const FileFormat format = picturefiles::SniffFile(from);
  if (!picturefiles::LoadPicture(from, picture)) return false;
  switch (format) {
    case FileFormat::kBmp: return picturefiles::SaveBmp24(to, picture);
    case FileFormat::kJpeg: return picturefiles::SaveJpeg(to, picture, kMix2JpegQuality);
    case FileFormat::kPng: return picturefiles::SavePng(to, picture);
    // Option 1 has compression 1, TIFF's code for none, in its low 16 bits and no JPEG quality in
    // the high ones.
    case FileFormat::kTiff: return picturefiles::SaveTiff(to, picture, 1);
    default: return false;
  }
}

}  // namespace

SUITE_EXPORT int JpgToBmp(const char* jpegPath, const char* bmpPath) {
  return Guarded([&] { return ToBmp(jpegPath, bmpPath); });
}

SUITE_EXPORT int BmpToJpg(const char* bmpPath, const char* jpegPath, int quality) {
  return Guarded([&] {
    Picture picture;
    return Load(bmpPath, picture) && jpegPath && *jpegPath &&
           picturefiles::SaveJpeg(imagekit::FsPath(jpegPath), picture, quality);
  });
}

SUITE_EXPORT int IncreaseBpp(const char* sourcePath, const char* targetPath, int bitsPerPixel) {
  // Any other depth is refused before a file is opened.
  if (bitsPerPixel != 24) return 0;
  return Guarded([&] { return ToBmp(sourcePath, targetPath); });
}

SUITE_EXPORT int JpgToPng(const char* sourcePath, const char* pngPath) {
  return Guarded([&] {
    Picture picture;
    // The last argument asks for pure white to become transparent; the PNG rewrite in Rewrite
    // leaves it out and so keeps white opaque.
    return Load(sourcePath, picture) && pngPath && *pngPath &&
           picturefiles::SavePng(imagekit::FsPath(pngPath), picture, true);
  });
}

SUITE_EXPORT int Mix2(const char* sourcePath, const char* targetPath) {
  return Guarded([&] { return Rewrite(sourcePath, targetPath); });
}

SUITE_EXPORT int Mix2Bitmap(unsigned char* pixels, int width, int height) {
  // The BMP rewrite of Mix2 keeps a 24-bit picture's pixels: nothing to change in memory.
  return pixels && picturefiles::SizeAllowed(width, height) ? 1 : 0;
}

SUITE_EXPORT int Mix(const char* sourcePath, const char* targetPath) {
  return Guarded([&] { return Rewrite(sourcePath, targetPath); });
}
