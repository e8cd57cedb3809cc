/*
 * Moves ink between packed byte rows and Leptonica's 1-bit pictures, softens such a picture into
 * grey for recognition, and looks up the folder of a language's trained data. The functions share
 * no state. Pictures come back in an owning pointer, and a failed step returns null while the
 * intermediates free themselves. PixToPlane checks nothing, so its caller must supply a 1-bit
 * picture and a buffer of height times row bytes.
 */
#include "ocrlept/plane_pix.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ocrlept {
namespace {

constexpr int kMaxSide = 32767;

inline bool PlaneBit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

PixPtr PlaneToPix(const uint8_t* plane, int width, int height) {
  return PlaneToPix(plane, width, height, 0, 0, width - 1, height - 1);
}

PixPtr PlaneToPix(const uint8_t* plane, int width, int height, int left, int top, int right, int bottom) {
  if (!plane || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (left < 0 || top < 0 || right >= width || bottom >= height || right < left || bottom < top) return nullptr;
  const int w = right - left + 1, h = bottom - top + 1;
  PixPtr pix(pixCreate(w, h, 1));
  if (!pix) return nullptr;
  const size_t rowBytes = (size_t(width) + 7) / 8;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  // A left edge on a byte boundary lets whole bytes be copied; any other edge needs the pixel loop
  // below.
  if ((left & 7) == 0) {
    const size_t n = (size_t(w) + 7) / 8;
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<uint8_t*>(data + size_t(y) * wpl);
      std::memcpy(dst, plane + size_t(top + y) * rowBytes + left / 8, n);
      // Clears the pixels right of the rectangle that came along in the last byte: for w = 10 the
      // mask is 0xC0, keeping two.
      if (w & 7) dst[n - 1] &= uint8_t(0xFF << (8 - (w & 7)));
    }
    pixEndianByteSwap(pix.get());
  } else {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = plane + size_t(top + y) * rowBytes;
      l_uint32* line = data + size_t(y) * wpl;
      // Only ink is set, as pixCreate starts with all bits 0.
      for (int x = 0; x < w; ++x)
        if (PlaneBit(src, left + x)) SET_DATA_BIT(line, x);
    }
  }
  return pix;
}

void PixToPlane(PIX* pix, uint8_t* plane) {
  const int w = pixGetWidth(pix), h = pixGetHeight(pix);
  const size_t rowBytes = (size_t(w) + 7) / 8;
  const l_uint32* data = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + size_t(y) * wpl;
    uint8_t* dst = plane + size_t(y) * rowBytes;
    std::memset(dst, 0, rowBytes);
    for (int x = 0; x < w; ++x)
      if (GET_DATA_BIT(line, x)) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
}

PixPtr SoftGrey(PIX* binary) {
  if (!binary || pixGetDepth(binary) != 1) return nullptr;
  PixPtr grey(pixConvert1To8(nullptr, binary, 255, 0));
  if (!grey) return nullptr;
  // Paper beyond the picture's edges, two pixels wide: Leptonica's mean treats its own first
  // two rows and columns and its last ones apart.
  PixPtr framed(pixAddBorder(grey.get(), 2, 255));
  if (!framed) return nullptr;
  // Half-widths of 1 make the window 3 x 3.
  PixPtr mean(pixBlockconv(framed.get(), 1, 1));
  if (!mean) return nullptr;
  PixPtr soft(pixRemoveBorder(mean.get(), 2));
  if (!soft) return nullptr;
  pixCopyResolution(soft.get(), binary);
  return soft;
}

std::string TessdataFolder(const std::string& dataFolder, const std::string& lang) {
  namespace fs = std::filesystem;
  // With an error code, is_regular_file reports an unreadable path as false instead of throwing.
  std::error_code ec;
  const std::string file = lang + ".traineddata";
  auto holds = [&](const fs::path& dir) { return fs::is_regular_file(dir / file, ec); };
  if (!dataFolder.empty()) {
    fs::path own = fs::path(dataFolder) / "tessdata";
    if (holds(own)) return own.string();
  }
  // The variable may name the data folder itself or its parent, tried in that order.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
    if (holds(prefix)) return prefix;
    if (holds(fs::path(prefix) / "tessdata")) return (fs::path(prefix) / "tessdata").string();
  }
  for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                          "/usr/share/tessdata"}) {
    if (holds(dir)) return dir;
  }
  return {};
}

}  // namespace ocrlept
