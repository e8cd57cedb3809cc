// file_enum.h - folder entries matching a wildcard pattern.
//
//   CFileEnum      full paths (the pattern's folder + name), sortable, handed out one by one
//   DirFileScan    bare names whose lower-cased form contains a wanted text, unsorted
//   WildcardMatch  the matching rule both use
//
// Notes
//  1. The pattern is a file-system path (UTF-8) whose last part holds the wildcard ("*" any run,
//     "?" one character); its folder may be written with '/' or '\\'.
//  2. The folder is found case-insensitively (platform/paths); the listed paths are that folder
//     as spelt on disk, a '/', and the entry name.
//  3. Names match case-insensitively (ASCII letters), as on Windows; a pattern ending in ".*"
//     also matches names without an extension ("*.*" matches every name).
//  4. Files and sub-folders are listed alike; a pattern that matches "." or ".." ("*", "*.*")
//     lists those entries too, so a caller that deletes what it lists must skip them.
//  5. A pattern without a folder part searches the current folder and returns bare names.
//  6. A missing folder or no match gives an empty list; nothing is reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool WildcardMatch(std::string_view pattern, std::string_view name);

class CFileEnum {
 public:
  CFileEnum() = default;
  virtual ~CFileEnum() = default;

  int Search(const std::string& pattern);
  // Byte-wise ascending (unsigned, case-sensitive); index becomes 0 when two or more names.
  void Sort();
  const char* GetCurrent();
  const char* GetNext();

  int Count() const { return count; }
  int Index() const { return index; }
  const std::vector<std::string>& Names() const { return names; }

 private:
  std::string folder;  // the pattern's folder as on disk, with a trailing '/'
  int count = 0;
  int index = -1;
  std::vector<std::string> names;
};

class DirFileScan {
 public:
  std::vector<std::string> names;  // matching bare names, in the order the folder lists them
  std::string wanted;              // text a name must contain, compared in lower case
  std::string pattern;             // wildcard path to search

  void Scan();
};
