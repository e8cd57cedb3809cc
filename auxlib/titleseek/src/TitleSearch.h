// TitleSearch.h - finding the title template in the working picture and measuring the tilt of
// the title line.
//
// Index
//   TitleBox, TitleSearchRecord
//   SplitLevel    the two-class threshold of a 256-level histogram
//   FitSkew       the tilt of the matched characters' line
//   SearchTitle   the six stages: blank rows, band thresholds, band search, character
//                 matching, skew fit, levelling with the lower edge refined
//
// Notes
//  1. Buffers are 8-bit grey, width x height bytes without padding, row 0 the lowest row of the
//     picture; coordinates count columns from the left and rows from the bottom. After
//     binarisation 0 is dark and 255 light.
//  2. SearchTitle returns 0 before searching when the template is empty or larger than the
//     picture, or too tall to leave a band to try (th >= H - 1).
//  3. It returns 0 as well when the count (given, or tw div th when not above 0) is 3 or less or
//     above kMaxCharacters.
//  4. The character window never reaches past the picture's last column. A template column
//     that a character slice reaches past the template's last column counts as light.
//  5. A character that shares no dark pixel with its window at any offset is placed where it
//     continues the line (one character width after the previous one, on its lowest row).
//  6. Such a character takes no part in the skew fit. A fit of fewer than two distinct column
//     positions gives the skew 0.
//  7. The title box of stage 6 is kept inside the picture: its corner is clamped to the picture
//     when the template leaves less than the usual 10-pixel margin.
//  8. The lower-edge refinement looks only at the box's columns and rows inside the picture.
#pragma once

#include <cstdint>
#include <span>

namespace titleseek {

constexpr int kMaxCharacters = 100;
constexpr int kNoMatchScore = 10000;

struct TitleBox {
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t yHigh = 0;
  int32_t yLow = 0;
  int32_t height = 0;
  int32_t width = 0;
  int32_t score = 0;
};

struct TitleSearchRecord {
  int32_t tw = 0;
  int32_t th = 0;
  int32_t n = 0;
  TitleBox box;
  float skew = 0;
};

int SplitLevel(std::span<const int, 256> histogram);

// picture: W x H bytes; templ: tw x th bytes (record.tw and record.th are set from them).
// record.n is the count to use (0 or less: derived). 1 after a search, 0 when it stopped before.
int SearchTitle(std::span<const uint8_t> picture, int W, int H, TitleSearchRecord& record,
                std::span<const uint8_t> templ, int tw, int th);

// Stage 5: -atan of the least-squares slope of the boxes' lowest rows over their centre columns
// (relative to the first box), 0 when it exceeds 0.2 in magnitude or has no slope.
float FitSkew(std::span<const TitleBox> characters);

// Stage 6's turn of one point about (W div 2, H div 2): round(v) is trunc(v + 0.5).
void TurnPoint(int x, int y, int W, int H, double cosine, double sine, int& tx, int& ty);

}  // namespace titleseek
