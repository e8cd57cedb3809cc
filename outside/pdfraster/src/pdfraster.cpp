// pdfraster.cpp - PDF pages to 24-bit packed DIBs at 300 dpi through poppler-cpp.
#include "pdfraster/pdfraster.h"

#include <cstring>
#include <memory>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "picturefiles/picture.h"
#include "platform/paths.h"

namespace {

constexpr double kDpi = 300.0;
constexpr int32_t kPelsPerMeter = 11811;
constexpr int kOpened = 0;
constexpr int kNoPage = 1;
constexpr int kNotRendered = 2;
constexpr int kNotOpened = 7;

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

void Quiet(const std::string&, void*) {}

platform::HGLOBAL ImageToDib(const poppler::image& img) {
  const int w = img.width(), h = img.height();
  if (!picturefiles::SizeAllowed(w, h)) return nullptr;
  const uint32_t stride = uint32_t((uint64_t(w) * 3 + 3) / 4 * 4);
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
  const char* data = img.const_data();
  const int bpr = img.bytes_per_row();
  const bool alpha = img.format() == poppler::image::format_argb32;
  const int bpp = img.format() == poppler::image::format_rgb24 ? 3 : 4;
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint8_t*>(data + size_t(y) * size_t(bpr));
    uint8_t* dst = p + 40 + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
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
  platform::GlobalUnlock(out);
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
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_paper_color(0xFFFFFFFF);
    const poppler::image img = renderer.render_page(p.get(), kDpi, kDpi);
    if (!img.is_valid()) return nullptr;
    platform::HGLOBAL out = ImageToDib(img);
    if (out) *error = kOpened;
    return out;
  } catch (...) {
    return nullptr;
  }
}

void process4(void* document) { delete static_cast<poppler::document*>(document); }

void process3() {}

}  // extern "C"
