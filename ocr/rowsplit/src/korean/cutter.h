// cutter.h - the Korean character cutter: one text line image into character boxes.
//
// Index
//   SplitContext        the working state of one call of the library (per call, never shared)
//   CutCharBoxes        the cutter's entry: line analysis, then the cut decisions
//   RecutBox            a doubtful box of the post-recognition cut again
//   Line analysis       FindTextRows, CleanSpecks, ColumnInk, FindColumnRuns, RunInkExtent,
//                       CutThinLinks, EstimatePitch
//   Cut placement       EmitBox, EmitMergedBox, TightBox, ScoreBox, BestCutColumn, RefineCut,
//                       ValleyCuts, ApplyValleyCuts, ColumnRunCount
//   DecideCuts          the rule cascade over the column runs (decide.cpp)
//   GlyphShapeCode      the small-glyph recogniser's code of a run (shapes.cpp)
//
// Notes
//  1. Profiles are fixed arrays sized for the largest line the cutter takes (8000 columns,
//     499 rows, 495 runs plus three sentinels); every entry is cleared per line, so columns past
//     a line's width read as empty and nothing is read outside the arrays.
//  2. Without a classifier every score is 500 (no rule that needs a good score fires).
//  3. The estimate of the average gap and its count live in the line constants; R10 updates
//     them with k starting at the number of gaps below q plus one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kglyph/kglyph.h"
#include "rowsplit/records.h"

namespace rowsplit::korean {

constexpr int kMaxWidth = 8000;
constexpr int kMaxColumns = 8192;
constexpr int kMaxRows = 499;
constexpr int kMaxRuns = 495;
constexpr int kRunSlots = 500;
constexpr int kNoScore = 500;
constexpr int kMaxScorePixels = 100000;

struct Run {
  int S = 0, E = 0, B = 0, G = 0, C = 0, T = 0, U = 0, H = 0;
};

struct LineConstants {
  int q = 0, avgGap = 0, avgGapCount = 0;
  bool tight = false;
  int Hmax = 0, Havg = 0, hRef = 0, h2 = 0, h23 = 0, t1 = 0, h3 = 0, h4 = 0, h34 = 0, speckSize = 2;
  int P = 0, P2 = 0, P3 = 0, P23 = 0, P4 = 0, P8 = 0, Q = 0, Q23 = 0, Pmax = 0, halfH = 0;
};

// The classifier call the scoring uses; tests may put their own in its place.
using ClassifyFn = std::int32_t (*)(KGLYPH_HANDLE*, const unsigned char*, std::int32_t, std::int32_t,
                                    RECG_CANDIDATES*, std::int32_t);

struct SplitContext {
  std::int32_t enabled = 0;
  std::int32_t recutting = 0;

  // One line's working state.
  int direction = 'H';
  int width = 0, height = 0, w8 = 0;
  std::vector<unsigned char> image;  // one byte per pixel
  std::array<int, kMaxRows> rowSums{};
  int textTop = 0, textBottom = 0, Ht = 0;
  int bandTop = 0, bandBottom = 0;
  std::vector<std::int16_t> colCount = std::vector<std::int16_t>(kMaxColumns + 16);
  std::vector<std::int16_t> colTop = std::vector<std::int16_t>(kMaxColumns + 16);
  std::vector<std::int16_t> colBottom = std::vector<std::int16_t>(kMaxColumns + 16);
  std::vector<std::int16_t> colExtent = std::vector<std::int16_t>(kMaxColumns + 16);
  std::array<Run, kRunSlots + 3> runs{};
  int nRuns = 0;
  int pitch = 0, pitchPeak = 0;
  LineConstants k;
  RowSplitBox* boxes = nullptr;
  int capacity = 0;
  int nBoxes = 0;
  bool splitRemainder = false;
  int altCut = -1;
  bool oneByteCheck = false;
  int lastClass = -1;
  std::vector<unsigned char> scoreBuffer = std::vector<unsigned char>(kMaxScorePixels);

