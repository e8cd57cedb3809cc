// paths.cpp - the program folder, the system's relative names, and untrusted text as file names.
//
//   ProgramFolder / SetProgramFolder / JoinPath / ProgramPath / ResolveCase
//   GbkPathToUtf8 / Utf8PathToGbk / SafeFileName
//   FileExists / DirectoryExists / MakeDirectories / RemoveFile / RenameFile
//   FolderOf / FileNameOf / ExtensionOf
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Locates the program folder and maps GBK names with Windows separators onto a case-sensitive file
// system. JoinPath converts a name to UTF-8, turns backslashes into slashes and matches it against
// the disk component by component; JoinPaths does this for many names with one reading of the
// folder, and ProgramPath starts from ProgramFolder. SafeFileName vets a single name, and thin
// wrappers report file operations by return value. The folder override is the shared state,
// guarded by a mutex.
constexpr const char kHomeVariable[] = "SUITE_HOME";
constexpr std::string_view kForbiddenNameBytes = "/\\:*?\"<>|";

std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}
// FolderMutex must be held for as long as the returned reference is used.
std::string& SetFolder() {
  static std::string folder;
  return folder;
}

// "/opt/app//" becomes "/opt/app", while the root "/" keeps its one slash.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The entry of folder spelt like name ignoring ASCII case ("" when none).
std::string FindEntry(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty and "." parts are dropped and ".." is kept: "a//./b/../" gives a, b and "..".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// base (taken as given) + components, each matched case-insensitively while its parent exists.
std::string AppendResolved(std::string base, const std::vector<std::string>& parts) {
  // Turns false at the first component with no match on disk; nothing can exist below it, so the
  // rest is added as spelt.
  bool searching = true;
  for (const std::string& part : parts) {
    const std::string parent = base;
    if (base.empty() || base.back() != '/') base += '/';
    if (searching && part != "..") {
      // The exact spelling wins over a variant in another case. With "Data" on disk, "/app" plus
      // "data" and "x.txt" fails this test for "data" and goes on from "/app/Data".
      if (!Exists(base + part)) {
        const std::string onDisk = FindEntry(parent, part);
        if (!onDisk.empty()) {
          base += onDisk;
          continue;
        }
        searching = false;
      }
    }
    base += part;
  }
  return base;
}

bool IsValidUtf8(std::string_view s) {
  // The converted text is thrown away; what counts is that a strict conversion succeeds.
  return Convert(s, kCpUtf8, kCpUtf16Le).has_value();
}

// The positions of separators: '/' always, '\\' unless it is the trail byte of a GBK
// character (text that is not UTF-8 is taken as GBK).
size_t LastSeparator(std::string_view path) {
  const bool gbk = !IsValidUtf8(path);
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // In the GBK pair 0x81 0x5C the second byte equals a backslash but belongs to the character,
    // so both bytes are passed over.
    if (gbk && c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') last = i;
  }
  return last;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

// The environment variable comes first, then the folder given to SetProgramFolder, then the
// executable's own folder, and "." if that link cannot be read.
std::string ProgramFolder() {
  if (const char* home = std::getenv(kHomeVariable); home && *home) {
    return WithoutTrailingSeparator(home);
  }
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    // The copy to return is made while the lock is still held.
    if (!SetFolder().empty()) return SetFolder();
  }
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating null, so the length it returned bounds the text.
  return FolderOf(std::string_view(exe, static_cast<size_t>(n)));
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  // An empty folder removes the override.
  SetFolder() = folder.empty() ? std::string() : WithoutTrailingSeparator(folder);
}

std::string JoinPath(const std::string& base, std::string_view relativeGbk) {
  std::string relative = GbkPathToUtf8(relativeGbk);
  // Done after the conversion, because in UTF-8 a backslash byte cannot be part of another
  // character, as it can in GBK.
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  // A name that starts with a separator ignores base, so "\data" resolves as "/data".
  if (base.empty() || (!relative.empty() && relative.front() == '/')) return ResolveCase(relative);
  return AppendResolved(WithoutTrailingSeparator(base), SplitComponents(relative));
}

// Results keep the order of the input. Names with separators, "." and "..", empty names and an
// empty base go through JoinPath one at a time.
std::vector<std::string> JoinPaths(const std::string& base,
                                   const std::vector<std::string>& relativeGbk) {
  std::vector<std::string> paths(relativeGbk.size());
  // Plain names missing under their spelling: the first entry matching each ignoring ASCII case,
  // from one reading of the folder, as FindEntry would find it for that name alone.
  std::vector<size_t> missing;
  const std::string folder = WithoutTrailingSeparator(base);
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + '/';
  std::vector<std::string> names(relativeGbk.size());
  for (size_t i = 0; i < relativeGbk.size(); ++i) {
    names[i] = GbkPathToUtf8(relativeGbk[i]);
    const std::string& name = names[i];
    const bool plain = !base.empty() && !name.empty() && name != "." && name != ".." &&
                       name.find_first_of("/\\") == std::string::npos;
    if (!plain) {
      paths[i] = JoinPath(base, relativeGbk[i]);
      continue;
    }
    paths[i] = prefix + name;
    if (!Exists(paths[i])) missing.push_back(i);
  }
  if (missing.empty()) return paths;
  std::vector<std::string> entries;
  // If the folder cannot be opened, entries stays empty and the missing names keep the paths built
  // from their own spelling.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) entries.emplace_back(entry->d_name);
    closedir(dir);
  }
  for (size_t i : missing) {
    for (const std::string& entry : entries) {
      if (strcasecmp(entry.c_str(), names[i].c_str()) == 0) {
        paths[i] = prefix + entry;
        // Among several spellings that differ in case, the first in directory order is taken.
        break;
      }
    }
  }
  return paths;
}

