// A rendered page as the segmentation result the character library reads.
#pragma once

#include <cstdlib>
#include <iconv.h>
#include <string>
#include <vector>

#include "charlib/records.h"
#include "trainglyph/LinePage.h"

namespace kglyphsettest {

// Turns a laid-out page into the linked region, line and character records that the segmentation
// side expects, and supplies EUC-KR text and the model path. MakeSegPage copies the geometry into
// the vectors, then Link threads raw pointers through them. Those pointers refer to the vectors'
// own storage, so a copied SegPage still points into its source until Link runs on it.
struct SegPage {
  trainglyph::LinePage page;
  std::vector<std::vector<_seg_charinfo>> boxes;
  std::vector<_seg_lineinfo> lines;
  _seg_regioninfo region{};

  // Links the records; call after every change of the vectors.
  void Link() {
    // The page decides the line count: surplus records are dropped and missing ones are added
    // zeroed, with no boxes.
    lines.resize(page.lines.size());
    boxes.resize(page.lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
      auto& bs = boxes[l];
      for (std::size_t i = 0; i < bs.size(); ++i) bs[i].next = i + 1 < bs.size() ? &bs[i + 1] : nullptr;
      lines[l].nChars = static_cast<std::int16_t>(bs.size());
      lines[l].chars = bs.empty() ? nullptr : &bs[0];
      lines[l].next = l + 1 < lines.size() ? &lines[l + 1] : nullptr;
    }
    region.nLines = static_cast<std::int16_t>(lines.size());
    region.lines = lines.empty() ? nullptr : &lines[0];
    region.next = nullptr;
  }
};

inline SegPage MakeSegPage(trainglyph::LinePage page) {
  SegPage s;
  s.page = std::move(page);
  s.region.left = 0;
  s.region.top = 0;
  // Edges are inclusive, so a width of 100 gives right = 99.
  s.region.right = s.page.width - 1;
  s.region.bottom = s.page.height - 1;
  for (const auto& pl : s.page.lines) {
    std::vector<_seg_charinfo> bs;
    for (const auto& b : pl.boxes) bs.push_back({b.left, b.top, b.right, b.bottom, 0, nullptr});
    s.boxes.push_back(std::move(bs));
  }
  s.lines.resize(s.page.lines.size());
  for (std::size_t l = 0; l < s.lines.size(); ++l) {
    const auto& pl = s.page.lines[l];
    s.lines[l].left = pl.left;
    s.lines[l].top = pl.top;
    s.lines[l].right = pl.right;
    s.lines[l].bottom = pl.bottom;
  }
  // Linking comes last because growing the vectors earlier would move the records.
  s.Link();
  return s;
}

inline std::string ToEucKr(const std::u32string& text) {
  iconv_t cd = iconv_open("EUC-KR", "UTF-32LE");
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  std::string out(text.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers ol by the bytes written: two Hangul syllables start with 12 free, leave 8, and
  // the result is 4 bytes.
  out.resize(out.size() - ol);
  return out;
}

inline std::string ModelPath() {
  const char* build = std::getenv("SUITE_BUILD_DIR");
  return std::string(build ? build : ".") + "/data/charlib/kglyph.db";
}

}  // namespace kglyphsettest
