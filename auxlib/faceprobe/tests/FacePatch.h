// Patches and network files written by the face check tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "imaging/bitmap.h"

namespace faceprobe_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "faceprobe-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(*this / name, std::ios::binary) << text;
    return *this / name;
  }

 private:
  std::string path_;
};

// An 8-bit grey BMP whose pixel (x, y), counted from the top-left, is value(x, y).
inline std::string WritePatch(const TempFolder& folder, const std::string& name, int width,
                              int height, const std::function<uint8_t(int, int)>& value) {
  C256BitMap bitmap;
  EXPECT_GT(bitmap.Create(width, height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, value(x, y));
  }
  EXPECT_TRUE(bitmap.SaveToFile(folder / name));
  return folder / name;
}

}  // namespace faceprobe_test
