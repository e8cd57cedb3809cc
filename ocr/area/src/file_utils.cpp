// file_utils.cpp - path parts, numbered file names, and removing a folder.
//
//   FindLastChar, GetFileExtension, PathReplaceExtension, PathToFileName, PathToFolder,
//   PathToExtensionStr, PathToFileNameStr, PathToFolderStr, ShortIdFromPath, OutputXmlPath
//   HasNumberSuffix, IncrementNumberSuffix, NextNumberedName, MakeWritableFileName
//   IncrementNameDigits, FindFreeNumberedName, DeleteFolder
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "area/image_utils.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace area {
namespace {

namespace fs = std::filesystem;

// ThreeDigits wraps at 1000, so this many tries takes a numbered name through each of its numbers
// once.
constexpr int kMaxNumberedTries = 1000;

// A path cut into drive ("C:"), folder (up to its last separator), file name and extension.
struct PathParts {
  // The extension keeps its dot and the folder its closing separator, so JoinParts gets the path
  // back by joining the four parts.
  std::string drive, folder, name, extension;
};

// "C:\scan\p_001.tif" becomes "C:", "\scan\", "p_001" and ".tif". Parts that are missing stay
// empty.
PathParts SplitPath(const std::string& path) {
  PathParts p;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    p.drive = path.substr(0, 2);
    start = 2;
  }
  const size_t slash = path.find_last_of("\\/");
  size_t nameStart = start;
  if (slash != std::string::npos && slash >= start) {
    p.folder = path.substr(start, slash + 1 - start);
    nameStart = slash + 1;
  }
  const size_t dot = path.rfind('.');
  // A dot before the file name belongs to a folder: "dir.v1\page" has no extension.
  if (dot != std::string::npos && dot >= nameStart) {
    p.name = path.substr(nameStart, dot - nameStart);
    p.extension = path.substr(dot);
  } else {
    p.name = path.substr(nameStart);
  }
  return p;
}

std::string JoinParts(const PathParts& p) { return p.drive + p.folder + p.name + p.extension; }

// Copies the terminator too. The buffer must have room for the text; the callers here write back a
// part of the path it already held, which cannot be longer.
void CopyOut(char* path, const std::string& text) { std::memcpy(path, text.c_str(), text.size() + 1); }

