// Render.h - glyph images of font characters for the classifier trainers.
//
// Index
//   GreyImage      coverage image 0..255 (255 full ink), row 0 on top
//   InkImage       binary image, one byte per pixel (1 ink), row 0 on top
//   FontSpec       a font file and the face index inside it (collections hold several)
//   FontFace       one FreeType face: Has, Render
//   ParseFontSpec  "path" or "path#index"
//   FindFont       a font file by name under the system font folders
//
// Notes
//  1. A FontFace owns its own FreeType library object, so faces may be used from different
//     threads at once as long as each face stays with one thread.
//  2. Render lays the text on one line at the given pixel size (the em square) with a margin of
//     a quarter em on every side, so that blurring and shearing never reach the border.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trainglyph {

struct GreyImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> value;
  std::uint8_t At(int x, int y) const { return value[std::size_t(y) * width + x]; }
};

struct InkImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> ink;
  bool Empty() const { return width == 0 || height == 0; }
};

struct FontSpec {
  std::string path;
  int index = 0;
  std::string Label() const;
};

// "file.ttc#2" -> {file.ttc, 2}; a plain path is face 0.
FontSpec ParseFontSpec(const std::string& text);

// The full path of the first file called `name` under /usr/share/fonts (or the folders listed
// in SUITE_FONT_DIRS, separated by ':'); empty when there is none.
std::string FindFont(const std::string& name);

class FontFace {
 public:
  FontFace();
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // False (and a message in error) when the file cannot be opened as a font.
  bool Open(const FontSpec& spec, std::string* error = nullptr);
  // True when every character of text has a glyph of its own in the face.
  bool Has(const std::u32string& text) const;
  // The text at pixelSize; an empty image when a character is missing or rendering fails.
  GreyImage Render(const std::u32string& text, int pixelSize) const;
  // The text as a line: like Render, and pens receives the left pen position of every
  // character followed by the end of the last advance (text.size() + 1 entries).
  GreyImage RenderLine(const std::u32string& text, int pixelSize, std::vector<int>* pens) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trainglyph
