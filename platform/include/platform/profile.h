// profile.h - INI files with the semantics of the Windows profile functions.
//
//   GetPrivateProfileString   read a value, a section's key list or the section list
//   GetPrivateProfileInt      read an integer with the Windows parse rule
//   WritePrivateProfileString write, add or (value null) delete a key; (key null) delete a section
//   ProfileString             convenience: the value as a std::string
//   ProfileSnapshot           a file read once, for a reader that asks for many of its keys
//
// Notes
//  1. Sections and keys match case-insensitively (ASCII); values are raw bytes (GBK).
//  2. GetPrivateProfileString copies at most size-1 bytes and a NUL, and returns the number of
//     bytes copied without the NUL.
//  3. With key null it returns every key of the section, with section null every section name,
//     each NUL-terminated, the list ended by a second NUL (cut as Windows does: size-2 bytes and
//     two NULs).
//  4. Values are trimmed of surrounding blanks; one pair of surrounding quotes is removed.
//  5. GetPrivateProfileInt: optional blanks, optional sign, leading decimal digits ("12ab" is
//     12, "abc" is 0); the default only when the key is missing.
//  6. Writing keeps every other line and its order; a missing file or section is created;
//     lines end CR LF; the file is rewritten through a temporary file and a rename.
//  7. file is a platform path (UTF-8 on disk, see paths.h).
//  8. Every call above reads the file anew. ProfileSnapshot reads it once and indexes it; its
//     GetInt gives what GetPrivateProfileInt gives for the file as it was read.
//  9. A snapshot answers in constant time a key, so a reader whose count of keys comes from the
//     file itself stays linear in its size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const std::string& file);
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const std::string& file);
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file);
std::string ProfileString(const std::string& section, const std::string& key,
                          const std::string& defaultValue, const std::string& file,
                          uint32_t bufferSize = 65536);

class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(const std::string& file);  // a missing file answers every default
  int GetInt(const char* section, const char* key, int defaultValue) const;
  // Whether the file holds the section (every key of a missing one answers its default).
  bool HasSection(const char* section) const;

 private:
  // The first section of each name, by its case-folded name: the first value of each key in it
  // (raw, trimmed), by the key's case-folded name.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

// Many writes to one file as one change. Write takes what WritePrivateProfileString takes and
// refuses what it refuses; Commit reads the file once, makes the writes in their order and writes
// the file once, leaving the bytes the same calls of WritePrivateProfileString would leave (the
// file is not created when nothing was written). When the file cannot be written, Commit answers
// false and the file keeps what it held: none of the batch is in it.
class ProfileBatch {
 public:
  explicit ProfileBatch(std::string file);
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;
  bool Write(const char* section, const char* key, const char* value);
  bool Commit();

 private:
  struct Entry;
  std::string file_;
  std::vector<Entry> entries_;
};

}  // namespace platform
