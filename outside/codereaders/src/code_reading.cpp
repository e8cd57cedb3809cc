// code_reading.cpp - the shared reader behind dd.dll, cvx.dll and ZUDI.dll, on ZXing-cpp.
#include <ZXing/ReadBarcode.h>
#include <dmtx.h>

#include <cstring>

#include "codereaders/code_readers.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace codereaders {
namespace {

constexpr int kDmtxTimeoutMs = 1500;
constexpr int kDmtxShrinkAbovePixels = 1500 * 1500;  // larger pictures are searched at half size

std::optional<std::string> ReadDataMatrixByDmtx(picturefiles::Picture& picture) {
  DmtxImage* image = dmtxImageCreate(picture.bgr.data(), picture.width, picture.height, DmtxPack24bppBGR);
  if (!image) return std::nullopt;
  dmtxImageSetProp(image, DmtxPropImageFlip, DmtxFlipNone);
  const int64_t pixels = int64_t(picture.width) * picture.height;
  DmtxDecode* decode = dmtxDecodeCreate(image, pixels > kDmtxShrinkAbovePixels ? 2 : 1);
  std::optional<std::string> text;
  if (decode) {
    DmtxTime timeout = dmtxTimeAdd(dmtxTimeNow(), kDmtxTimeoutMs);
    while (!text) {
      DmtxRegion* region = dmtxRegionFindNext(decode, &timeout);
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

ZXing::BarcodeFormats FormatsOf(CodeFamily family) {
  switch (family) {
    case CodeFamily::kDataMatrix: return ZXing::BarcodeFormat::DataMatrix;
    case CodeFamily::kPdf417: return ZXing::BarcodeFormat::PDF417;
    case CodeFamily::kLinear: return ZXing::BarcodeFormat::LinearCodes;
  }
  return ZXing::BarcodeFormat::None;
}


std::optional<std::string> ReadView(const ZXing::ImageView& view, CodeFamily family) {
  // The local binarizer first (uneven paper, shadows), then the global one (clean prints and
  // pictures that were thresholded already).
  for (auto binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
    ZXing::DecodeHints hints;
    hints.setFormats(FormatsOf(family)).setTryHarder(true).setTryRotate(true).setBinarizer(binarizer);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (result.isValid()) {
      const auto& bytes = result.bytes();
      return std::string(bytes.begin(), bytes.end());
    }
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
  // A busy picture beside a DataMatrix (the photo of a card cell) can hide it from ZXing's
  // detector; libdmtx's region search walks every edge and still finds it.
  if (family == CodeFamily::kDataMatrix) return ReadDataMatrixByDmtx(picture);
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
