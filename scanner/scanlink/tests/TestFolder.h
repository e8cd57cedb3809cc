// TestFolder.h - a fresh temporary folder per test, removed afterwards, and the SDK's
// companion libraries laid into it as a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace scanlink_test {

class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "scanlink-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(made);
  }
  ~TestFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  // Copies `source` into the folder under its own file name; returns the new path.
  std::string Copy(const std::string& source) const {
    const std::filesystem::path target = path_ / std::filesystem::path(source).filename();
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

// The companion libraries, by role; the paths come from the build.
enum class Companion { kMisc, kDib, kZdv, kImageProcess };

inline std::string CompanionFile(Companion c) {
  switch (c) {
    case Companion::kMisc: return VQ_MISC_LIB;
    case Companion::kDib: return VQ_DIB_LIB;
    case Companion::kZdv: return ZDV_STAND_IN;
    case Companion::kImageProcess: return IMAGE_PROCESS_STAND_IN;
  }
  return {};
}

// What a test lays out: every companion, one left out, or vq_dib replaced by one lacking an
// entry.
enum class Layout { kAll, kNoMisc, kNoDib, kNoZdv, kNoImageProcess, kDibLackingEntry };

inline void LayCompanions(const TestFolder& folder, Layout layout) {
  const std::pair<Companion, Layout> roles[] = {{Companion::kMisc, Layout::kNoMisc},
                                                {Companion::kDib, Layout::kNoDib},
                                                {Companion::kZdv, Layout::kNoZdv},
                                                {Companion::kImageProcess, Layout::kNoImageProcess}};
  for (const auto& [companion, missing] : roles) {
    if (layout == missing) continue;
    if (companion == Companion::kDib && layout == Layout::kDibLackingEntry) {
      folder.Copy(DIB_LACKING_FREE);
      continue;
    }
    folder.Copy(CompanionFile(companion));
  }
}

// The companions' file names as laid out, in loading order.
inline std::vector<std::string> CompanionFileNames() {
  return {"libvq_misc.so", "libvq_dib.so", "libvq_zdv.so", "libZDV_Image_Process.so"};
}

// RAII setting of an environment variable (unset when value is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    Set(value);
  }
  ~ScopedEnv() { Set(had_ ? old_.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) {
    if (value)
      setenv(name_.c_str(), value, 1);
    else
      unsetenv(name_.c_str());
  }
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace scanlink_test
