// PictureChecks.h - what every picture reader promises, checked after each load.
#pragma once

#include <algorithm>

#include "FuzzSupport.h"
#include "picturefiles/picture.h"

// Loads path into a picture that holds a 3 x 2 marker: a failed load must leave it as it was; a
// load that succeeds gives a picture within the limits whose buffer has exactly its size.
inline bool LoadAndCheckPicture(const std::string& path) {
  picturefiles::Picture picture;
  FUZZ_CHECK(picture.Resize(3, 2));
  std::fill(picture.bgr.begin(), picture.bgr.end(), uint8_t(0x5A));
  if (!picturefiles::LoadPicture(path, picture)) {
    FUZZ_CHECK(picture.width == 3 && picture.height == 2 && picture.bgr.size() == 18);
    FUZZ_CHECK(std::all_of(picture.bgr.begin(), picture.bgr.end(), [](uint8_t v) { return v == 0x5A; }));
    return false;
  }
  FUZZ_CHECK(picturefiles::SizeAllowed(picture.width, picture.height));
  FUZZ_CHECK(picture.bgr.size() == size_t(picture.width) * size_t(picture.height) * 3);
  return true;
}

// The input as a file whose first bytes are the format's signature, so the reader of that format
// (not another one chosen by sniffing) is the one that reads it.
inline void LoadWithSignature(const uint8_t* data, size_t size, std::string_view signature,
                              const char* name) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= signature.size()) std::copy(signature.begin(), signature.end(), bytes.begin());
  static ScratchFile file(name);
  file.Write(bytes);
  LoadAndCheckPicture(file.Path());
}

// Seeds written by a saver of the library: the file's bytes.
template <class Save>
FuzzBytes SavedBytes(const char* name, Save save) {
  ScratchFile file(name);
  picturefiles::Picture picture;
  picture.Resize(23, 17);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* p = picture.Row(y) + 3 * x;
      p[0] = uint8_t(x * 11);
      p[1] = uint8_t(y * 15);
      p[2] = uint8_t((x ^ y) * 9);
    }
  if (!save(file.Path(), picture)) return {};
  const std::string bytes = file.Read();
  return FuzzBytes(bytes.begin(), bytes.end());
}
