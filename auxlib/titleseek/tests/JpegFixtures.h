// JPEG files made and read by libjpeg-turbo for the decoder tests: baseline files of chosen
// sampling, progressive and restart-marker files, the reference decode without smoothing, and
// the quantised coefficients of a file.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace titleseek_test {

// Pixels are packed without row padding, and at() does no bounds check, so callers keep x and y
// inside the picture. With width 40, at(3, 2) points at byte (2 * 40 + 3) * 3 = 249.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // red, green, blue, top row first
  const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Tests fill this by position, as in {90, 3, 2, 2, true}, so a new field belongs at the end and
// the order of the others must stay.
struct JpegOptions {
  int quality = 90;
  int components = 3;  // 1: grey
  int h0 = 1, v0 = 1;  // sampling of the first component (the others 1 x 1)
  bool progressive = false;
  // Counted in MCUs; 0 writes no restart markers.
  int restartInterval = 0;
};

namespace detail {
// pub has to stay the first member: libjpeg hands back only a pointer to it, and OnError casts
// that pointer to the whole ErrorManager to reach jump.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// libjpeg expects error_exit not to return, and its default handler ends the process. The jump
// lands in the setjmp of the function that started the call, so that function must still be
// running.
inline void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
}  // namespace detail

inline std::vector<uint8_t> EncodeJpeg(const Rgb& image, const JpegOptions& o) {
  jpeg_compress_struct cinfo;
  detail::ErrorManager err;
  // Installed before the compressor is created, since creating it can already report an error.
  // jpeg_std_error fills in every handler, so the replacement of error_exit has to follow it.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = detail::OnError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  // With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed;
  // releasing it is left to this function.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(image.width);
  cinfo.image_height = JDIMENSION(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already. It chooses YCbCr with its own sampling factors, and
  // jpeg_set_colorspace resets them too, so the factors from the options are written after both.
  jpeg_set_defaults(&cinfo);
  if (o.components == 1) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = o.h0;
  cinfo.comp_info[0].v_samp_factor = o.v0;
  for (int k = 1; k < cinfo.num_components; ++k) {
    cinfo.comp_info[k].h_samp_factor = 1;
    cinfo.comp_info[k].v_samp_factor = 1;
  }
  // The scan script is built from the component count, so this comes after the switch to grey.
  if (o.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_interval = unsigned(o.restartInterval);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row;
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = image.at(0, int(cinfo.next_scanline));
    // The row is copied because jpeg_write_scanlines takes pointers to non-const samples while the
    // image is const.
    row.assign(src, src + size_t(image.width) * 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the last bytes and stores the final address and length in buffer and size; neither is
  // complete before this call.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// libjpeg's own decode to RGB, samples repeated (no smoothing), accurate integer transform.
inline bool DecodeLibjpeg(const std::vector<uint8_t>& bytes, Rgb& out) {
  jpeg_decompress_struct cinfo;
  detail::ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = detail::OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  // These settings go between reading the header, which fills in the defaults, and starting the
  // decoder, which fixes them. Grey files come out as RGB with three equal channels.
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  // The output size is settled by jpeg_start_decompress, so the pixels are allocated only now.
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.pixels.assign(size_t(out.width) * size_t(out.height) * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {out.pixels.data() + size_t(cinfo.output_scanline) * size_t(out.width) * 3};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The dequantised coefficients of every block of every component, in natural order.
struct CoefficientPlane {
  // Sampling factors of the component: it contributes h x v blocks to each MCU of an interleaved
  // scan.
  int h = 1, v = 1;
  int blocksWide = 0, blocksHigh = 0;
  std::vector<double> values;  // blocksWide x blocksHigh blocks of 64
  const double* block(int bx, int by) const {
    return &values[(size_t(by) * size_t(blocksWide) + size_t(bx)) * 64];
  }
};

// Stops before dequantisation and the inverse DCT, so a test can redo that arithmetic itself. hMax
// and vMax receive the largest sampling factors, which relate a component's samples to picture
// pixels.
inline bool ReadCoefficients(const std::vector<uint8_t>& bytes, std::vector<CoefficientPlane>& planes,
                             int& hMax, int& vMax) {
  jpeg_decompress_struct cinfo;
  detail::ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = detail::OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Reads the whole file into arrays owned by cinfo; they must be copied out before the
  // decompressor is destroyed.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  hMax = cinfo.max_h_samp_factor;
  vMax = cinfo.max_v_samp_factor;
  planes.clear();
  for (int k = 0; k < cinfo.num_components; ++k) {
    const jpeg_component_info& c = cinfo.comp_info[k];
    CoefficientPlane p;
    p.h = c.h_samp_factor;
    p.v = c.v_samp_factor;
    p.blocksWide = int(c.width_in_blocks);
    p.blocksHigh = int(c.height_in_blocks);
    // Blocks of whole MCUs: libjpeg keeps the padding blocks too.
    const int across = int((cinfo.image_width + 8 * hMax - 1) / (8 * hMax)) * p.h;
    const int down = int((cinfo.image_height + 8 * vMax - 1) / (8 * vMax)) * p.v;
    // Replaces the counts taken from libjpeg, which leave out the padding blocks. A 17 x 9 picture
    // at 2 x 2 sampling has 2 x 1 MCUs, so its first component gets 4 x 2 blocks here, against 3
    // blocks across in width_in_blocks.
    p.blocksWide = across;
    p.blocksHigh = down;
    p.values.assign(size_t(across) * size_t(down) * 64, 0.0);
    for (int by = 0; by < down; ++by) {
      // Makes one block row accessible at a time; FALSE asks for reading only.
      JBLOCKARRAY row = cinfo.mem->access_virt_barray(j_common_ptr(&cinfo), arrays[k], JDIMENSION(by), 1, FALSE);
      for (int bx = 0; bx < across; ++bx) {
        // libjpeg keeps both the coefficients and the quantisation table in natural order, so the
        // same index serves both.
        for (int i = 0; i < 64; ++i) {
          p.values[(size_t(by) * size_t(across) + size_t(bx)) * 64 + size_t(i)] =
              double(row[0][bx][i]) * double(c.quant_table->quantval[i]);
        }
      }
    }
    planes.push_back(std::move(p));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Replaces the contents of bytes, or leaves them alone when the file cannot be opened. An empty
// file gives true and no bytes.
inline bool ReadJpegFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  uint8_t buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

}  // namespace titleseek_test
