// gen_glyph_templates - builds the 67 outline templates of the small-glyph recogniser from
// fonts: every character is drawn with FreeType, cut to its ink box, sampled to 32 x 32 and
// turned into its 64 profile bytes. Characters that appear twice in the template order take
// the second font for their second template.
//
//   gen_glyph_templates OUT.cpp RECIPES FONTDIR...   writes the template table
//   gen_glyph_templates --show FONT SIZE GROW LEVEL CHARS   prints each character's profile bytes
//   gen_glyph_templates --search FONT CH HEX        sizes and grey levels giving that prefix
//
// A recipe names the font file (looked up in the FONTDIRs), the pixel size, the outline growth
// in 1/64 pixel before rendering, and the grey level from which a pixel is ink (0: two-level
// rendering). "first" serves every character's first template, "second" the second templates
// of characters listed twice, and a line keyed by a character serves that character's first.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korean/glyph_features.h"

namespace {

// The template order: template 41 is '&', 42 is '*'.
const char kOrder[] = "0123456789abcdefghijklmnopqrstuvwxyzIJ!#%&*()[]:;<>,?/`'`[]4,715,{}";

// A font at a pixel size; `threshold` 0 renders two-level outlines, 1..255 cuts grey
// coverage at that level.
struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int threshold = 0;
  int embolden = 0;  // outline growth in 1/64 pixel
  bool Open(const char* path, int px, int level = 0, int grow = 0) {
    threshold = level;
    embolden = grow;
    if (!lib && FT_Init_FreeType(&lib)) return false;
    if (face) FT_Done_Face(face);
    face = nullptr;
    if (FT_New_Face(lib, path, 0, &face)) return false;
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) == 0;
  }
};

