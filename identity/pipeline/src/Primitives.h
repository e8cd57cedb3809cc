// Primitives.h - the image operations both card pipelines share.
//
//   RegionHistogram / HistogramThreshold / RectThreshold   grey thresholds of a region
//   FindComponents / FindComponentsBits   8-connected dark (or set-bit) components, in label order
//   EstimateSkew      the slope that lines up most component centres, in radians
//   RotateImage       a turned copy (white corners) or an exact copy for angles not worth turning
//   Turn180 / Turn180InPlace / Smooth3x3
//   BinariseWindow    a field window as 1 (ink) / 0 bytes, rows from the window's top
//   CutLineImage      a line box as a bordered int16 line image
//   LabelLineImage    labels the ink of a line image from 2 upwards
//   TwoLineTest       whether a 121-column strip holds two tall runs of dark rows
//   FirstMaximum      index of the first largest element
//
// Notes
//  1. Rows are stored rows (0 is the bottom row of the picture) unless a result says it is
//     ordered from the top. Boxes are inclusive at both ends.
//  2. The component finder takes at most 999 runs per row and 40000 labels; an image beyond
//     either limit gives no components (false), as does a failed allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "CardImage.h"
#include "charrec/Window.h"

namespace zdv {

struct Rect {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct ComponentBox {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0, count = 0;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

struct LineImageBuffer {
  std::vector<int16_t> pixels;
  int width = 0;
  int height = 0;
  int16_t& at(int x, int row) { return pixels[static_cast<size_t>(row) * width + x]; }
  int16_t at(int x, int row) const { return pixels[static_cast<size_t>(row) * width + x]; }
};

void RegionHistogram(const GreyImage& image, int c0, int c1, int r0, int r1, int histogram[256]);
using charrec::HistogramThreshold;
// Leaves `threshold` as it was when the rectangle reaches past the image.
void RectThreshold(const GreyImage& image, const Rect& rect, int& threshold);

bool FindComponents(const GreyImage& image, int threshold, std::vector<ComponentBox>& out);
bool FindComponentsBits(const uint8_t* bits, int width, int height,
                        std::vector<ComponentBox>& out);

// 0 with `angle` written, 1 when no angle scores more than 4.
int EstimateSkew(const std::vector<ComponentBox>& components, double first, double last,
                 double step, int binSize, double& angle);

GreyImage RotateImage(const GreyImage& image, double angle, int mode);
GreyImage Turn180(const GreyImage& image);
void Turn180InPlace(GreyImage& image);
void Smooth3x3(GreyImage& image);

// `out` gets (x1 - x0 + 1) x (y1 - y0 + 1) bytes, top row of the window first.
void BinariseWindow(const GreyImage& image, int x0, int y0, int x1, int y1,
                    std::vector<uint8_t>& out);
// The box as a line image with a one-pixel empty border: (x1 - x0 + 3) x (y1 - y0 + 3).
LineImageBuffer CutLineImage(const GreyImage& image, int x0, int y0, int x1, int y1);
int LabelLineImage(LineImageBuffer& image);

int TwoLineTest(const GreyImage& image, int left, int r0, int r1);
int FirstMaximum(const int* values, int count);

// Binary helpers of the line finders: speck removal and run lengths.
void RemoveSpecks(std::vector<int16_t>& binary, int width, int height);
void RunLengths(std::vector<int>& sequence);

}  // namespace zdv
