// DibChecks.h - what the page OCR engine's picture readers promise, checked after each read.
#pragma once

#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "area/dib_kit.h"
#include "area/dib_writers.h"
#include "area/image_file.h"
#include "area/page_image.h"
#include "convert/convert.h"

// A packed DIB handed out by a reader: its header and rows fit the block.
inline void CheckPackedDib(platform::HGLOBAL h) {
  const size_t n = platform::GlobalSize(h);
  FUZZ_CHECK(n >= sizeof(area::BITMAPINFOHEADER));
  const auto* info = static_cast<const area::BITMAPINFOHEADER*>(platform::GlobalLock(h));
  FUZZ_CHECK(info && info->biSize >= 40 && info->biWidth > 0 && info->biHeight != 0);
  if (info->biCompression == area::BI_RGB) {
    area::BITMAPINFOHEADER copy = *info;
    copy.biSize = 40;
    FUZZ_CHECK(area::DibNormalizeHeader(&copy) == 1);
    FUZZ_CHECK(uint64_t(info->biSize) + area::DibInfoBytes(copy) - 40 + area::DibPixelBytes(copy) <= n);
  }
  platform::GlobalUnlock(h);
}

// The handle taken over by a page, as the image-file classes do: a page that loads has a
// plane of exactly its size; one that does not is empty.
inline void LoadPageAndCheck(platform::HGLOBAL h) {
  h = area::NormalizePackedDib(h);
  area::CPageImage page;
  if (!h) return;
  if (page.LoadFromDib(h) != 0) {
    FUZZ_CHECK(page.GetBitsPerPixel() == 0 && page.GetPlane() == nullptr && page.GetDib() == nullptr);
    return;
  }
  const int bpp = page.GetBitsPerPixel();
  FUZZ_CHECK(bpp == 1 || bpp == 8 || bpp == 24);
  FUZZ_CHECK(platform::GlobalSize(page.GetPlane()) == page.PlaneBytes());
  FUZZ_CHECK((bpp == 1) == (page.GetDib() == nullptr));
}

// The input as a file that begins with the format's signature, read through convert.dll.
inline void ReadThroughConvert(const uint8_t* data, size_t size, std::string_view signature, const char* name) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= signature.size()) std::copy(signature.begin(), signature.end(), bytes.begin());
  static ScratchFile file(name);
  file.Write(bytes);
  platform::HGLOBAL h = Bmp2HDIB(0, file.Path().c_str(), 0);
  if (!h) return;
  CheckPackedDib(h);
  LoadPageAndCheck(h);
}

// Seeds: small bitmaps of several depths written by the DIB kit's writers.
inline std::vector<FuzzBytes> WrittenSeeds(int format, const char* name) {
  std::vector<FuzzBytes> seeds;
  const area::RGBQUAD palette[4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  for (uint32_t kind : {area::kDibPal1, area::kDibPal4, area::kDibGray8, area::kDibPal8, area::kDib565,
                        area::kDibRgb24, area::kDibRgb32}) {
    area::DibObject* d = area::DibCreate(kind, 19, 7, palette, 4, 11811, 11811, area::kDibMemMoveable);
    if (!d) continue;
    for (uint32_t i = 0; i < d->memory->bitsBytes; ++i) d->memory->bits[i] = uint8_t(i * 37 + kind);
    ScratchFile file(name);
    if (area::DibSave(d, file.Path().c_str(), format, nullptr)) {
      const std::string bytes = file.Read();
      seeds.emplace_back(bytes.begin(), bytes.end());
    }
    area::DibFree(d);
  }
  return seeds;
}
