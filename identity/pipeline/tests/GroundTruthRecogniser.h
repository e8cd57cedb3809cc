// GroundTruthRecogniser.h - a character recogniser that answers from a synthetic card's ground
// truth: every character whose centre lies inside the box it is asked about, at its place on
// the card. The card pipelines find and cut the lines themselves; this stands in for the
// character recogniser they call.
#pragma once

#include <algorithm>
#include <vector>

#include "testkit/IdCard.h"
#include "zdv/CharRecogniser.h"

namespace zdv_test {

class GroundTruthRecogniser : public zdv::CharRecogniser {
 public:
  explicit GroundTruthRecogniser(const testkit::IdCardImage& card)
      : card_(card), width_(card.image.width()), height_(card.image.height()) {}

  // The next card to answer for.
  void SetCard(const testkit::IdCardImage& card) {
    card_ = card;
    width_ = card.image.width();
    height_ = card.image.height();
  }

  int LoadDictionary(const std::string&) override { return 0; }
  int LoadPairLists(const std::string&, const std::string&) override { return 0; }

  // The page the boxes refer to holds the upright card around its centre (a deskewed copy can
  // be larger than the scan).
  void Offsets(const zdv::RecogniserContext& context, int& dx, int& dy) const {
    dx = (context.pageWidth >> 1) - (width_ >> 1);
    dy = (context.pageHeight >> 1) - (height_ >> 1);
  }

  std::vector<testkit::TruthChar> CharsIn(int left, int right, int low, int high,
                                          const zdv::RecogniserContext& context) const {
    int dx, dy;
    Offsets(context, dx, dy);
    std::vector<testkit::TruthChar> found;
    for (const testkit::TruthLine& line : card_.lines) {
      for (testkit::TruthChar c : line.chars) {
        c.left += dx;
        c.right += dx;
        c.low += dy;
        c.high += dy;
        const int cx = (c.left + c.right) / 2, cy = (c.low + c.high) / 2;
        if (cx >= left && cx <= right && cy >= low && cy <= high) found.push_back(c);
      }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.left < b.left; });
    return found;
  }

  std::vector<zdv::LineChar> RecogniseLine(const zdv::LineImage& line, int x0, int y1, int, int,
                                           zdv::RecogniserContext& context) override {
    ++lineCalls;
    const int w = line.width - 2, h = line.height - 2;
    std::vector<zdv::LineChar> out;
    for (const testkit::TruthChar& c : CharsIn(x0, x0 + w - 1, y1 - h + 1, y1, context)) {
      zdv::LineChar lc;
      lc.text = c.text;
      lc.column = c.left - x0 + 1;
      lc.row = y1 - c.high + 1;
      lc.width = c.right - c.left;
      lc.height = c.high - c.low;
      out.push_back(lc);
    }
    return out;
  }

  int RecogniseFieldBox(const zdv::PageView&, const zdv::PageBox& box,
                        std::vector<zdv::PageChar>& chars,
                        zdv::RecogniserContext& context) override {
    ++fieldCalls;
    chars.clear();
    for (const testkit::TruthChar& c : CharsIn(box.left, box.right, box.low, box.high, context))
      chars.push_back(zdv::PageChar{c.text, zdv::PageBox{c.left, c.right, c.low, c.high}, {}});
    return chars.empty() ? -1 : 0;
  }

  int lineCalls = 0;
  int fieldCalls = 0;

 private:
  testkit::IdCardImage card_;
  int width_, height_;
};

}  // namespace zdv_test
