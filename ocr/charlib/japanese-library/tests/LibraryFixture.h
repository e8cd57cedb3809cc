// What the library tests share: drawn shapes, a small jglyph.db built from them, a jcpost.db,
// a 1-bit page with boxes drawn on it and the segmentation list over those boxes.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "charlib/japanese_classes.h"
#include "charlib/records.h"
#include "jglyph/builder.h"
#include "jglyph/model.h"
#include "jglyphset/pairs.h"
#include "platform/codepage.h"

namespace jgstest {

enum class Shape { kBar, kThreeColumns, kFrame, kTwoBars, kCross, kRing, kDot, kTwoColumns };

// Draws a shape into a byte image of w x h (1 ink).
inline void DrawInto(std::vector<std::uint8_t>& ink, int stride, int x0, int y0, Shape s, int w, int h) {
  auto fill = [&](int a, int b, int c, int d) {
    for (int y = b; y < d; ++y)
      for (int x = a; x < c; ++x) ink[std::size_t(y0 + y) * stride + x0 + x] = 1;
  };
  const int t = std::max(2, h / 6), tw = std::max(2, w / 6);
  switch (s) {
    case Shape::kBar: fill(0, h / 2 - t / 2, w, h / 2 - t / 2 + t); break;
    case Shape::kThreeColumns: fill(0, 0, tw, h); fill(w / 2 - tw / 2, 0, w / 2 - tw / 2 + tw, h); fill(w - tw, 0, w, h); break;
    case Shape::kFrame: fill(0, 0, w, t); fill(0, h - t, w, h); fill(0, 0, tw, h); fill(w - tw, 0, w, h); break;
    case Shape::kTwoBars: fill(0, 0, w, t); fill(0, h - t, w, h); break;
    case Shape::kCross: fill(0, h / 2 - t / 2, w, h / 2 - t / 2 + t); fill(w / 2 - tw / 2, 0, w / 2 - tw / 2 + tw, h); break;
    case Shape::kRing:  // a frame with its corners cut, one connected stroke
      fill(tw, 0, w - tw, t); fill(tw, h - t, w - tw, h); fill(0, t, tw, h - t); fill(w - tw, t, w, h - t);
      break;
    case Shape::kDot: fill(0, 0, w, h); break;
    case Shape::kTwoColumns: fill(0, 0, tw, h); fill(w - tw, 0, w, h); break;
  }
}

inline jglyph::Vector FeaturesOf(Shape s, int w, int h) {
  std::vector<std::uint8_t> ink(std::size_t(w) * h, 0);
  DrawInto(ink, w, 0, 0, s, w, h);
  jglyph::Glyph64 g;
  jglyph::NormaliseBytes(ink.data(), w, h, g);
  return jglyph::ExtractFeatures(jglyph::ZoneProjection(), g);
}

inline int ClassOf(const char* utf8) {
  const auto sjis = platform::Convert(utf8, platform::kCpUtf8, platform::kCpShiftJis).value_or("");
  std::uint16_t code = static_cast<unsigned char>(sjis[0]);
  if (sjis.size() > 1) code = static_cast<std::uint16_t>(code + 256 * static_cast<unsigned char>(sjis[1]));
  return charlib::JapaneseClassOfCode(code);
}

inline std::string Sjis(const char* utf8) {
  return platform::Convert(utf8, platform::kCpUtf8, platform::kCpShiftJis).value_or("");
}

struct Reference {
  Shape shape;
  const char* character;
};

inline std::vector<Reference> References() {
  return {{Shape::kBar, "一"}, {Shape::kThreeColumns, "川"}, {Shape::kFrame, "口"},
          {Shape::kTwoBars, "二"}, {Shape::kCross, "十"}, {Shape::kRing, "O"},
          {Shape::kTwoColumns, "ぃ"}};
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// jglyph.db from the references drawn at three sizes, and a pair table.
inline void WriteModel(const std::string& folder,
                       const std::map<std::uint16_t, std::vector<std::uint16_t>>& pairs = {}) {
  std::vector<jglyph::LabelledVector> samples;
  for (const auto& r : References())
    for (int size : {24, 32, 40}) samples.push_back({ClassOf(r.character), FeaturesOf(r.shape, size, size)});
  WriteFile(folder + "/jglyph.db", jglyph::WriteJglyphModel(jglyph::BuildContents(jglyph::ZoneProjection(), samples)));
  WriteFile(folder + "/jcpost.db", jglyphset::WritePairTable(pairs));
}

// A page with boxes and the segmentation list over them (one region).
class Page {
 public:
  Page(int width, int height) : width_(width), height_(height), ink_(std::size_t(width) * height, 0) {}

  // Starts a new line with the given rectangle (inclusive).
  void Line(int left, int top, int right, int bottom) {
    auto line = std::make_unique<_seg_lineinfo>();
    *line = _seg_lineinfo{};
    line->left = left, line->top = top, line->right = right, line->bottom = bottom;
    lines_.push_back(std::move(line));
  }
  // A shape drawn on the page without a box of its own.
  void Draw(int left, int top, Shape shape, int w, int h) { DrawInto(ink_, width_, left, top, shape, w, h); }
  // A box (inclusive rectangle) with a shape drawn in it and the given flags.
  void Box(int left, int top, int right, int bottom, int flags, std::optional<Shape> shape = std::nullopt) {
    if (shape) DrawInto(ink_, width_, left, top, *shape, right - left + 1, bottom - top + 1);
    auto box = std::make_unique<_seg_charinfo>();
    *box = _seg_charinfo{};
    box->left = left, box->top = top, box->right = right, box->bottom = bottom, box->flags = flags;
    _seg_lineinfo* line = lines_.back().get();
    if (!line->chars)
      line->chars = box.get();
    else
      last_->next = box.get();
    last_ = box.get();
    ++line->nChars;
    boxes_.push_back(std::move(box));
  }

  const _seg_regioninfo* Seg() {
    region_ = _seg_regioninfo{};
    region_.lines = lines_.empty() ? nullptr : lines_[0].get();
    for (std::size_t i = 0; i + 1 < lines_.size(); ++i) lines_[i]->next = lines_[i + 1].get();
    region_.nLines = static_cast<std::int16_t>(lines_.size());
    region_.right = width_ - 1, region_.bottom = height_ - 1;
    return &region_;
  }
  std::vector<std::uint8_t> Bits() const {
    const int rowBytes = (width_ + 7) / 8;
    std::vector<std::uint8_t> bits(std::size_t(rowBytes) * height_, 0);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (ink_[std::size_t(y) * width_ + x]) bits[std::size_t(y) * rowBytes + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return bits;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  std::vector<std::uint8_t> ink_;
  std::vector<std::unique_ptr<_seg_lineinfo>> lines_;
  std::vector<std::unique_ptr<_seg_charinfo>> boxes_;
  _seg_charinfo* last_ = nullptr;
  _seg_regioninfo region_{};
};

}  // namespace jgstest