  // Post-recognition options, kept for the recognition entries.
  const char* dictDir = nullptr;
  std::int32_t option1 = 0, option2 = 0;
  std::int32_t regionStats[4] = {0, 0, 0, 0};

  KGLYPH_HANDLE* classifier = nullptr;
  ClassifyFn classify = nullptr;  // KGLYPH_RecogNoJamoBytes unless a test sets another
};

// Resets a context to its state after creation: enabled 1, everything else cleared.
void InitSplitContext(SplitContext* ctx);

// Cuts one line image (packed rows, text left to right) into at most `capacity` boxes.
// Returns the number of boxes, 0 when the size is refused, -1 without memory.
int CutCharBoxes(const unsigned char* lineImage, int width, int height, RowSplitBox* boxes, int capacity,
                 int direction, SplitContext* ctx);
// One box of a recognised region cut again (packed rows, text left to right): no speck cleaning,
// the columns measured over all its rows, thin links cut in runs of 3/2 of its height, and the
// cut decisions taken as for a line `lineHeight` high with text `textHeight` high. Returns the
// number of boxes as CutCharBoxes does.
int RecutBox(const unsigned char* image, int width, int height, RowSplitBox* boxes, int capacity, int lineHeight,
             int textHeight, SplitContext* ctx);
// The cutter in the frame's form (ctx is a SplitContext).
int CutLine(const unsigned char* image, int width, int height, RowSplitBox* boxes, int capacity, int direction, void* ctx);

// Line analysis (analysis.cpp).
int FindTextRows(SplitContext& c);
void CleanSpecks(SplitContext& c, int limit);
int ColumnInk(SplitContext& c, int x, int top, int bottom);
int ColumnCount(SplitContext& c, int x);
int FindColumnRuns(SplitContext& c);
int RunInkExtent(SplitContext& c, int k, int first, int last);
// Splits runs at least minWidth (and 36) columns wide at their thin links.
void CutThinLinks(SplitContext& c, int minWidth);
bool IsColumnBandEmpty(const SplitContext& c, int x, int top, int bottom);
int EstimatePitch(SplitContext& c, int n);

// Cut placement (placement.cpp).
bool TightBox(const SplitContext& c, int x0, int x1, int y0, int y1, int* top, int* bottom);
void EmitBox(SplitContext& c, int x0, int x1, int code, int y0, int y1);
void EmitMergedBox(SplitContext& c, int first, int last, int code, int y0, int y1);
int ScoreBox(SplitContext& c, int x0, int x1, int y0, int y1);
int BestCutColumn(SplitContext& c, int a, int b);
int RefineCut(const SplitContext& c, int x);
int ValleyCuts(const SplitContext& c, int a, int b, int* list);
int ApplyValleyCuts(SplitContext& c, int n, int v, int* list, int P);
int ColumnRunCount(const SplitContext& c, int x);

// Cut decisions (decide.cpp) and the small-glyph recogniser (shapes.cpp).
void DecideCuts(SplitContext& c, int n);
int GlyphShapeCode(SplitContext& c, int k);
int MatchSmallGlyph(const unsigned char* glyph, int w, int h, int inkTop, int inkBottom, int Ht, int direction);

// Column accessors that read 0 outside the line.
inline int Count(const SplitContext& c, int x) { return (x < 0 || x >= c.width) ? 0 : c.colCount[x]; }
inline int Extent(const SplitContext& c, int x) { return (x < 0 || x >= c.width) ? 0 : c.colExtent[x]; }
inline int InkTopOf(const SplitContext& c, int x) { return (x < 0 || x >= c.width) ? 0 : c.colTop[x]; }
inline int InkBottomOf(const SplitContext& c, int x) { return (x < 0 || x >= c.width) ? 0 : c.colBottom[x]; }
inline bool Pixel(const SplitContext& c, int x, int y) {
  return x >= 0 && y >= 0 && x < c.w8 && y < c.height && c.image[static_cast<size_t>(y) * c.w8 + x] != 0;
}

}  // namespace rowsplit::korean
