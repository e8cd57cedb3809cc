// LineFinding.h - text lines of second-generation cards from projection profiles.
//
//   TextGroup / GroupComponents   components chained into printed lines
//   LocateBackLines    the authority and validity lines in the band below a card back's title
//   LayoutCardFront    deskew, the identity-number line, the lines above it and the photo
//   HistogramThresholdNoWhite     the histogram threshold of a region with white left out
#pragma once

#include <vector>

#include "CardImage.h"
#include "Primitives.h"

namespace zdv {

struct TextGroup {
  int members = 0;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int index[20] = {};
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

enum class JoinRule { kTitle, kLine };  // gap 50..120 (card back title), gap below 50

std::vector<TextGroup> GroupComponents(const std::vector<ComponentBox>& components,
                                       int maxGroups, JoinRule rule);

int HistogramThresholdNoWhite(const GreyImage& image, int c0, int c1, int r0, int r1);

// Entry 0 the upper (authority) line, entry 1 the lower (validity) line; answers the number of
// text runs found, -1 on failure.
int LocateBackLines(const GreyImage& image, int left, int right, int lowest, int highest,
                    Rect lines[2]);

constexpr int kFrontLines = 16;

struct FrontLayout {
  GreyImage work;
  Rect lines[kFrontLines];
  Rect photo;
};

// Number of line boxes (entry 0 the identity number, then the lines above it from the top of
// the card), 0 on failure, -200 when the card lies upside down.
int LayoutCardFront(const GreyImage& image, FrontLayout& layout, const char* normImageFile);

}  // namespace zdv
