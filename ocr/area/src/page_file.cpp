// page_file.cpp - ReadPageFile: the page file parsed with every count checked against its size.
#include "area/page_file.h"

#include <cstring>

namespace area {

namespace {

constexpr int32_t kMaxRegions = 1 << 20;
constexpr int32_t kMaxGridSide = 1 << 16;

struct Cursor {
  std::string_view bytes;
  size_t at = 0;
  bool Int(int32_t* v) {
    if (bytes.size() - at < 4) return false;
    std::memcpy(v, bytes.data() + at, 4);
    at += 4;
    return true;
  }
  bool Take(void* out, size_t n) {
    if (bytes.size() - at < n) return false;
    if (n) std::memcpy(out, bytes.data() + at, n);
    at += n;
    return true;
  }
  size_t Left() const { return bytes.size() - at; }
};

}  // namespace

bool ReadPageFile(std::string_view bytes, PageFileContents* out) {
  if (!out) return false;
  *out = PageFileContents{};
  Cursor c{bytes};
  if (bytes.size() < 3) return false;
  out->tag.assign(bytes.data(), 3);
  c.at = 3;
  int32_t count;
  if (!c.Int(&out->left) || !c.Int(&out->right) || !c.Int(&out->top) || !c.Int(&out->bottom) || !c.Int(&count))
    return false;
  if (count < 0 || count > kMaxRegions || size_t(count) * 20 > c.Left()) return false;
  for (int32_t i = 0; i < count; ++i) {
    PageFileRegion r;
    if (!c.Int(&r.left) || !c.Int(&r.right) || !c.Int(&r.top) || !c.Int(&r.bottom) || !c.Int(&r.flags)) return false;
    if (r.flags == kRegionTable) {
      if (!c.Int(&r.rows)) return false;
      if (r.rows != 0) {
        if (r.rows < 0 || r.rows > kMaxGridSide || !c.Int(&r.columns) || r.columns < 0 || r.columns > kMaxGridSide)
          return false;
        if (size_t(r.rows) * 4 > c.Left()) return false;
        r.cellsPerRow.resize(size_t(r.rows));
        size_t cells = 0;
        for (int32_t& n : r.cellsPerRow) {
          if (!c.Int(&n) || n < 0 || n > kMaxGridSide) return false;
          cells += size_t(n);
        }
        if (cells > c.Left() / sizeof(GridCell)) return false;
        r.cells.resize(cells);
        if (!c.Take(r.cells.data(), cells * sizeof(GridCell))) return false;
        r.hasGrid = true;
      }
    }
    out->regions.push_back(std::move(r));
  }
  if (c.Left() == 0) return true;
  int32_t length;
  if (!c.Int(&length) || length < 0 || size_t(length) > c.Left()) return false;
  out->text.assign(bytes.data() + c.at, size_t(length));
  c.at += size_t(length);
  if (c.Left() % sizeof(OCRCharInfo) != 0) return false;
  out->records.resize(c.Left() / sizeof(OCRCharInfo));
  c.Take(out->records.data(), out->records.size() * sizeof(OCRCharInfo));
  out->hasText = true;
  return true;
}

std::vector<OCRRegion> PageFileRegions(const PageFileContents& contents) {
  std::vector<OCRRegion> out;
  for (const PageFileRegion& r : contents.regions) {
    int32_t type;
    switch (r.flags) {
      case kRegionHorizontal: type = 0; break;
      case kRegionVertical: type = 1; break;
      case kRegionTable: type = 3; break;
      case kRegionGraphics: type = 4; break;
      case kRegionLatin: type = 2; break;
      case 32: type = 5; break;
      default: type = 0; break;
    }
    out.push_back({r.left, r.top, r.right, r.bottom, type});
  }
  return out;
}

}  // namespace area
