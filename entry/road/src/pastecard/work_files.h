// work_files.h - the file moves and names the paste-card road's stages share: GBK paths for the
// neighbour libraries, copies that replace, the work files of a second worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pastecard {

// A UTF-8 path as the neighbour libraries take it (GBK).
std::string G(const std::string& path);
// A UTF-8 text in GBK, characters GBK lacks replaced.
std::string Gbk(const char* utf8);

// Copies from over to (replacing it): false when the copy failed.
bool CopyReplacing(const std::string& from, const std::string& to);

// A file that starts as a BMP does ("BM").
bool IsBmpFile(const std::string& path);

// The work files stem + slot + extension of every photo slot, in workFolder.
std::vector<std::string> WorkFiles(const std::string& workFolder, const char* stem, const char* extension);

// "name.ext" with the worker's tag before the extension: worker 0 keeps the plain name.
std::string Tagged(const std::string& name, int worker);

// A file of the given bytes: 0, or the errno of a write that failed (nothing of it is left).
int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A work JPEG moved to its place; when the move cannot be made (another file system), its bytes
// are written there, as the move would have left them. 0, or the errno of the write that failed.
int PlaceJpeg(const std::string& jpeg, const std::vector<uint8_t>& bytes, const std::string& target);

}  // namespace pastecard
