// cutter.h - the Japanese character cutter: one text line image into character boxes.
//
// Index
//   CutterState        the cutter's working state (process-wide, one line at a time)
//   CutLine            the cutter's entry: line analysis, then the cut decisions
//   RecutLine          a doubtful box of the post-recognition cut again at a given height
//   Line analysis      FindTextBand, MeasureColumn, CountColumnInk, CountColumnRuns, SplitRuns,
//                      MeasureRun, RemoveUnderline, EstimatePitch
//   Box output         TightenBox, EmitRange, EmitRuns, MarkErasedBoxes
//   Probes             ProbeBox, FindValley, FindMinima, IsKaFragmentClass, IsKaClass
//   DecideCuts         the ordered cut and merge rules over the column runs (decide.cpp)
//
// Notes
//  1. Profiles are fixed arrays of 8192 columns and 506 run slots; every entry a line reads is
//     set for that line, so columns past the line read as white and runs past the last one read
//     as the sentinels (width 255, gap 60).
//  2. Lines from 2 x 2 up to 8000 x 499 pixels are cut; anything else gives no box.
//  3. A box array must hold at least kBoxSlots records: the box count never reaches it (a box
//     that would make it so sets the count back by two).
//  4. Scores are classifier distances (uint16 in the candidate record, smaller is better) read
//     into int; 500 marks a probe slot that holds no score.
#pragma once

#include <cstdint>
#include <vector>

#include "charlib/records.h"
#include "rowsplit/records.h"

namespace rowsplit::japanese {

constexpr int kMaxWidth = 8000;
constexpr int kMaxHeight = 499;
constexpr int kColumns = 8192;
constexpr int kRunSlots = 506;
constexpr int kMaxRuns = 495;
constexpr int kBoxSlots = 500;
constexpr int kNoScore = 500;
constexpr int kAccept = 85;

// The classifier the probes ask (the Japanese single-character classifier's 64 x 64 entry).
using Classify64Fn = int (*)(unsigned char* glyph64, short along, short across, RECG_CANDIDATES* record, int mode);

struct CutterState {
  int direction = 'H';
  RowSplitBox* boxes = nullptr;
  int boxCount = 0;
  int boxSlots = kBoxSlots;
  int width = 0, height = 0, stride = 0;  // stride: the working image's row length
  int textTop = 0, textBottom = 0;
  int rowFirst = 0, rowLast = 0;
  int refSize = 0;  // R of the line, handed to the classifier
  int pitch = 0;    // X of the line, for the valley fallback
  std::vector<unsigned char> image;  // one byte per pixel, 1 ink
  std::int16_t H[kColumns], T[kColumns], B[kColumns], P[kColumns], E[kColumns];
  std::int32_t start[kRunSlots], end[kRunSlots], width_[kRunSlots], gap[kRunSlots], height_[kRunSlots],
      top[kRunSlots], bottom[kRunSlots];
  RowSplitBox staging;
  int boxLeft = -1, boxRight = -1, boxTop = -1, boxBottom = -1;
  int lastClass = 0;  // best class of the last probe
  int fixedTextHeight = 0;  // > 0: the text height of the cut decisions (a re-cut), else the band's
  Classify64Fn classify = nullptr;

  int Ink(int x, int y) const { return image[static_cast<size_t>(y) * stride + x]; }
};

CutterState& State();

// RowSplitLineCutter form: capacity must be at least kBoxSlots, ctx is not used.
int CutLine(const unsigned char* bits, int width, int height, RowSplitBox* boxes, int capacity, int direction, void* ctx);

// The post-recognition's re-cut of a box at the line's character height: the box's rows padded
// with paper to charHeight, the cut decisions with the line height and the text height both
// charHeight, thin links cut in runs of at least 36 columns and 3/2 of the box's height.
int RecutLine(const unsigned char* bits, int width, int height, RowSplitBox* boxes, int capacity, int charHeight);

// Line analysis and box output (analysis.cpp).
void FindTextBand(CutterState& s);
int MeasureColumn(CutterState& s, int x, int a, int b);
int CountColumnInk(const CutterState& s, int x);
int CountColumnRuns(const CutterState& s, int x);
int SplitRuns(CutterState& s, int w);
int MeasureRun(CutterState& s, int k, int c0, int c1);
void TightenBox(CutterState& s, int c0, int c1, int r0, int r1);
bool IsColumnBlank(const CutterState& s, int x, int a, int b);
void EmitRange(CutterState& s, int c0, int c1, int code, int r0, int r1);
void EmitRuns(CutterState& s, int i, int j, int code, int r0, int r1);
int EstimatePitch(CutterState& s, int n, int t, int M);
void RemoveUnderline(CutterState& s, int c0, int c1, int limit, int h);
void MarkErasedBoxes(CutterState& s);
// Loads a packed line into the working state and analyses it up to the runs DecideCuts walks;
// returns the number of runs, -1 when the line is refused. charHeight > 0 analyses a re-cut box:
// the image padded to that height, the text band the box's rows.
int AnalyseLine(CutterState& s, const unsigned char* bits, int width, int height, int direction, int charHeight = 0);

// Probes and cut points (probe.cpp).
int ProbeBox(CutterState& s, int c0, int c1, int r0, int r1);
int FindValley(const CutterState& s, int from, int to);
int FindMinima(const CutterState& s, int a, int b, int* list);
bool IsKaFragmentClass(int cls);
bool IsKaClass(int cls);
bool IsKanaClass(int cls);
bool IsWideKana(int cls);
bool IsRadicalClass(int cls);

// The cut and merge rules (decide.cpp).
void DecideCuts(CutterState& s, int n);

}  // namespace rowsplit::japanese
