// work_files.cpp - the file moves and names the paste-card road's stages share.
#include "work_files.h"

#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace pastecard {

std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }
std::string Gbk(const char* utf8) { return platform::Utf8ToGbkLossy(utf8); }

bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace pastecard
