// LoadedLibrary.h - the correction library copied into a folder of its own (with the
// configuration a test writes beside it) and loaded as the SDK loads it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imgcalib/ZDV_Image_Process.h"
#include "platform/module.h"

namespace imgcalib_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "imgcalib-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string DefaultIni() { return ReadText(DEFAULT_INI); }

// The default configuration with one line added at the start of a section.
inline std::string IniWith(const std::string& section, const std::string& line) {
  std::string ini = DefaultIni();
  const std::string head = "[" + section + "]\r\n";
  ini.insert(ini.find(head) + head.size(), line + "\r\n");
  return ini;
}

class LoadedLibrary {
 public:
  // ini empty: no configuration file (the library writes its defaults).
  explicit LoadedLibrary(const std::string& ini = {}) {
    const std::string target = folder_.File("libZDV_Image_Process.so");
    std::filesystem::copy_file(IMAGE_PROCESS_LIB, target);
    if (!ini.empty()) std::ofstream(folder_.File("ZDV_Image_Process.ini"), std::ios::binary) << ini;
    module_.reset(platform::LoadModule(folder_.Path().string(), "ZDV_Image_Process.dll"));
  }
  bool Loaded() const { return module_ != nullptr; }
  const TempFolder& Folder() const { return folder_; }

  template <class Fn>
  Fn* Get(const char* name) const {
    Fn* fn = reinterpret_cast<Fn*>(platform::GetProc(module_.get(), name));
    if (fn == nullptr) ADD_FAILURE() << "missing " << name;
    return fn;
  }
  int InitCalibrateParam(const zdv_calibrate_param* b, int size, const char* file) const {
    return Get<decltype(zdv_init_calibrate_param)>("zdv_init_calibrate_param")(b, size, file);
  }
  int ImageProcess(uint8_t* image, int mode, int type, uint8_t* out, int* w, int* h) const {
    return Get<decltype(zdv_image_process)>("zdv_image_process")(image, mode, type, out, w, h);
  }
  int CreateBrightnessData(const uint8_t* ir, const uint8_t* colour, const zdv_calibrate_param* b,
                           int size, const char* file, int width = 1280, int height = 1024) const {
    return Get<decltype(zdv_create_brightness_data)>("zdv_create_brightness_data")(
        ir, colour, width, height, b, size, file);
  }
  int CreateDistortData(uint8_t* grid, const uint8_t* white, zdv_calibrate_param* b, int* size) const {
    return Get<decltype(zdv_create_distort_data)>("zdv_create_distort_data")(grid, white, 1280, 1024, b, size);
  }

 private:
  TempFolder folder_;
  platform::ModulePtr module_;
};

// A block of an evenly spaced grid: corner (r, c) at (x0 + pitch c, y0 + pitch r).
inline zdv_calibrate_param EvenBlock(int x0 = 64, int y0 = 40, int pitch = 48) {
  zdv_calibrate_param b{};
  b.tag = 0x02040000;
  b.width = 1280;
  b.height = 1024;
  for (int r = 0; r < 19; ++r)
    for (int c = 0; c < 25; ++c) {
      b.x[r][c] = static_cast<int16_t>(x0 + pitch * c);
      b.y[r][c] = static_cast<int16_t>(y0 + pitch * r);
    }
  return b;
}

}  // namespace imgcalib_test