// Creates or empties the regular file at the path (GBK); nothing else is opened.
bool CreateOrEmpty(const std::string& gbkPath) {
  const std::string path = platform::GbkPathToUtf8(gbkPath);
  struct stat st {};
  // lstat looks at a link itself, so a link is refused like a folder or a pipe. A missing file
  // passes and is created below.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  // O_NOFOLLOW makes the open fail if a link has taken the name since the lstat above.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// O_NONBLOCK keeps the open from waiting on a pipe that has no writer. A failure of any kind gives
// false, not just a missing file.
bool CanOpenForReading(const std::string& gbkPath) {
  const std::string path = platform::GbkPathToUtf8(gbkPath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// 0 to 999 with leading zeros.
std::string ThreeDigits(int number) {
  const char text[4] = {char('0' + number / 100 % 10), char('0' + number / 10 % 10), char('0' + number % 10), 0};
  return text;
}

}  // namespace

// Returns a byte offset. Searching for the character 0 finds the terminator and so gives the
// length.
int32_t FindLastChar(const char* text, char c) {
  if (!text) return -1;
  const char* p = std::strrchr(text, c);
  return p ? int32_t(p - text) : -1;
}

// The result comes without its dot. "a." counts as having an extension and gives 1 with an empty
// out; "a" gives 0.
int GetFileExtension(const char* path, std::string& out) {
  out.clear();
  if (!path) return 0;
  const PathParts p = SplitPath(path);
  if (p.extension.empty()) return 0;
  out = p.extension.substr(1);
  return 1;
}

// The new extension must bring its own dot, since JoinParts adds none; an empty one strips the
// old.
int PathReplaceExtension(std::string& path, const std::string& extension) {
  PathParts p = SplitPath(path);
  p.extension = extension;
  path = JoinParts(p);
  return 1;
}

int PathToFileName(char* path) {
  if (!path) return 0;
  CopyOut(path, SplitPath(path).name);
  return 1;
}

int PathToFolder(char* path) {
  if (!path) return 0;
  std::string s = path;
  const int ok = PathToFolderStr(s);
  CopyOut(path, s);
  return ok;
}

// Gives 1 even when there is no extension and path ends up empty, unlike PathToFileNameStr.
int PathToExtensionStr(std::string& path) {
  path = SplitPath(path).extension;
  return 1;
}

int PathToFileNameStr(std::string& path) {
  path = SplitPath(path).name;
  return path.empty() ? 0 : 1;
}

// A path without a drive letter keeps its folder: paths of this system have none.
int PathToFolderStr(std::string& path) {
  const PathParts p = SplitPath(path);
  // A drive alone is not enough: "C:page.tif" is cleared and gives 0.
  if (p.folder.empty()) {
    path.clear();
    return 0;
  }
  path = p.drive + p.folder;
  return 1;
}

std::string ShortIdFromPath(const std::string& path) {
  const std::string name = SplitPath(path).name;
  const bool digit = !name.empty() && std::isdigit(static_cast<unsigned char>(name[0]));
  return platform::GbkTruncate(name, digit ? 8 : 9);
}

std::string OutputXmlPath(const std::string& name) {
  if (!platform::SafeFileName(name)) return {};
  return platform::ProgramPath("output\\" + name + ".XML");
}

// Expects a name without extension, since the underscore must stand exactly four characters from
// the end.
bool HasNumberSuffix(const std::string& fileName) {
  const size_t n = fileName.size();
  if (n < 4 || fileName[n - 4] != '_') return false;
  for (size_t i = n - 3; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(fileName[i]))) return false;
  return true;
}

std::string IncrementNumberSuffix(const std::string& fileName) {
  if (!HasNumberSuffix(fileName)) return fileName;
  // The number wraps: "p_009" gives "p_010" and "p_999" gives "p_000".
  const int number = (std::atoi(fileName.c_str() + fileName.size() - 3) + 1) % 1000;
  return fileName.substr(0, fileName.size() - 3) + ThreeDigits(number);
}

// Repeated calls take "p.tif" to "p_000.tif", then "p_001.tif".
std::string NextNumberedName(const std::string& path) {
  PathParts p = SplitPath(path);
  p.name = HasNumberSuffix(p.name) ? IncrementNumberSuffix(p.name) : p.name + "_000";
  return JoinParts(p);
}

// An existing regular file that opens is emptied and its name kept; the number moves on only when
// opening fails. On success path names the file that was created or emptied.
int MakeWritableFileName(std::string& path, std::string* message) {
  for (int tries = 0; tries < kMaxNumberedTries; ++tries) {
    if (CreateOrEmpty(path)) return 1;
    path = NextNumberedName(path);
  }
  if (message) *message = path + platform::Utf8ToGbkLossy(" 的文件记数已达到最大值，请移走文件后再输出。");
  return 0;
}

// Unlike IncrementNumberSuffix, this needs no underscore and overwrites the last three characters:
// "scan007" becomes "scan008".
std::string IncrementNameDigits(const std::string& path) {
  PathParts p = SplitPath(path);
  if (p.name.size() < 3) return path;
  const size_t at = p.name.size() - 3;
  const int number = (std::atoi(p.name.substr(at).c_str()) + 1) % 1000;
  p.name.replace(at, 3, ThreeDigits(number));
  return JoinParts(p);
}

int FindFreeNumberedName(std::string& path) {
  if (SplitPath(path).name.size() < 3) return 0;
  std::string candidate = path;
  // The search starts at the number after the one given. A name ending in three digits comes back
  // to itself at the 1000th try. path changes only on success.
  for (int tries = 0; tries <= kMaxNumberedTries; ++tries) {
    candidate = IncrementNameDigits(candidate);
    if (!CanOpenForReading(candidate)) {
      path = candidate;
      return 1;
    }
  }
  return 0;
}

int DeleteFolder(const std::string& path) {
  if (path.empty()) return 0;
  const fs::path target(platform::GbkPathToUtf8(path));
  std::error_code ec;
  // Only absolute paths below a root: a relative one would depend on the working folder.
  if (!target.is_absolute() || target.lexically_normal() == target.root_path() ||
      !fs::exists(fs::symlink_status(target, ec)))
    return 0;
  // A link given as the path is removed itself, not what it points to. After an error part of the
  // folder may already be gone.
  fs::remove_all(target, ec);
  return ec ? 0 : 1;
}

}  // namespace area
