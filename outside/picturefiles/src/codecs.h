// codecs.h - the per-format readers and writers behind picture.h.
#pragma once

#include <string>

#include "picturefiles/picture.h"

namespace picturefiles::detail {

bool ReadBmp(const std::string& path, Picture& out);
bool WriteBmp24(const std::string& path, const Picture& picture);
bool ReadJpeg(const std::string& path, Picture& out);
bool WriteJpeg(const std::string& path, const Picture& picture, int quality);
bool ReadPng(const std::string& path, Picture& out);
bool WritePng(const std::string& path, const Picture& picture, bool whiteTransparent);
bool ReadTiff(const std::string& path, Picture& out);
bool WriteTiff(const std::string& path, const Picture& picture, int option);
// The file read with that coder only (coder prefix), so no other coder or outside program sees it.
bool ReadByMagick(const std::string& path, const std::string& coder, Picture& out);
bool WriteByMagick(const std::string& path, const Picture& picture, const std::string& format);

}  // namespace picturefiles::detail
