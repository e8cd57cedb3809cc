// code_reading.cpp - the shared reader behind dd.dll, cvx.dll and ZUDI.dll, on ZXing-cpp (and
// libdmtx for DataMatrix symbols that ZXing does not find).
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <dmtx.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codereaders/code_readers.h"
#include "codereaders/ink_blobs.h"
#include "picturefiles/bmp.h"
#include "picturefiles/picture.h"
#include "platform/clones.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace codereaders {
namespace {

constexpr int kMinWindowSide = 48;
// libdmtx runs last, after three ZXing passes have found nothing: a short search bounds what a
// picture without a symbol (a cell whose code is missing, blank paper) costs.
constexpr int kDmtxTimeoutMs = 40;
constexpr int64_t kDmtxFullSizeMaxPixels = 1200 * 1200;  // larger pictures: the half-size pass only
constexpr int kMinSymbolSide = 12;     // pixels: smaller ink blobs are not tried as symbols
constexpr int kMaxCandidates = 8;      // ink blobs tried as symbols, the likeliest first
constexpr int64_t kMaxBlobSearchPixels = int64_t(1) << 28;  // labels are int indices

// One libdmtx search of the picture reduced by shrink (1 = full size) until the deadline.
std::optional<std::string> DmtxSearch(picturefiles::Picture& picture, int shrink, DmtxTime* deadline) {
  DmtxImage* image = dmtxImageCreate(picture.bgr.data(), picture.width, picture.height, DmtxPack24bppBGR);
  if (!image) return std::nullopt;
  dmtxImageSetProp(image, DmtxPropImageFlip, DmtxFlipNone);
  std::optional<std::string> text;
  if (DmtxDecode* decode = dmtxDecodeCreate(image, shrink)) {
    while (!text) {
      DmtxRegion* region = dmtxRegionFindNext(decode, deadline);
      if (!region) break;
      if (DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined)) {
        text.emplace(reinterpret_cast<const char*>(message->output), message->outputIdx);
        dmtxMessageDestroy(&message);
      }
      dmtxRegionDestroy(&region);
    }
    dmtxDecodeDestroy(&decode);
  }
  dmtxImageDestroy(&image);
  return text;
}

// At half size first (fast, modules of 4 pixels and more), then at full size for small modules.
std::optional<std::string> ReadDataMatrixByDmtx(picturefiles::Picture& picture) {
  DmtxTime deadline = dmtxTimeAdd(dmtxTimeNow(), kDmtxTimeoutMs);
  if (auto text = DmtxSearch(picture, 2, &deadline)) return text;
  if (int64_t(picture.width) * picture.height > kDmtxFullSizeMaxPixels) return std::nullopt;
  return DmtxSearch(picture, 1, &deadline);
}

// The picture's grey levels (the darkest channel: coloured ink counts as dark).
PLATFORM_CLONES std::vector<uint8_t> GreyOf(const picturefiles::Picture& picture) {
  std::vector<uint8_t> grey(size_t(picture.width) * picture.height);
  const uint8_t* __restrict p = picture.bgr.data();
  uint8_t* __restrict out = grey.data();
  const size_t n = grey.size();
  for (size_t i = 0; i < n; ++i) out[i] = std::min({p[3 * i], p[3 * i + 1], p[3 * i + 2]});
  return grey;
}

// ZXing's luminance of every pixel, top row first.
PLATFORM_CLONES std::vector<uint8_t> LuminanceOf(const picturefiles::Picture& picture) {
  std::vector<uint8_t> lum(size_t(picture.width) * picture.height);
  const uint8_t* __restrict p = picture.bgr.data();
  uint8_t* __restrict out = lum.data();
  const size_t n = lum.size();
  for (size_t i = 0; i < n; ++i) out[i] = ZXing::RGBToLum(p[3 * i + 2], p[3 * i + 1], p[3 * i]);
  return lum;
}

// Otsu's threshold of the grey levels: levels at or below it are ink.
int InkThreshold(const std::vector<uint8_t>& grey) {
  std::array<int64_t, 256> histogram{};
  for (uint8_t g : grey) ++histogram[g];
  const double total = double(grey.size());
  double sumAll = 0;
  for (int g = 0; g < 256; ++g) sumAll += double(g) * double(histogram[g]);
  double sumBelow = 0, countBelow = 0, best = -1;
  int threshold = 127;
  for (int g = 0; g < 255; ++g) {
    countBelow += double(histogram[g]);
    sumBelow += double(g) * double(histogram[g]);
    const double countAbove = total - countBelow;
    if (countBelow == 0 || countAbove == 0) continue;
    const double meanBelow = sumBelow / countBelow, meanAbove = (sumAll - sumBelow) / countAbove;
    const double between = countBelow * countAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
    if (between > best) best = between, threshold = g;
  }
  return threshold;
}