std::string ProgramPath(std::string_view relativeGbk) {
  return JoinPath(ProgramFolder(), relativeGbk);
}

std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  const bool absolute = path.front() == '/';
  // A relative path is searched from ".", so "data/x" may come back as "./Data/x" before the
  // prefix is cut off.
  std::string resolved = AppendResolved(absolute ? "/" : ".", SplitComponents(path));
  if (!absolute) resolved.erase(0, 2);  // the "./" added above
  return resolved;
}

std::string GbkPathToUtf8(std::string_view gbk) {
  // The strict conversion is tried first; text that does not decode falls back to one with
  // question marks, so a path still results.
  if (auto utf8 = GbkToUtf8(gbk)) return *utf8;
  return GbkToUtf8Lossy(gbk);
}

std::string Utf8PathToGbk(std::string_view utf8) {
  if (auto gbk = Utf8ToGbk(utf8)) return *gbk;
  return Utf8ToGbkLossy(utf8);
}

// Refuses a bad name instead of repairing it, and returns an accepted one byte for byte. maxBytes
// counts bytes in the given encoding, not characters.
std::optional<std::string> SafeFileName(std::string_view untrusted, NameEncoding encoding,
                                        size_t maxBytes) {
  if (untrusted.empty() || untrusted.size() > maxBytes) return std::nullopt;
  if (untrusted == "." || untrusted == "..") return std::nullopt;
  const bool gbk = encoding == NameEncoding::kGbk;
  // Checked before the scan, which relies on each GBK lead byte having its trail byte.
  const bool valid = gbk ? GbkToUtf8(untrusted).has_value() : IsValidUtf8(untrusted);
  if (!valid) return std::nullopt;
  for (size_t i = 0; i < untrusted.size(); ++i) {
    const auto c = static_cast<unsigned char>(untrusted[i]);
    if (gbk && c >= 0x81 && c <= 0xFE) {
      ++i;  // the trail byte of a valid GBK character may equal '\\' or '|': it is neither
      continue;
    }
    // The bytes of multi-byte UTF-8 characters are 0x80 or above, so they match neither test.
    if (IsControl(c) || kForbiddenNameBytes.find(static_cast<char>(c)) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return std::string(untrusted);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool MakeDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // Success is judged by the folder being there afterwards, so one that already existed counts.
  return DirectoryExists(path);
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is not refused and the link itself
  // is removed.
  if (fs::is_directory(fs::symlink_status(path, ec))) return false;
  // A file that was not there gives false too.
  return fs::remove(path, ec) && !ec;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  // An existing file at the target is replaced.
  fs::rename(from, to, ec);
  return !ec;
}

std::string FolderOf(std::string_view path) {
  const size_t at = LastSeparator(path);
  if (at == std::string_view::npos) return {};
  // Keeps the root: "/a" gives "/", whereas "/x/y" gives "/x" and a bare "a" gives an empty
  // string.
  if (at == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, at));
}

std::string FileNameOf(std::string_view path) {
  const size_t at = LastSeparator(path);
  // A path that ends in a separator has an empty file name.
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string ExtensionOf(std::string_view path) {
  // Searching the name alone keeps dots in folders out: "v1.2/readme" has no extension. The result
  // includes the dot, and ".profile" is returned whole.
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace platform
