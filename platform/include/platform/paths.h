// paths.h - the program folder, the Windows-style relative names of work files, and safe names.
//
//   ProgramFolder      SUITE_HOME, else the folder set by SetProgramFolder (--home), else the
//                      folder of the running executable; never ends in a separator
//   SetProgramFolder   make another folder the program folder (the --home option, tests)
//   JoinPath           base + a relative name of the system ("SaveData\qmtt.mdb"); backslashes
//                      become '/', GBK bytes become UTF-8; an existing entry is found
//                      case-insensitively ("disppic" finds "dispPic")
//   JoinPaths          JoinPath of base and each of several names, the folder read at most once
//                      for all plain names (no separator) not spelt as on disk
//   ProgramPath        JoinPath(ProgramFolder(), relative)
//   ResolveCase        an existing path spelt as on disk, matching each part case-insensitively
//                      when the exact spelling does not exist; otherwise the path as given
//   GbkPathToUtf8      a GBK path (as the system's records hold it) as a file-system name
//   Utf8PathToGbk      back again
//   SafeFileName       untrusted text (a decoded code, a recognised number, a typed name) as a
//                      file name, or nullopt when it cannot be one
//   FileExists / DirectoryExists / MakeDirectories / RemoveFile / RenameFile  (thin std::filesystem)
//   FolderOf / FileNameOf / ExtensionOf     parts of a path, with either separator
//
// Notes
//  1. SafeFileName refuses: empty text, "." and "..", any '/' or '\\', any control byte (< 0x20,
//     0x7F), ':' '*' '?' '"' '<' '>' '|', a name longer than maxBytes, and text that is not valid
//     in its encoding. It never rewrites a name into another one: refusal is explicit.
//  2. Nothing here changes the current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);

std::string JoinPath(const std::string& base, std::string_view relativeGbk);
// The names must differ in more than letter case: each is resolved as JoinPath resolves it alone.
std::vector<std::string> JoinPaths(const std::string& base, const std::vector<std::string>& relativeGbk);
std::string ProgramPath(std::string_view relativeGbk);
std::string ResolveCase(const std::string& path);
std::string GbkPathToUtf8(std::string_view gbk);
std::string Utf8PathToGbk(std::string_view utf8);

enum class NameEncoding { kGbk, kUtf8 };
std::optional<std::string> SafeFileName(std::string_view untrusted,
                                        NameEncoding encoding = NameEncoding::kGbk,
                                        size_t maxBytes = 200);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool MakeDirectories(const std::string& path);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);  // replaces an existing target
std::string FolderOf(std::string_view path);    // without the trailing separator
std::string FileNameOf(std::string_view path);  // after the last separator
std::string ExtensionOf(std::string_view path); // ".jpg" as written, "" when none

}  // namespace platform