bool Profile(Face& f, unsigned ch, std::uint8_t* out) {
  if (FT_Load_Char(f.face, ch, FT_LOAD_NO_BITMAP)) return false;
  if (f.embolden && FT_Outline_Embolden(&f.face->glyph->outline, f.embolden)) return false;
  if (FT_Render_Glyph(f.face->glyph, f.threshold ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) return false;
  const FT_Bitmap& bm = f.face->glyph->bitmap;
  int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  auto px = [&](int x, int y) -> int {
    if (f.threshold) return bm.buffer[y * bm.pitch + x] >= f.threshold;
    return (bm.buffer[y * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
  };
  int l = w, r = -1, t = h, b = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px(x, y)) { l = std::min(l, x); r = std::max(r, x); t = std::min(t, y); b = std::max(b, y); }
  if (r < 0) return false;
  unsigned char glyph[32 * 32];
  rowsplit::korean::SampleGlyph(r - l + 1, b - t + 1, [&](int x, int y) { return px(l + x, t + y) != 0; }, glyph);
  rowsplit::korean::GlyphFeatures feat = rowsplit::korean::ComputeGlyphFeatures(glyph);
  std::memcpy(out, feat.profile.data(), 64);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // --search FONT CH HEXPREFIX: the sizes and grey levels at which CH starts with those bytes.
  if (argc == 5 && std::strcmp(argv[1], "--search") == 0) {
    std::vector<std::uint8_t> want;
    for (const char* p = argv[4]; p[0] && p[1]; p += 2) want.push_back(static_cast<std::uint8_t>(std::strtol(std::string(p, 2).c_str(), nullptr, 16)));
    Face f;
    for (int level : {0, 32, 64, 96, 128, 160, 192, 224})
      for (int px = 10; px <= 240; ++px) {
        if (!f.Open(argv[2], px, level)) continue;
        std::uint8_t prof[64];
        if (Profile(f, static_cast<unsigned char>(argv[3][0]), prof) && std::memcmp(prof, want.data(), want.size()) == 0)
          std::printf("%s %d %d\n", argv[2], px, level);
      }
    return 0;
  }
  // --show FONT SIZE GROW LEVEL CHARS
  if (argc == 7 && std::strcmp(argv[1], "--show") == 0) {
    Face f;
    if (!f.Open(argv[2], std::atoi(argv[3]), std::atoi(argv[5]), std::atoi(argv[4]))) return 1;
    for (const char* p = argv[6]; *p; ++p) {
      std::uint8_t prof[64];
      if (!Profile(f, static_cast<unsigned char>(*p), prof)) continue;
      std::printf("%c:", *p);
      for (int i = 0; i < 64; ++i) std::printf(" %02x", prof[i]);
      std::printf("\n");
    }
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: gen_glyph_templates OUT.cpp RECIPES FONTDIR...\n");
    return 2;
  }
  // Recipes: "first|second|<char> FONTFILE SIZE GROW LEVEL" a line; '#' starts a comment.
  struct Recipe { std::string font; int px = 0, grow = 0, level = 0; };
  Recipe firstR, secondR;
  std::vector<std::pair<unsigned, Recipe>> overrides;
  {
    FILE* rf = std::fopen(argv[2], "r");
    if (!rf) { std::fprintf(stderr, "gen_glyph_templates: cannot read %s\n", argv[2]); return 1; }
    char line[512];
    while (std::fgets(line, sizeof line, rf)) {
      if (line[0] == '#' || line[0] == '\n') continue;
      char key[64], font[256];
      Recipe r;
      if (std::sscanf(line, "%63s %255s %d %d %d", key, font, &r.px, &r.grow, &r.level) != 5) continue;
      r.font = font;
      if (std::strcmp(key, "first") == 0) firstR = r;
      else if (std::strcmp(key, "second") == 0) secondR = r;
      else overrides.push_back({static_cast<unsigned char>(key[0]), r});
    }
    std::fclose(rf);
  }
  auto findFont = [&](const std::string& name) -> std::string {
    for (int i = 3; i < argc; ++i) {
      std::string path = std::string(argv[i]) + "/" + name;
      if (FILE* f = std::fopen(path.c_str(), "rb")) { std::fclose(f); return path; }
    }
    return {};
  };
  auto open = [&](Face& f, const Recipe& r) {
    std::string path = findFont(r.font);
    if (path.empty() || !f.Open(path.c_str(), r.px, r.level, r.grow)) {
      std::fprintf(stderr, "gen_glyph_templates: cannot open font %s\n", r.font.c_str());
      return false;
    }
    return true;
  };
  Face first, second;
  if (!open(first, firstR) || !open(second, secondR)) return 1;
  std::string out = "// Generated by gen_glyph_templates from fonts; do not edit.\n#include <cstdint>\n\n"
                    "namespace rowsplit::korean {\n\nextern const char kTemplateChars[] = \"";
  for (const char* p = kOrder; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  out += "\";\n\nextern const std::uint8_t kTemplates[67][64] = {\n";
  std::vector<bool> seen(256, false);
  for (int i = 0; kOrder[i]; ++i) {
    unsigned ch = static_cast<unsigned char>(kOrder[i]);
    Face own;
    Face* f = seen[ch] ? &second : &first;
    if (!seen[ch])
      for (const auto& [c, r] : overrides)
        if (c == ch) {
          if (!open(own, r)) return 1;
          f = &own;
        }
    seen[ch] = true;
    std::uint8_t prof[64];
    if (!Profile(*f, ch, prof) && !Profile(first, ch, prof)) {
      std::fprintf(stderr, "gen_glyph_templates: no glyph for '%c'\n", kOrder[i]);
      return 1;
    }
    out += "  {";
    for (int j = 0; j < 64; ++j) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02x%s", prof[j], j < 63 ? "," : "");
      out += buf;
    }
    out += "},\n";
  }
  out += "};\n\n}  // namespace rowsplit::korean\n";
  FILE* fp = std::fopen(argv[1], "wb");
  if (!fp || std::fwrite(out.data(), 1, out.size(), fp) != out.size() || std::fclose(fp) != 0) return 1;
  return 0;
}
