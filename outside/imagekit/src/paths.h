// paths.h - the GBK path of an entry as a file-system path.
#pragma once

#include <string>

#include "platform/paths.h"

namespace imagekit {

inline std::string FsPath(const char* gbk) { return gbk ? platform::GbkPathToUtf8(gbk) : std::string(); }

}  // namespace imagekit
