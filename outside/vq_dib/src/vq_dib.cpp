#include "vq_dib.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/paths.h"

namespace {

constexpr int kMaxJpegSide = 65500;
constexpr uint64_t kMaxRowBytes = 0x7FFFFFFFu - 1078u;

enum class Form { kNone, kJpeg, kBmp };

bool EndsWithNoCase(const std::string& name, const char* ending) {
  const size_t n = std::strlen(ending);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

Form FormOf(const std::string& name) {
  if (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg")) return Form::kJpeg;
  if (EndsWithNoCase(name, ".bmp")) return Form::kBmp;
  return Form::kNone;
}

size_t StrideOf(int width, int bitCount) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32) * 4;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// Kept free of objects with destructors: libjpeg's errors come back by longjmp.
bool WriteJpeg(std::FILE* file, const uint8_t* bits, int width, int height, int bitCount,
               int quality) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegSilence;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = bitCount == 8 ? 1 : 3;
  info.in_color_space = bitCount == 8 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = StrideOf(width, bitCount);
  while (info.next_scanline < info.image_height) {
    // The file's top row is the bitmap's last stored row.
    const size_t row = static_cast<size_t>(height) - 1 - info.next_scanline;
    JSAMPROW line = const_cast<JSAMPROW>(bits + row * stride);
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteBmp(std::FILE* file, const uint8_t* bits, int width, int height, int bitCount) {
  const size_t stride = StrideOf(width, bitCount);
  const uint32_t offset = bitCount == 8 ? 1078 : 54;
  const uint64_t pixels = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  std::vector<uint8_t> header;
  header.reserve(offset);
  header.push_back('B');
  header.push_back('M');
  Put32(header, static_cast<uint32_t>(offset + pixels));
  Put32(header, 0);
  Put32(header, offset);
  Put32(header, 40);
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  Put16(header, 1);
  Put16(header, static_cast<uint32_t>(bitCount));
  for (int i = 0; i < 6; ++i) Put32(header, 0);  // compression .. important colours
  if (bitCount == 8) {
    for (uint32_t i = 0; i < 256; ++i) Put32(header, i | (i << 8) | (i << 16));
  }
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  return std::fwrite(bits, 1, static_cast<size_t>(pixels), file) == pixels;
}

}  // namespace

VQ_DIB_API int VQ_DibSave(const char* fileName, const uint8_t* bits, int width, int height,
                          int bitCount, int quality) {
  if (fileName == nullptr) return -1;
  if (bits == nullptr) return -2;
  if (width < 1) return -3;
  if (height < 1) return -4;
  if (bitCount != 8 && bitCount != 24) return -5;
  try {
    const std::string name(fileName);
    const Form form = FormOf(name);
    if (static_cast<uint64_t>(StrideOf(width, bitCount)) * static_cast<uint64_t>(height) >
        kMaxRowBytes)
      return -6;
    if (form == Form::kJpeg && (width > kMaxJpegSide || height > kMaxJpegSide)) return -6;
    if (form == Form::kNone) return -7;
    const std::string path = platform::GbkPathToUtf8(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return -8;
    bool written = form == Form::kJpeg ? WriteJpeg(file, bits, width, height, bitCount, quality)
                                       : WriteBmp(file, bits, width, height, bitCount);
    written = std::fclose(file) == 0 && written;
    if (!written) {
      std::remove(path.c_str());
      return -8;
    }
    return 0;
  } catch (...) {
    return -8;
  }
}

VQ_DIB_API void* VQ_DibLoad(const char*, int*, int*, int*) { return nullptr; }

VQ_DIB_API void VQ_DibFree(void* bits) { std::free(bits); }
