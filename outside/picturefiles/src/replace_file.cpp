// replace_file.cpp - writing a file through a temporary file and a rename.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "picturefiles/picture.h"

namespace picturefiles {

bool ReplaceFile(const std::string& target, const std::function<bool(const std::string&)>& write) {
  static std::atomic<unsigned> counter{0};
  if (target.empty()) return false;
  std::string tmp = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  bool ok = false;
  try {
    ok = write(tmp);
  } catch (...) {
    ok = false;
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(tmp, target, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(tmp, ec);
  return ok;
}

}  // namespace picturefiles