// A DataMatrix's solid L joins most of its dark modules into one blob whose box is the symbol's:
// about as full as it is empty, and at most 1 : 4 (rectangular symbols). Thin lines (a photo's
// frame) and solid areas fall out. The likeliest (squarest, then largest) come first.
std::vector<InkBlob> SymbolLikeBlobs(const std::vector<InkBlob>& blobs, int width, int height) {
  std::vector<std::pair<double, InkBlob>> scored;
  for (const InkBlob& b : blobs) {
    const int shortSide = std::min(b.Width(), b.Height()), longSide = std::max(b.Width(), b.Height());
    if (shortSide < kMinSymbolSide || longSide > 4 * shortSide) continue;
    if (b.Width() >= width - 2 && b.Height() >= height - 2) continue;  // the whole picture was read already
    const double fill = double(b.pixels) / (double(b.Width()) * b.Height());
    if (fill < 0.2 || fill > 0.8) continue;
    const double squareness = double(shortSide) / longSide;
    scored.emplace_back(-(squareness * 4 + std::min(1.0, longSide / 200.0)), b);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<InkBlob> out;
  for (size_t i = 0; i < scored.size() && int(i) < kMaxCandidates; ++i) out.push_back(scored[i].second);
  return out;
}

// The blob cut out onto white paper with a wide quiet zone: its box widened by a sixth (a turned
// symbol's corners, modules not joined to the L), every ink pixel of a blob reaching beyond that
// box (a frame line, the photo) painted paper-white.
std::vector<uint8_t> IsolateBlob(const std::vector<uint8_t>& grey, const std::vector<int>& label,
                                 const std::vector<InkBlob>& blobs, int width, int height,
                                 const InkBlob& blob, int& canvasWidth, int& canvasHeight) {
  const int pad = std::max(3, std::max(blob.Width(), blob.Height()) / 6);
  const int left = std::max(0, blob.left - pad), right = std::min(width - 1, blob.right + pad);
  const int top = std::max(0, blob.top - pad), bottom = std::min(height - 1, blob.bottom + pad);
  const int quiet = std::max(8, std::max(blob.Width(), blob.Height()) / 4);
  canvasWidth = right - left + 1 + 2 * quiet;
  canvasHeight = bottom - top + 1 + 2 * quiet;
  std::vector<uint8_t> canvas(size_t(canvasWidth) * canvasHeight, 255);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const int at = y * width + x;
      uint8_t g = grey[at];
      if (label[at] >= 0) {
        const InkBlob& owner = blobs[size_t(label[at])];
        if (owner.left < left || owner.right > right || owner.top < top || owner.bottom > bottom) g = 255;
      }
      canvas[size_t(y - top + quiet) * canvasWidth + (x - left + quiet)] = g;
    }
  }
  return canvas;
}

ZXing::BarcodeFormats FormatsOf(CodeFamily family) {
  switch (family) {
    case CodeFamily::kDataMatrix: return ZXing::BarcodeFormat::DataMatrix;
    case CodeFamily::kPdf417: return ZXing::BarcodeFormat::PDF417;
    case CodeFamily::kLinear: return ZXing::BarcodeFormat::LinearCodes;
  }
  return ZXing::BarcodeFormat::None;
}

// thorough: both binarizers and turned scans; otherwise one quick pass (the window search).
std::optional<std::string> ReadView(const ZXing::ImageView& view, CodeFamily family, bool thorough = true) {
  // The local binarizer first (uneven paper, shadows), then the global one (clean prints and
  // pictures that were thresholded already).
  for (auto binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
    if (!thorough && binarizer != ZXing::Binarizer::LocalAverage) break;
    ZXing::DecodeHints hints;
    hints.setFormats(FormatsOf(family)).setTryHarder(true).setTryRotate(thorough).setBinarizer(binarizer);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (result.isValid()) {
      const auto& bytes = result.bytes();
      return std::string(bytes.begin(), bytes.end());
    }
  }
  return std::nullopt;
}

