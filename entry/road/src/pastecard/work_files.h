// work_files.h - the file moves and names the paste-card road's stages share: GBK paths for the
// neighbour libraries, copies that replace, the work files of a second worker.
#pragma once

#include <string>

namespace pastecard {

// A UTF-8 path as the neighbour libraries take it (GBK).
std::string G(const std::string& path);
// A UTF-8 text in GBK, characters GBK lacks replaced.
std::string Gbk(const char* utf8);

// Copies from over to (replacing it): false when the copy failed.
bool CopyReplacing(const std::string& from, const std::string& to);

}  // namespace pastecard
