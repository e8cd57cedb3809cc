// pdfraster.cpp - PDF pages to 24-bit packed DIBs at 300 dpi through poppler-cpp.
#include "pdfraster/pdfraster.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "picturefiles/bmp.h"
#include "picturefiles/picture.h"
#include "platform/child.h"
#include "platform/paths.h"

namespace {

constexpr double kDpi = 300.0;
constexpr int32_t kPelsPerMeter = 11811;
using pdfraster::kNoPage;
using pdfraster::kNotOpened;
using pdfraster::kNotRendered;
using pdfraster::kOpened;

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

void Quiet(const std::string&, void*) {}

// One row of Poppler's picture as a row of the 24-bit DIB (blue, green, red).
void ConvertRow(const poppler::image& img, int y, uint8_t* dst) {
  const auto* src = reinterpret_cast<const uint8_t*>(img.const_data() + size_t(y) * size_t(img.bytes_per_row()));
  const bool alpha = img.format() == poppler::image::format_argb32;
  const int bpp = img.format() == poppler::image::format_rgb24 ? 3 : 4;
  for (int x = 0; x < img.width(); ++x) {
    // Poppler's 32-bit pixels are native-endian 0xAARRGGBB words: B, G, R, A in memory.
    const uint8_t* s = src + size_t(x) * size_t(bpp);
    uint8_t b = s[0], g = s[1], r = s[2];
    if (bpp == 3) std::swap(b, r);  // rgb24 rows hold R, G, B
    if (alpha) {
      const unsigned a = s[3];
      // Premultiplied colour over white.
      b = uint8_t(std::min(255u, b + (255 - a)));
      g = uint8_t(std::min(255u, g + (255 - a)));
      r = uint8_t(std::min(255u, r + (255 - a)));
    }
    dst[3 * x] = b;
    dst[3 * x + 1] = g;
    dst[3 * x + 2] = r;
  }
}

// A zero-filled packed DIB of that size with its header written; null past the picture limits.
platform::HGLOBAL NewDib(int w, int h) {
  if (!picturefiles::SizeAllowed(w, h)) return nullptr;
  const uint32_t stride = uint32_t(picturefiles::BmpStride(w, 24));
  platform::HGLOBAL out =
      platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 40 + size_t(stride) * size_t(h));
  if (!out) return nullptr;
  auto* p = static_cast<uint8_t*>(platform::GlobalLock(out));
  Put32(p, 40);
  Put32(p + 4, uint32_t(w));
  Put32(p + 8, uint32_t(h));
  p[12] = 1;
  p[14] = 24;
  Put32(p + 20, stride * uint32_t(h));
  Put32(p + 24, kPelsPerMeter);
  Put32(p + 28, kPelsPerMeter);
  platform::GlobalUnlock(out);
  return out;
}

// Poppler offers no way to stop a render, and a page of a few kilobytes may stroke millions of
// paths or paint pictures far larger than itself: each page is rendered in a child process held
// to 10 seconds of processor time, 30 seconds in all, and the memory of Poppler's bitmap, the
// picture copied out of it and 512 MiB more.
platform::ChildLimits RenderLimits(double w, double h) {
  platform::ChildLimits limits;
  limits.cpuSeconds = 10;
  limits.wallSeconds = 30;
  limits.spareBytes = uint64_t((w + 1) * (h + 1)) * 8 + (uint64_t(512) << 20);
  return limits;
}

// The child sends the width and the height (two int32) and then the DIB rows bottom-up.
bool SendPage(const poppler::page* page, int fd) {
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_paper_color(0xFFFFFFFF);
  const poppler::image img = renderer.render_page(page, kDpi, kDpi);
  if (!img.is_valid() || !picturefiles::SizeAllowed(img.width(), img.height())) return false;
  const int32_t size[2] = {img.width(), img.height()};
  if (!platform::SendAll(fd, size, sizeof size)) return false;
  std::vector<uint8_t> row(picturefiles::BmpStride(img.width(), 24), 0);
  for (int y = img.height() - 1; y >= 0; --y) {
    ConvertRow(img, y, row.data());
    if (!platform::SendAll(fd, row.data(), row.size())) return false;
  }
  return true;
}

// The page of about w x h pixels as a packed DIB; null when the child failed or overran.
platform::HGLOBAL RenderBounded(const poppler::page* page, double w, double h) {
  platform::HGLOBAL out = nullptr;
  const bool whole = platform::RunInChild(
      RenderLimits(w, h), [&](int fd) { return SendPage(page, fd); },
      [&](platform::ChildAnswer& answer) {
        int32_t size[2] = {0, 0};
        if (!answer.Read(size, sizeof size) || !(out = NewDib(size[0], size[1]))) return false;
        auto* p = static_cast<uint8_t*>(platform::GlobalLock(out));
        const bool read = answer.Read(p + 40, picturefiles::BmpStride(size[0], 24) * size_t(size[1]));
        platform::GlobalUnlock(out);
        return read;
      });
  if (!whole && out) {
    platform::GlobalFree(out);
    out = nullptr;
  }
  return out;
}

}  // namespace

extern "C" {

void process6() { poppler::set_debug_error_function(Quiet, nullptr); }

void* process5(const char* path, int* error, int, int) {
  int dummy;
  if (!error) error = &dummy;
  *error = kNotOpened;
  if (!path || !*path) return nullptr;
  try {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(platform::GbkPathToUtf8(path)));
    if (!doc || doc->is_locked()) return nullptr;
    *error = kOpened;
    return doc.release();
  } catch (...) {
    return nullptr;
  }
}

int process2(void* document) {
  if (!document) return 0;
  try {
    return static_cast<poppler::document*>(document)->pages();
  } catch (...) {
    return 0;
  }
}

platform::HGLOBAL process7(void* document, int page, int, int, int, int, int* error) {
  int dummy;
  if (!error) error = &dummy;
  *error = kNoPage;
  if (!document) return nullptr;
  try {
    auto* doc = static_cast<poppler::document*>(document);
    if (page < 1 || page > doc->pages()) return nullptr;
    std::unique_ptr<poppler::page> p(doc->create_page(page - 1));
    *error = kNotRendered;
    if (!p) return nullptr;
    const poppler::rectf box = p->page_rect();
    const double w = box.width() * kDpi / 72.0, h = box.height() * kDpi / 72.0;
    // A page box can hold any number (10^124 points, infinities): the sides are held to the
    // picture limit as doubles before they become integers.
    constexpr double kSide = picturefiles::kMaxSide;
    if (!(w >= 1 && h >= 1 && w < kSide && h < kSide) ||
        !picturefiles::SizeAllowed(int64_t(w + 1), int64_t(h + 1)))
      return nullptr;
    platform::HGLOBAL out = RenderBounded(p.get(), w, h);
    if (out) *error = kOpened;
    return out;
  } catch (...) {
    return nullptr;
  }
}

void process4(void* document) { delete static_cast<poppler::document*>(document); }

void process3() {}

}  // extern "C"
