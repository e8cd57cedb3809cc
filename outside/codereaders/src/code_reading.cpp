// code_reading.cpp - the shared reader behind dd.dll, cvx.dll and ZUDI.dll, on ZXing-cpp (and
// libdmtx for DataMatrix symbols that ZXing does not find).
#include <ZXing/ReadBarcode.h>
#include <dmtx.h>

#include <algorithm>
#include <cstring>

#include "codereaders/code_readers.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace codereaders {
namespace {

constexpr int kMinWindowSide = 48;
constexpr int kDmtxTimeoutMs = 1500;
constexpr int64_t kDmtxFullSizeMaxPixels = 1200 * 1200;  // larger pictures: the half-size pass only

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

}  // namespace

std::optional<std::string> ReadCode(const std::string& picturePath, CodeFamily family) {
  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(picturePath, picture)) return std::nullopt;
  const ZXing::ImageView view(picture.bgr.data(), picture.width, picture.height,
                              ZXing::ImageFormat::BGR);
  if (auto text = ReadView(view, family)) return text;
  if (family != CodeFamily::kDataMatrix) return std::nullopt;
  // A busy picture beside a DataMatrix (the photo of a card cell) can hide it from ZXing's
  // detector: search square windows of half the shorter side at half steps, then let libdmtx's
  // region search, which walks every edge, have a go.
  if (auto text = ReadWindows(view, picture.width, picture.height, family)) return text;
  return ReadDataMatrixByDmtx(picture);
  return std::nullopt;
}

int CopyCodeText(const std::string& text, char* buffer, int bufferSize) {
  if (!buffer || bufferSize < 1) return 0;
  const std::string_view upToNul(text.data(), std::strlen(text.c_str()));
  const size_t n = platform::GbkPrefixLength(upToNul, size_t(bufferSize) - 1);
  std::memcpy(buffer, upToNul.data(), n);
  buffer[n] = '\0';
  return int(n);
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
