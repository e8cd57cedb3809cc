// Glyph rendering through FreeType: the text is laid on one baseline at the em size and drawn
// anti-aliased into a coverage image.
#include "trainglyph/Render.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace trainglyph {

// Finds fonts, opens them through FreeType and draws text as grey coverage images. ParseFontSpec
// splits a path from its face number, Open loads that face, and RenderLine checks the text with
// Has before drawing, giving an empty image when it refuses. Each FontFace owns a library and a
// face, and drawing changes the face's size and glyph slot, so threads must not share one object
// even though the methods are const.
std::string FontSpec::Label() const {
  const auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (index != 0) name += "#" + std::to_string(index);
  return name;
}

// A number sign counts only when nothing but digits follows: "a.ttc#2" is face 2 of a.ttc, while
// "a#b.ttf" stays a plain path.
FontSpec ParseFontSpec(const std::string& text) {
  FontSpec spec;
  const auto hash = text.find_last_of('#');
  if (hash != std::string::npos && hash + 1 < text.size() &&
      std::all_of(text.begin() + hash + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    spec.path = text.substr(0, hash);
    spec.index = std::stoi(text.substr(hash + 1));
  } else {
    spec.path = text;
  }
  return spec;
}

// Walks the colon-separated folders in order and returns the first file with exactly this name, or
// an empty string. A folder that cannot be read is passed over, as the error code is set anew for
// the next one.
std::string FindFont(const std::string& name) {
  const char* env = std::getenv("SUITE_FONT_DIRS");
  std::stringstream dirs(env && *env ? env : "/usr/share/fonts");
  std::string dir;
  std::error_code ec;
  while (std::getline(dirs, dir, ':')) {
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename() == name) return it->path().string();
  }
  return {};
}

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first: closing the library also destroys its faces, and releasing one afterwards
  // would touch freed memory.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontFace::FontFace() : impl_(std::make_unique<Impl>()) {}
FontFace::~FontFace() = default;

bool FontFace::Open(const FontSpec& spec, std::string* error) {
  // Replacing the state releases a font opened earlier, so an object can be opened again.
  impl_ = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl_->library) != 0) {
    if (error) *error = "FreeType cannot start";
    return false;
  }
  if (FT_New_Face(impl_->library, spec.path.c_str(), spec.index, &impl_->face) != 0) {
    if (error) *error = "cannot open font " + spec.Label();
    impl_->face = nullptr;
    return false;
  }
  return true;
}

// Glyph index 0 means the font lacks the character; one such character refuses the whole text, and
// so does an empty text.
bool FontFace::Has(const std::u32string& text) const {
  if (!impl_->face || text.empty()) return false;
  for (char32_t c : text)
    if (FT_Get_Char_Index(impl_->face, c) == 0) return false;
  return true;
}

GreyImage FontFace::Render(const std::u32string& text, int pixelSize) const {
  return RenderLine(text, pixelSize, nullptr);
}

GreyImage FontFace::RenderLine(const std::u32string& text, int pixelSize, std::vector<int>* pens) const {
  GreyImage out;
  if (pens) pens->clear();
  FT_Face face = impl_->face;
  if (!face || pixelSize < 4 || !Has(text)) return out;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return out;

  // Advance of the whole text, to size the canvas.
  const int margin = pixelSize / 4 + 2;
  // Advances come in 64ths of a pixel, so 2752 adds 43. The drawing loop truncates in the same
  // way, which keeps the canvas and the pen in step.
  int advance = 0;
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return out;
    advance += static_cast<int>(face->glyph->advance.x >> 6);
  }
  out.width = std::max(advance, pixelSize) + 2 * margin;
  out.height = pixelSize * 3 / 2 + 2 * margin;
  out.value.assign(std::size_t(out.width) * out.height, 0);
  // At 42 pixels the margin is 12, the height 87 and the baseline 49.
  const int baseline = margin + pixelSize * 9 / 10;

  int penX = margin;
  for (char32_t c : text) {
    if (pens) pens->push_back(penX);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) return GreyImage{};
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const int y = baseline - g->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= out.height) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int x = penX + g->bitmap_left + static_cast<int>(col);
        if (x < 0 || x >= out.width) continue;
        std::uint8_t v = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          v = bm.buffer[row * bm.pitch + col];
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          v = (bm.buffer[row * bm.pitch + col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
        }
        // The darker value wins, so the blank part of a glyph's bitmap cannot erase a neighbour it
        // overlaps.
        auto& dst = out.value[std::size_t(y) * out.width + x];
        dst = std::max(dst, v);
      }
    }
    penX += static_cast<int>(g->advance.x >> 6);
  }
  // The closing entry gives the last character a right edge.
  if (pens) pens->push_back(penX);
  return out;
}

}  // namespace trainglyph
