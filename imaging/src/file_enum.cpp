// file_enum.cpp - wildcard lists of folder entries.
#include "imaging/file_enum.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool MatchFrom(std::string_view p, std::string_view n) {
  // Iterative match of '*' and '?' with one backtracking point (the last star seen).
  size_t pi = 0, ni = 0, star = std::string_view::npos, starName = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      starName = ni;
    } else if (pi < p.size() && (p[pi] == '?' || LowerAscii(p[pi]) == LowerAscii(n[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++starName;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

// The folder part of a pattern as it is spelt on disk, with '/' separators and a trailing '/'
// ("" for a pattern without a folder part, which searches the current folder).
std::string SearchFolder(const std::string& pattern) {
  const size_t sep = LastSeparator(pattern);
  if (sep == std::string::npos) return {};
  if (sep == 0) return "/";
  std::string dir;
  dir.assign(pattern, 0, sep);
  for (char& c : dir)
    if (c == '\\') c = '/';
  dir = platform::ResolveCase(dir);
  dir.push_back('/');
  return dir;
}

// Entry names of the pattern's folder that match its wildcard, in the order the folder lists
// them; "." and ".." are offered first, as a Windows folder search reports them.
std::vector<std::string> MatchingEntries(const std::string& pattern, const std::string& folder) {
  std::vector<std::string> found;
  const size_t sep = LastSeparator(pattern);
  const std::string wildcard = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  if (wildcard.empty()) return found;
  const std::string dir = folder.empty() ? std::string(".") : folder;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return found;
  for (const char* special : {".", ".."})
    if (WildcardMatch(wildcard, special)) found.emplace_back(special);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (std::string name = it->path().filename().string(); WildcardMatch(wildcard, name))
      found.push_back(std::move(name));
  return found;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (MatchFrom(pattern, name)) return true;
  // A trailing ".*" also matches a name that has no extension at all.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

int CFileEnum::Search(const std::string& pattern) {
  names.clear();
  count = 0;
  index = -1;
  folder = SearchFolder(pattern);
  for (const std::string& name : MatchingEntries(pattern, folder)) {
    std::string full;
    full.reserve(folder.size() + name.size());
    full.append(folder).append(name);
    names.push_back(std::move(full));
  }
  count = int(names.size());
  return count;
}

void CFileEnum::Sort() {
  if (count < 2) return;
  // Selection sort from the end: the largest of 0..i moves to i; on equal names the first found
  // stays the largest. Byte-wise, unsigned, a prefix before the longer name.
  for (int i = count - 1; i >= 1; --i) {
    int largest = 0;
    for (int k = 1; k <= i; ++k)
      if (std::strcmp(names[k].c_str(), names[largest].c_str()) > 0) largest = k;
    std::swap(names[largest], names[i]);
  }
  index = 0;
}

const char* CFileEnum::GetCurrent() {
  if (count == 0) return nullptr;
  index = std::clamp(index, 0, count - 1);
  return names[index].c_str();
}

const char* CFileEnum::GetNext() {
  if (count == 0) return nullptr;
  if (index < count - 1) ++index;
  if (index < 0) index = 0;
  return names[index].c_str();
}

void DirFileScan::Scan() {
  names.clear();
  std::string lowWanted = wanted;
  for (char& c : lowWanted) c = LowerAscii(c);
  for (std::string& name : MatchingEntries(pattern, SearchFolder(pattern))) {
    std::string low = name;
    for (char& c : low) c = LowerAscii(c);
    if (low.find(lowWanted) != std::string::npos) names.push_back(std::move(name));
  }
}
