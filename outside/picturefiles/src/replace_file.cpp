// replace_file.cpp - writing a file through a temporary file and a rename.
#include <filesystem>
#include <string>
#include <system_error>

#include "picturefiles/picture.h"
#include "platform/files.h"

namespace picturefiles {

bool ReplaceFile(const std::string& target, const std::function<bool(const std::string&)>& write) {
  if (target.empty()) return false;
  const std::string tmp = platform::TemporaryName(target);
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
