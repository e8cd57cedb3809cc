// A fresh program folder for one test, with chosen libraries of the build copied into it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/module.h"
#include "platform/paths.h"

class TestProgramFolder {
 public:
  TestProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "readers-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    platform::SetProgramFolder(dir_);
  }
  ~TestProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Copies build/lib/<file of fromDll> into the folder as the file of asDll.
  bool AddLibrary(const std::string& fromDll, const std::string& asDll) const {
    const char* libDir = std::getenv("SUITE_LIB_DIR");
    if (!libDir) return false;
    std::error_code ec;
    std::filesystem::copy_file(std::string(libDir) + "/" + platform::ModuleFileName(fromDll),
                               dir_ + "/" + platform::ModuleFileName(asDll),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  const std::string& Path() const { return dir_; }

 private:
  std::string dir_;
};
