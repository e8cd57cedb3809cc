// work_files.cpp - the file moves and names the paste-card road's stages share.
#include "work_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "road/SheetRoad.h"

namespace pastecard {

// Small helpers that turn paths and texts to GBK, build work-file names and write or move files.
// Failures come back as a bool or an errno value, and PlaceJpeg falls back on WriteBytes when its
// rename fails.
std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }
std::string Gbk(const char* utf8) { return platform::Utf8ToGbkLossy(utf8); }

bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

bool IsBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  // A file that cannot be opened or holds fewer than two bytes fails the read and counts as no
  // BMP.
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

std::vector<std::string> WorkFiles(const std::string& workFolder, const char* stem, const char* extension) {
  std::vector<std::string> names;
  for (int i = 0; i < kSlotCount; ++i) names.push_back(stem + std::to_string(i) + extension);
  return platform::JoinPaths(workFolder, names);
}

std::string Tagged(const std::string& name, int worker) {
  if (worker == 0) return name;
  const size_t dot = name.rfind('.');
  // "a3.jpg" for worker 2 becomes "a3-w2.jpg". The name must hold a dot: without one the second
  // substr throws.
  return name.substr(0, dot) + "-w" + std::to_string(worker) + name.substr(dot);
}

int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Cleared so that an old errno is not taken for this write's; EIO stands in where none is set,
  // so a failure never returns 0.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return errno != 0 ? errno : EIO;
  int error = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno != 0 ? errno : EIO;
  // Closing flushes the buffer, so a full disk may show only here; an earlier error is kept.
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) platform::RemoveFile(path);
  return error;
}

int PlaceJpeg(const std::string& jpeg, const std::vector<uint8_t>& bytes, const std::string& target) {
  if (platform::RenameFile(jpeg, target)) return 0;
  const int error = WriteBytes(target, bytes);
  platform::RemoveFile(jpeg);
  return error;
}

}  // namespace pastecard
