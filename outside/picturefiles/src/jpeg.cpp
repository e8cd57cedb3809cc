// jpeg.cpp - the JPEG codec on libjpeg-turbo.
//
// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the
// function that started the work. Every C++ object those functions use lives in a state object
// made before the jump point and reached through libjpeg's client_data.
#include "picturefiles/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <jpeglib.h>

#include "picturefiles/jpeg_guard.h"
#include "picturefiles/picture.h"
#include "platform/records.h"

namespace picturefiles {

// Encodes rows pulled from a callback into a file or a memory buffer, and decodes JPEG bytes into
// rows a callback provides. The public functions build an EncodeState or DecodeState and pass it
// to Encode or Decode, which own the libjpeg objects and the jump point. On decode, the order is
// header, guard check, output colour, start, shape callback, then one row callback per scanline. A
// callback that returns false or null ends the work with failure. This assertion ties the file
// size limit to six bytes per allowed pixel, so both constants must change together.
static_assert(kMaxJpegFileBytes == uint64_t(kMaxPixels) * 6);
namespace {

// base has to stay the first member: libjpeg hands back a pointer to it, and OnError casts that
// pointer to the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Lands at the setjmp in Encode or Decode with the value 1, which sends them into their cleanup
// branch.
[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped, not counted, so data that raises only warnings still
// decodes as a success.
void Silent(j_common_ptr, int) {}
void SilentOutput(j_common_ptr) {}

// jpeg_std_error fills in every handler, so the replacements must come after it. All this is done
// before the libjpeg object is created, because creation can already report an error.
void QuietErrors(ErrorManager& error) {
  jpeg_std_error(&error.base);
  error.base.error_exit = OnError;
  error.base.emit_message = Silent;
  error.base.output_message = SilentOutput;
}

int Channels(JpegPixels p) { return p == JpegPixels::kGrey ? 1 : 3; }

// row is borrowed from the caller. buffer and size are used only for memory output, and size is
// final only after jpeg_finish_compress.
struct EncodeState {
  const JpegRowSource* row;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// A null file selects memory output through state.buffer; otherwise the stream is written to but
// left open for the caller to close.
bool Encode(int width, int height, JpegPixels pixels, const JpegRowSource& row,
            const JpegEncoding& encoding, std::FILE* file, EncodeState& state) {
  if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return false;
  jpeg_compress_struct info;
  ErrorManager error;
  info.err = &error.base;
  QuietErrors(error);
  state.row = &row;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  info.client_data = &state;
  if (file)
    jpeg_stdio_dest(&info, file);
  else
    jpeg_mem_dest(&info, &state.buffer, &state.size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = Channels(pixels);
  info.in_color_space = pixels == JpegPixels::kGrey ? JCS_GRAYSCALE
                        : pixels == JpegPixels::kRgb ? JCS_RGB
                                                     : JCS_EXT_BGR;
  // The defaults depend on in_color_space, so it is set first; quality and sampling come
  // afterwards because this call would reset them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(encoding.quality, 1, 100), TRUE);
  // The colour defaults halve chroma both ways (4:2:0). Factors of 1 for every component keep it
  // at full size (4:4:4).
  if (encoding.fullChroma) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  // The density fields hold 16 bits, so both values must lie in 1..65535; otherwise the defaults
  // stay. Unit 1 means dots per inch.
  if (encoding.xDpi > 0 && encoding.yDpi > 0 && encoding.xDpi <= 65535 && encoding.yDpi <= 65535) {
    info.density_unit = 1;
    info.X_density = uint16_t(encoding.xDpi);
    info.Y_density = uint16_t(encoding.yDpi);
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* s = static_cast<EncodeState*>(info.client_data);
    // libjpeg's row type is not const, but compression only reads the row. next_scanline moves on
    // with each row written, so the source is asked for rows in order from 0.
    JSAMPROW line = const_cast<JSAMPROW>((*s->row)(int(info.next_scanline)));
    if (!line) {
      jpeg_destroy_compress(&info);
      return false;
    }
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The three pointers are borrowed and must outlive the decode. cmykRow holds one row of four-byte
// pixels and stays empty for other pictures.
struct DecodeState {
  const JpegDecoding* decoding;
  const JpegShapeSink* shape;
  const JpegRowSink* row;
  std::vector<uint8_t> cmykRow;
};

// The 64-bit product matters: 65500 * 65500 is about 4.29 billion, more than a 32-bit int can
// hold.
bool SizeWithin(const JpegDecoding& d, int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= d.maxSide && height <= d.maxSide &&
         width * height <= d.maxPixels;
}

bool Decode(std::span<const uint8_t> bytes, DecodeState& state) {
  jpeg_decompress_struct info;
  ErrorManager error;
  JpegGuard guard;
  info.err = &error.base;
  QuietErrors(error);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.client_data = &state;
  // libjpeg reads straight from these bytes without copying them, so they must stay valid until
  // the decode ends.
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  DecodeState* s = static_cast<DecodeState*>(info.client_data);
  const JpegDecoding& d = *s->decoding;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // The declared size, the memory the decode takes and the number of scans are checked before
  // jpeg_start_decompress, where libjpeg allocates for the whole picture.
  if ((cmyk && !d.cmyk) || !guard.Check(&info, Channels(d.pixels), d.maxSide, d.maxPixels)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Output is one channel when the caller asks for grey, or when the file itself is grey and the
  // caller allows it to stay so. The shape callback is told which, as the row size depends on it.
  const bool grey = d.pixels == JpegPixels::kGrey ||
                    (d.greyStaysGrey && info.num_components == 1 &&
                     info.jpeg_color_space == JCS_GRAYSCALE);
  // jpeg_read_header sets its own default output colour, so the choice is made after it and before
  // the start. CMYK is requested as it is because libjpeg does not convert it to RGB; YCCK is
  // turned into CMYK by the library.
  info.out_color_space = cmyk ? JCS_CMYK
                         : grey ? JCS_GRAYSCALE
                         : d.pixels == JpegPixels::kRgb ? JCS_RGB
                                                        : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  const int width = int(info.output_width), height = int(info.output_height);
  if (!SizeWithin(d, width, height) || !(*s->shape)(width, height, grey ? 1 : 3)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (cmyk) s->cmykRow.resize(size_t(width) * 4);
  while (info.output_scanline < info.output_height) {
    const int y = int(info.output_scanline);
    uint8_t* out = (*s->row)(y);
    if (!out) {
      jpeg_destroy_decompress(&info);
      return false;
    }
    // CMYK rows need four bytes per pixel, more than the caller's row offers, so they pass through
    // cmykRow; other rows are decoded in place.
    JSAMPROW line = cmyk ? s->cmykRow.data() : out;
    if (jpeg_read_scanlines(&info, &line, 1) != 1) {
      jpeg_destroy_decompress(&info);
      return false;
    }
    if (cmyk) {
      const uint8_t* in = s->cmykRow.data();
      for (int x = 0; x < width; ++x, in += 4) {
        // Adobe writes CMYK inverted: each value is already 255 - ink.
        const unsigned c = in[0], m = in[1], yel = in[2], k = in[3];
        // With inverted values, 255 means no ink. c = 255 and k = 255 give red 255, while c = 128
        // and k = 128 give 16384 / 255 = 64.
        const uint8_t r = uint8_t(c * k / 255), g = uint8_t(m * k / 255), b = uint8_t(yel * k / 255);
        if (grey) {
          // The weights add up to 256, so white stays at 255 after the shift.
          out[x] = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
        } else if (d.pixels == JpegPixels::kRgb) {
          out[3 * x] = r, out[3 * x + 1] = g, out[3 * x + 2] = b;
        } else {
          out[3 * x] = b, out[3 * x + 1] = g, out[3 * x + 2] = r;
        }
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool EncodeJpeg(int width, int height, JpegPixels pixels, const JpegRowSource& row,
                const JpegEncoding& encoding, std::vector<uint8_t>& out) {
  EncodeState state;
  const bool ok = Encode(width, height, pixels, row, encoding, nullptr, state);
  // The result is copied out of libjpeg's buffer only on success, so a failed encode leaves out
  // unchanged.
  if (ok) out.assign(state.buffer, state.buffer + state.size);
  std::free(state.buffer);
  return ok;
}

bool WriteJpegFile(const std::string& path, int width, int height, JpegPixels pixels,
                   const JpegRowSource& row, const JpegEncoding& encoding) {
  // Tested before fopen so that an empty picture does not create or truncate a file.
  if (width <= 0 || height <= 0) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  EncodeState state;
  bool ok = Encode(width, height, pixels, row, encoding, file, state);
  // The file is closed whatever Encode returned, and a failed close turns success into failure.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool DecodeJpeg(std::span<const uint8_t> bytes, const JpegDecoding& decoding,
                const JpegShapeSink& shape, const JpegRowSink& row) {
  if (bytes.empty()) return false;
  DecodeState state{&decoding, &shape, &row, {}};
  return Decode(bytes, state);
}

bool DecodeJpeg(std::span<const uint8_t> bytes, const JpegDecoding& decoding,
                const JpegSizeSink& size, const JpegRowSink& row) {
  // Adapts a sink that takes no channel count. Holding size by reference works because the decode
  // finishes before this function returns.
  const JpegShapeSink shape = [&size](int width, int height, int) { return size(width, height); };
  return DecodeJpeg(bytes, decoding, shape, row);
}

bool ReadJpegFile(const std::string& path, const JpegDecoding& decoding,
                  const JpegShapeSink& shape, const JpegRowSink& row) {
  // Regular files only, opened without blocking.
  const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(path, kMaxJpegFileBytes);
  // A file that could not be read gives an empty optional, and the decoder is then not called.
  return bytes && DecodeJpeg(*bytes, decoding, shape, row);
}

bool ReadJpegFile(const std::string& path, const JpegDecoding& decoding, const JpegSizeSink& size,
                  const JpegRowSink& row) {
  const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(path, kMaxJpegFileBytes);
  return bytes && DecodeJpeg(*bytes, decoding, size, row);
}

}  // namespace picturefiles
