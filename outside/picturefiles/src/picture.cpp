// picture.cpp - format sniffing and the dispatch of loads and saves to the codecs.
#include "picturefiles/picture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "codecs.h"
#include "platform/files.h"

namespace picturefiles {

// Tells a file's format from its first bytes, not its name, and passes it to the matching codec. A
// load decodes into a local picture and moves it to the caller only after the codec succeeds with
// a non-empty result, so a failed load leaves the caller's picture alone. Saves refuse an empty
// picture and write to the temporary path supplied by ReplaceFile, which renames it over the
// target on success. Only SaveByExtension chooses by name.
bool SizeAllowed(int64_t width, int64_t height) {
  // The sides are checked before they are multiplied, so an absurd size from a header is refused
  // without computing the product.
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// A refused size leaves the old size and pixels in place. An accepted one resets every byte to
// 255, white, with no padding between rows: 2 x 2 takes 12 bytes.
bool Picture::Resize(int w, int h) {
  if (!SizeAllowed(w, h)) return false;
  width = w;
  height = h;
  bgr.assign(size_t(w) * size_t(h) * 3, 255);
  return true;
}

FileFormat SniffBytes(std::span<const uint8_t> head) {
  auto starts = [&](std::initializer_list<uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  // Under four bytes the answer is kUnknown, even for a file that begins with BM; kOther means
  // enough bytes but no signature listed here.
  if (head.size() < 4) return FileFormat::kUnknown;
  if (starts({'B', 'M'})) return FileFormat::kBmp;
  if (starts({0xFF, 0xD8, 0xFF})) return FileFormat::kJpeg;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return FileFormat::kPng;
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return FileFormat::kTiff;
  if (starts({'G', 'I', 'F', '8'})) return FileFormat::kGif;
  return FileFormat::kOther;
}

namespace {

struct Head {
  uint8_t bytes[16] = {};
  size_t size = 0;
  std::span<const uint8_t> Span() const { return {bytes, size}; }
};

// The first bytes of a regular file; false for anything else (a pipe or a folder called *.jpg
// is no picture).
bool ReadHead(const std::string& path, Head& head) {
  FILE* f = platform::OpenRegularFile(path);
  if (!f) return false;
  // A short file is not an error here: size holds what was really read, and the signature tests
  // check it before comparing.
  head.size = std::fread(head.bytes, 1, sizeof head.bytes, f);
  std::fclose(f);
  return true;
}

// The Magick++ coder of the raster formats read beyond our own codecs, told by their signature.
// Any other content is refused: Magick++ would otherwise guess a coder, some of which hand the
// file to outside programs, for every file that comes in.
const char* MagickCoderOf(std::span<const uint8_t> h) {
  auto starts = [&](std::initializer_list<uint8_t> magic) {
    return h.size() >= magic.size() && std::equal(magic.begin(), magic.end(), h.begin());
  };
  if (starts({'G', 'I', 'F', '8'})) return "GIF";
  // One byte would be too weak a sign, as 0x0A is also a line feed: 0A 05 01 matches, 0A 06 01
  // does not.
  if (h.size() >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] == 1) return "PCX";
  if (h.size() >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7') return "PNM";
  if (starts({0x59, 0xA6, 0x6A, 0x95})) return "SUN";
  if (starts({0, 0, 1, 0})) return "ICO";
  if (starts({0, 0, 0, 0x0C, 'j', 'P', ' ', ' '})) return "JP2";
  if (starts({0xFF, 0x4F, 0xFF, 0x51})) return "J2K";
  if (starts({'P', 'G', ' '})) return "PGX";
  return nullptr;
}

}  // namespace

FileFormat SniffFile(const std::string& path) {
  Head head;
  return ReadHead(path, head) ? SniffBytes(head.Span()) : FileFormat::kUnknown;
}

bool LoadPicture(const std::string& path, Picture& out) {
  Head head;
  if (!ReadHead(path, head)) return false;
  Picture picture;
  bool ok = false;
  switch (SniffBytes(head.Span())) {
    case FileFormat::kBmp: ok = detail::ReadBmp(path, picture); break;
    case FileFormat::kJpeg: ok = detail::ReadJpeg(path, picture); break;
    case FileFormat::kPng: ok = detail::ReadPng(path, picture); break;
    case FileFormat::kTiff: ok = detail::ReadTiff(path, picture); break;
    // GIF is named by the sniffer but has no codec of its own, so it shares this path. When no
    // coder is found, ok stays false.
    case FileFormat::kGif:
    case FileFormat::kOther:
      if (const char* coder = MagickCoderOf(head.Span())) ok = detail::ReadByMagick(path, coder, picture);
      break;
    case FileFormat::kUnknown: ok = false; break;
  }
  if (!ok || picture.Empty()) return false;
  out = std::move(picture);
  return true;
}

bool SaveBmp24(const std::string& path, const Picture& picture) {
  if (picture.Empty()) return false;
  return ReplaceFile(path, [&](const std::string& tmp) { return detail::WriteBmp24(tmp, picture); });
}

bool SaveJpeg(const std::string& path, const Picture& picture, int quality) {
  if (picture.Empty()) return false;
  return ReplaceFile(path,
                     [&](const std::string& tmp) { return detail::WriteJpeg(tmp, picture, quality); });
}

bool SavePng(const std::string& path, const Picture& picture, bool whiteTransparent) {
  if (picture.Empty()) return false;
  return ReplaceFile(path, [&](const std::string& tmp) {
    return detail::WritePng(tmp, picture, whiteTransparent);
  });
}

// The low 16 bits of the option select the compression and the high 16 the JPEG quality: 7 + (90
// << 16) asks for JPEG at 90.
bool SaveTiff(const std::string& path, const Picture& picture, int tiffOption) {
  if (picture.Empty()) return false;
  return ReplaceFile(path,
                     [&](const std::string& tmp) { return detail::WriteTiff(tmp, picture, tiffOption); });
}

bool SaveByMagick(const std::string& path, const Picture& picture, const std::string& format) {
  if (picture.Empty()) return false;
  return ReplaceFile(path,
                     [&](const std::string& tmp) { return detail::WriteByMagick(tmp, picture, format); });
}

bool SaveByExtension(const std::string& path, const Picture& picture, int jpegQuality) {
  std::string ext;
  // A dot counts only if no slash follows it: "a.b/scan" has no extension and ends up as a BMP.
  if (auto dot = path.find_last_of('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    ext = path.substr(dot);
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  }
  if (ext == ".jpg" || ext == ".jpeg") return SaveJpeg(path, picture, jpegQuality);
  if (ext == ".png") return SavePng(path, picture);
  if (ext == ".tif" || ext == ".tiff") return SaveTiff(path, picture, 1);
  return SaveBmp24(path, picture);
}

}  // namespace picturefiles