// Squares of half the shorter side, at half-side steps, the last row and column flush with the
// picture's edges.
std::optional<std::string> ReadWindows(const ZXing::ImageView& view, int width, int height, CodeFamily family) {
  const int side = std::min(width, height) / 2;
  if (side < kMinWindowSide) return std::nullopt;
  const int step = side / 2;
  for (int y = 0;; y = std::min(y + step, height - side)) {
    for (int x = 0;; x = std::min(x + step, width - side)) {
      if (auto text = ReadView(view.cropped(x, y, side, side), family, false)) return text;
      if (x == width - side) break;
    }
    if (y == height - side) break;
  }
  return std::nullopt;
}

// Ink blobs shaped like a DataMatrix, each read alone on white paper: nothing beside the symbol
// (a photo, its frame's corner, which looks like a finder) is left to mislead the detectors.
std::optional<std::string> ReadInkBlobs(const picturefiles::Picture& picture) {
  if (int64_t(picture.width) * picture.height > kMaxBlobSearchPixels) return std::nullopt;
  const std::vector<uint8_t> grey = GreyOf(picture);
  std::vector<int> label;
  const std::vector<InkBlob> blobs =
      LabelInk(grey, picture.width, picture.height, InkThreshold(grey), label);
  for (const InkBlob& blob : SymbolLikeBlobs(blobs, picture.width, picture.height)) {
    int w = 0, h = 0;
    const std::vector<uint8_t> canvas =
        IsolateBlob(grey, label, blobs, picture.width, picture.height, blob, w, h);
    if (auto text = ReadView(ZXing::ImageView(canvas.data(), w, h, ZXing::ImageFormat::Lum),
                             CodeFamily::kDataMatrix)) {
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadCode(const std::string& picturePath, CodeFamily family) {
  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(picturePath, picture)) return std::nullopt;
  return ReadCodeIn(picture, family);
}

std::optional<std::string> ReadCodeIn(picturefiles::Picture& picture, CodeFamily family) {
  if (picture.Empty()) return std::nullopt;
  // ZXing's binarizers read luminance, which it would form again from the colours for every
  // pass and every window: it is formed once here, with ZXing's own formula.
  const std::vector<uint8_t> lum = LuminanceOf(picture);
  const ZXing::ImageView view(lum.data(), picture.width, picture.height, ZXing::ImageFormat::Lum);
  if (auto text = ReadView(view, family)) return text;
  if (family != CodeFamily::kDataMatrix) return std::nullopt;
  // A busy picture beside a DataMatrix (the photo of a card cell, the corner of its frame, which
  // looks like the symbol's L) can hide it from ZXing's detector: read each symbol-like ink blob
  // alone on white paper, then search square windows of half the shorter side at half steps,
  // then let libdmtx's region search, which walks every edge, have a go.
  if (auto text = ReadInkBlobs(picture)) return text;
  if (auto text = ReadWindows(view, picture.width, picture.height, family)) return text;
  return ReadDataMatrixByDmtx(picture);
}

int CopyCodeText(const std::string& text, char* buffer, int bufferSize) {
  if (!buffer || bufferSize < 1) return 0;
  const std::string_view upToNul(text.data(), std::strlen(text.c_str()));
  const size_t n = platform::GbkPrefixLength(upToNul, size_t(bufferSize) - 1);
  std::memcpy(buffer, upToNul.data(), n);
  buffer[n] = '\0';
  return int(n);
}

int ReadBitmapInto(const unsigned char* pixels, int width, int height, CodeFamily family,
                   char* buffer, int bufferSize) {
  try {
    if (!buffer || bufferSize < 1) return 0;
    buffer[0] = '\0';
    if (!pixels || !picturefiles::SizeAllowed(width, height)) return 0;
    // The stored rows of a 24-bit BMP, bottom-up and padded to 4 bytes, as its file holds them.
    const size_t stride = picturefiles::BmpStride(width, 24);
    picturefiles::Picture picture;
    if (!picture.Resize(width, height)) return 0;
    for (int y = 0; y < height; ++y)
      std::memcpy(picture.Row(y), pixels + size_t(height - 1 - y) * stride, size_t(width) * 3);
    const auto text = ReadCodeIn(picture, family);
    return text ? CopyCodeText(*text, buffer, bufferSize) : 0;
  } catch (...) {
    return 0;
  }
}

int ReadCodeInto(const char* picturePathGbk, CodeFamily family, char* buffer, int bufferSize) {
  try {
    if (!buffer || bufferSize < 1) return 0;
    buffer[0] = '\0';
    if (!picturePathGbk || !*picturePathGbk) return 0;
    const auto text = ReadCode(platform::GbkPathToUtf8(picturePathGbk), family);
    return text ? CopyCodeText(*text, buffer, bufferSize) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace codereaders
