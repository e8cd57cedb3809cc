// jpeg_codec.cpp - JPEG files on libjpeg-turbo.
//
// Grey, colour and CMYK/YCCK (Adobe-inverted) pictures are read; pictures are written as
// three-channel JPEG, 4:4:4 at quality 90 and above, 4:2:0 below. Quality is clamped to 1..100.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "codecs.h"
#include "picturefiles/jpeg_guard.h"
#include "platform/files.h"

namespace picturefiles::detail {
namespace {

// Reads a JPEG file into a Picture of blue, green, red bytes and writes one back, driving
// libjpeg-turbo directly on a stdio stream. ReadJpeg and WriteJpeg each set a jump point, and
// OnError returns there from any fatal libjpeg error, so that the libjpeg object is destroyed and
// the file closed. OnError casts libjpeg's error pointer to ErrorManager, which works only while
// base is its first member. Rows are decoded straight into the Picture, except for CMYK, which
// goes through a row buffer.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void Silent(j_common_ptr, int) {}

}  // namespace

bool ReadJpeg(const std::string& path, Picture& out) {
  FILE* f = platform::OpenRegularFile(path);
  if (!f) return false;
  jpeg_decompress_struct info;
  ErrorManager error;
  JpegGuard guard;
  // jpeg_std_error fills in all handlers and returns its argument; the two replacements must
  // follow it or they would be overwritten.
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnError;
  error.base.emit_message = Silent;
  // Both objects are built before setjmp, so a jump back does not skip their construction and the
  // normal return destroys them.
  Picture pic;
  std::vector<uint8_t> row;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  // The declared size is checked before libjpeg allocates anything for the picture.
  if (!guard.Check(&info, 3, kMaxSide, kMaxPixels)) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg-turbo expands grey and converts YCbCr to this byte order itself. It has no CMYK to RGB
  // conversion, so that step is done by hand below.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  if (!pic.Resize(int(info.output_width), int(info.output_height))) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return false;
  }
  // Four bytes per pixel for CMYK; for other pictures the buffer is allocated but not used.
  row.resize(size_t(info.output_width) * size_t(info.output_components));
  while (info.output_scanline < info.output_height) {
    const int y = int(info.output_scanline);
    JSAMPROW rows[1] = {cmyk ? row.data() : pic.Row(y)};
    jpeg_read_scanlines(&info, rows, 1);
    if (cmyk) {
      uint8_t* dst = pic.Row(y);
      for (size_t x = 0; x < info.output_width; ++x) {
        const unsigned c = row[4 * x], m = row[4 * x + 1], yel = row[4 * x + 2], k = row[4 * x + 3];
        // Adobe writes CMYK inverted: each value is already 255 - ink.
        dst[3 * x + 0] = uint8_t(yel * k / 255);
        dst[3 * x + 1] = uint8_t(m * k / 255);
        dst[3 * x + 2] = uint8_t(c * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  // The caller's Picture is touched only here, after the last row and the end of the file have
  // been processed.
  out = std::move(pic);
  return true;
}

bool WriteJpeg(const std::string& path, const Picture& picture, int quality) {
  quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnError;
  error.base.emit_message = Silent;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(f);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = JDIMENSION(picture.width);
  info.image_height = JDIMENSION(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  // Picks the JPEG colour space from in_color_space, which must therefore be set already, and
  // resets quality and sampling, which must therefore follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (quality >= 90) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast only satisfies libjpeg's non-const row type; the compressor does not change the
    // picture.
    JSAMPROW rows[1] = {const_cast<uint8_t*>(picture.Row(int(info.next_scanline)))};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closing can still fail while flushing buffered bytes, so its result decides whether the write
  // succeeded.
  return std::fclose(f) == 0;
}

}  // namespace picturefiles::detail
