// Window.h - the field window of a card page as a two-level image, and its text bands.
//
//   HistogramThreshold   the threshold of a grey histogram, for the pipelines as well
//   BinariseWindow       a window of the page as 1 (ink) / 0 bytes, rows from the window's top
//   ThresholdWindow      the same by one threshold for the whole window
//   SplitFieldRows       the bands of a window separated by empty rows: one or two
//   SplitEvenRows        a window cut into bands of about the expected line height
//   FieldBoxLines        the text lines of a field box's window, by the finder that fits it
//
// Notes
//  1. Page rows are stored rows (0 is the bottom row of the picture); the window's rows and
//     the bands count from the window's top. Boxes are inclusive at both ends.
//  2. A window wider than 1500 columns, or reaching past the page, binarises to all 0.
#pragma once

#include <cstdint>
#include <vector>

#include "zdv/CharRecogniser.h"

namespace zdv::charrec {

int HistogramThreshold(const int histogram[256]);

// `out` gets (x1 - x0 + 1) x (y1 - y0 + 1) bytes, top row of the window first.
void BinariseWindow(const PageView& page, int x0, int y0, int x1, int y1,
                    std::vector<uint8_t>& out);

// The same window by the threshold that separates its grey values best (Otsu's); pixels
// outside the page count as white. Strokes stay as thin as those of the trained samples.
void ThresholdWindow(const PageView& page, int x0, int y0, int x1, int y1,
                     std::vector<uint8_t>& out);

struct WindowBand {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // relative to the window, rows from its top
};

struct LineContextView {
  int lineIndex = 0;
  int lastLineIndex = 0;
  int recognisedLines = 0;
};

// window: W x H bytes, 1 ink, rows from the top; its right columns may be cleared.
std::vector<WindowBand> SplitFieldRows(std::vector<uint8_t>& window, int W, int H,
                                       const LineContextView& context);
std::vector<WindowBand> SplitEvenRows(const std::vector<uint8_t>& window, int W, int H,
                                      int expectedLineHeight, const LineContextView& context);

// window: the binarised field box `box` of the page; the context gives the card line and the
// expected line height.
std::vector<WindowBand> FieldBoxLines(std::vector<uint8_t>& window, const PageBox& box,
                                      const RecogniserContext& context);

}  // namespace zdv::charrec
