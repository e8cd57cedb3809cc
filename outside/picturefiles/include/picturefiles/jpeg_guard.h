// jpeg_guard.h - limits every JPEG decode of the suite checks before libjpeg allocates.
//
// Index
//   kDecodeMemoryBudget  bytes one picture decode may take (the pixels and the decoder's buffers)
//   kJpegMaxScans        scans one file may have
//   JpegDecodeBytes      what decoding the header just read would take
//   JpegGuard            the checks, run right after jpeg_read_header
//
// Notes
//  1. A progressive (or any multi-scan) file makes libjpeg keep the whole picture's DCT
//     coefficients in jpeg_start_decompress: 128 bytes per 8x8 block of every component, 2 bytes
//     a pixel for each full-size component.
//  2. So a 1.3 kB file declaring 65500 x 65500 asks for 12.6 GB; the declared size is checked
//     against the limits and the budget before jpeg_start_decompress, and libjpeg's own memory
//     limit is set as well.
//  3. The budget, 1 GiB, lets every office scan through: an A3 page at 600 dpi (7016 x 9921) takes
//     209 MB of pixels, plus 418 MB of coefficients when progressive with full-size colour.
//  4. That page takes 627 MB in all; as CMYK, 557 MB of coefficients and 766 MB in all.
//  5. A file with more than kJpegMaxScans scans is refused while it is read: each scan makes
//     libjpeg pass over the whole picture again, and real encoders write about ten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace picturefiles {

constexpr int64_t kDecodeMemoryBudget = int64_t(1) << 30;
constexpr int kJpegMaxScans = 500;

// The caller's buffer of bytesPerPixel a pixel plus, for a file with several scans, libjpeg's
// whole-image coefficient buffers. Valid after jpeg_read_header.
int64_t JpegDecodeBytes(j_decompress_ptr info, int bytesPerPixel);

// Lives beside the decompress struct for the whole decode (libjpeg keeps a pointer to it).
class JpegGuard {
 public:
  // After jpeg_read_header: false when the declared size is beyond maxSide or maxPixels, or the
  // decode would take more than kDecodeMemoryBudget. When true, libjpeg's memory limit and the scan
  // limit are set on info; a file that breaks them fails through info's error_exit.
  bool Check(j_decompress_ptr info, int bytesPerPixel, int64_t maxSide, int64_t maxPixels);

 private:
  static void Monitor(j_common_ptr info);
  jpeg_progress_mgr progress_{};
};

}  // namespace picturefiles
