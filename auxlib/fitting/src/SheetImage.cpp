// SheetImage.cpp - the BMP and JPEG readers of sheet pictures.
#include "SheetImage.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include <jpeglib.h>

#include "fitting/fitting.h"
#include "picturefiles/jpeg_guard.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace fitting {
namespace {

constexpr int kMaxSide = FITTING_MAX_SHEET_SIDE;
constexpr int64_t kMaxPixels = FITTING_MAX_SHEET_PIXELS;
constexpr long kBmpHeaderBytes = 54;

bool SizeAccepted(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

bool ReadExactly(std::FILE* file, void* data, size_t size) {
  return std::fread(data, 1, size, file) == size;
}

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// libjpeg reports a fatal error through error_exit, which must not return: jump back to the
// reader instead of ending the process.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(manager->back, 1);
}

void JpegQuietMessage(j_common_ptr) {}

// The decoding itself, kept free of C++ objects with destructors because of the longjmp.
bool DecodeJpeg(std::FILE* file, C24BitMap& result) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JpegErrorExit;
  errors.base.output_message = JpegQuietMessage;
  JSAMPROW row = nullptr;
  picturefiles::JpegGuard guard;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
#ifdef JCS_EXTENSIONS
  info.out_color_space = JCS_EXT_BGR;  // straight into the bitmap's byte order
  constexpr bool kSwap = false;
#else
  info.out_color_space = JCS_RGB;
  constexpr bool kSwap = true;
#endif
  // Checked before jpeg_start_decompress, where a progressive file has libjpeg allocate the
  // coefficients of the whole picture.
  if (!SizeAccepted(info.image_width, info.image_height) ||
      !guard.Check(&info, 3, kMaxSide, kMaxPixels) ||
      result.Create(static_cast<int>(info.image_width), static_cast<int>(info.image_height)) == 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || static_cast<int>(info.output_width) != result.width ||
      static_cast<int>(info.output_height) != result.height) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    const int line = static_cast<int>(info.output_scanline);
    row = result.Row(line);  // top line first; Row counts from the top of the bottom-up buffer
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    if (kSwap) {
      for (int x = 0; x < result.width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool LoadSheetImage(const std::string& pathGbk, C24BitMap& sheet) {
  const std::string path = platform::GbkPathToUtf8(pathGbk);
  const size_t n = pathGbk.size();
  const std::string ending = n >= 3 ? pathGbk.substr(n - 3) : std::string();
  if (ending == "bmp" || ending == "BMP") return LoadSheetBmp(path, sheet);
  return LoadSheetJpeg(path, sheet);
}

bool LoadSheetBmp(const std::string& path, C24BitMap& sheet) {
  std::FILE* file = platform::OpenRegularFile(path);
  if (file == nullptr) return false;
  FileCloser closer{file};
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  if (!ReadExactly(file, &fileHeader, sizeof fileHeader) || !ReadExactly(file, &info, sizeof info)) {
    return false;
  }
  if (fileHeader.bfType != imaging::kBmpSignature || info.biBitCount != 24 ||
      info.biCompression != 0) {
    return false;
  }
  const int64_t width = info.biWidth;
  const int64_t height = info.biHeight < 0 ? -int64_t(info.biHeight) : int64_t(info.biHeight);
  if (!SizeAccepted(width, height)) return false;
  const int64_t pixelBytes = int64_t(imaging::Stride24(int(width))) * height;
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long fileSize = std::ftell(file);
  if (fileSize < 0 || fileSize - kBmpHeaderBytes < pixelBytes) return false;
  if (std::fseek(file, kBmpHeaderBytes, SEEK_SET) != 0) return false;

  C24BitMap loaded;
  if (loaded.Create(int(width), int(height)) == 0) return false;
  if (!ReadExactly(file, loaded.pixels.get(), loaded.ByteSize())) return false;
  loaded.fileHeader = fileHeader;
  loaded.info = info;
  loaded.info.biHeight = int32_t(height);
  sheet = std::move(loaded);
  return true;
}

bool LoadSheetJpeg(const std::string& path, C24BitMap& sheet) {
  std::FILE* file = platform::OpenRegularFile(path);
  if (file == nullptr) {
    std::fputs("Open file error!\n", stdout);
    return false;
  }
  FileCloser closer{file};
  C24BitMap decoded;
  if (!DecodeJpeg(file, decoded)) return false;
  sheet = std::move(decoded);
  return true;
}

}  // namespace fitting
