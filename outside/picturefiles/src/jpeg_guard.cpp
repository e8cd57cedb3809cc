// jpeg_guard.cpp - the declared-size, memory and scan checks of a JPEG decode.
#include "picturefiles/jpeg_guard.h"

#include <jerror.h>

namespace picturefiles {
namespace {

int64_t RoundUp(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

}  // namespace

int64_t JpegDecodeBytes(j_decompress_ptr info, int bytesPerPixel) {
  int64_t bytes = int64_t(info->image_width) * int64_t(info->image_height) * bytesPerPixel;
  if (jpeg_has_multiple_scans(info)) {
    for (int c = 0; c < info->num_components; ++c) {
      const jpeg_component_info& comp = info->comp_info[c];
      // libjpeg pads each component's block rows and columns to whole sampling factors.
      const int64_t blocks = RoundUp(comp.width_in_blocks, comp.h_samp_factor) *
                             RoundUp(comp.height_in_blocks, comp.v_samp_factor);
      bytes += blocks * int64_t(sizeof(JBLOCK));
    }
  }
  return bytes;
}

bool JpegGuard::Check(j_decompress_ptr info, int bytesPerPixel, int64_t maxSide, int64_t maxPixels) {
  const int64_t w = info->image_width, h = info->image_height;
  if (w <= 0 || h <= 0 || w > maxSide || h > maxSide || w * h > maxPixels) return false;
  const int64_t pixelBytes = w * h * bytesPerPixel;
  const int64_t total = JpegDecodeBytes(info, bytesPerPixel);
  if (total > kDecodeMemoryBudget) return false;
  // libjpeg's own allocations (coefficients and work rows) stay within what the budget leaves.
  info->mem->max_memory_to_use = long(kDecodeMemoryBudget - pixelBytes);
  progress_.progress_monitor = &JpegGuard::Monitor;
  info->progress = &progress_;
  return true;
}

void JpegGuard::Monitor(j_common_ptr common) {
  if (!common->is_decompressor) return;
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kJpegMaxScans) {
    common->err->msg_code = JERR_NOT_COMPILED;  // any fatal code: the reader only sees a failure
    (*common->err->error_exit)(common);
  }
}

}  // namespace picturefiles
