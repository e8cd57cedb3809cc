// PasteCard.h - synthetic scans of the paste cards the card printing program prints, for tests
// and demos of the photo entry program.
//
//   PasteCardParams      what to draw and how to "scan" it
//   MakePasteCard        the scanned picture and its ground truth
//   SavePasteCardImage   the picture as .jpg (the scan's own JPEG bytes), .bmp (24-bit) or .png
//   SavePasteCardTruth   the ground truth as a text file (format below)
//   ReadCodesFile        a codes file (format below) as GBK codes
//   Cell... helpers      print order <-> slot
//
// The sheet. A4 portrait at the given dpi (2480 x 3508 pixels at 300 dpi). The header carries the
// four filled corner discs, the two upper crosses and the 9.3 mm DataMatrix of the card-kind code
// (16 x 16 modules, Base256, drawn from a 74 x 74 picture of 4-pixel modules and a 5-pixel margin);
// the one-inch and two-inch cards carry two smaller crosses in the footer. Mark positions are those
// of the printed cards. The photo cells are placed where the locating ratios of the entry program
// put them: for the one-inch (6 x 5) and two-inch (5 x 4) cards the frame follows from the four
// cross centres, for the generic card (6 x 5, unit d / 536 with d the distance of the upper crosses)
// from the two upper crosses alone. Inside each cell, relative to its top-left corner, lie the photo
// frame (a thin black border) and the cell's DataMatrix code at the printed card's place
// (one-inch: frame 29.9 x 41.8 mm at (0.5, 0.3), code 8.2 mm at (1.6, 43.4); two-inch: frame
// 36.5 x 54.5 mm at (0.5, 0.3), code at (1.6, 56.6); the generic card uses the one-inch cell).
// The cell code picture is the code's DataMatrix (ASCII scheme, smallest square symbol, 4-pixel
// modules, 5-pixel margin) stretched to 8.2 mm. Texts of the printed cards are not drawn.
//
// Print order. Codes and photos are given in the order the card printing program fills the cells:
// down the first column, then down the next one (print index k lies in column k / rows, row
// k % rows). Slots are numbered as the entry program numbers them: slot = row * 6 + column.
//
// The scan. The drawn page is turned by turnDegrees about its centre (positive: the top edge
// descends to the right), shifted by (shiftXMm, shiftYMm), blurred (Gaussian, blurSigma pixels),
// given noise (Gaussian, noiseSigma grey levels) and, when jpegQuality > 0, encoded as a baseline
// JPEG and decoded again; rgb holds what a reader of the JPEG file sees. Uncovered scanner area is
// near-white.
//
// Coordinates of the truth are scan pixels with pixel (i, j) centred on the point (i, j), the
// convention of the entry program's crops: a point's pixel is (round(x), round(y)).
//
// Truth file (SavePasteCardTruth), UTF-8 text, tab-separated fields, '#' starts a comment line:
//   sheet   <width> <height> <dpi> <kind 0|1|2> <turn degrees> <shift x mm> <shift y mm>
//   header  <card-kind code, UTF-8>
//   corner  <0..3, left to right>  <x> <y>          centres of the four corner discs
//   cross   <1..4: TL, TR, BL, BR> <x> <y>          cross centres (the generic card has 1 and 2)
//   slot    <0..29> cell|empty <print index or -1> <TLx> <TLy> <BLx> <BLy> <TRx> <TRy> <BRx> <BRy>
//           <photo: generated|blank|file path> <code, UTF-8, may be empty>
//   (an empty slot has all eight coordinates -900)
//
// Codes file (ReadCodesFile): UTF-8 text, one code per line in print order, trailing CR and blanks
// at both ends trimmed; an empty line is a cell without a code.
//
// Failures (an unreadable photo, a code DataMatrix cannot hold) throw std::runtime_error.
//
// Example: a turned one-inch card with two known codes and no photo in the third cell, saved as
// the work bitmap of an opened sheet:
//   testkit::PasteCardParams p;
//   p.turnDegrees = 0.7;
//   p.codes = {"360102199001011234", "360102199001015678"};
//   p.blankCells = {2};
//   const testkit::PasteCardScan scan = testkit::MakePasteCard(p);
//   testkit::SavePasteCardImage(scan, dir + "/tt.dat");      // 24-bit BMP
//   // scan.cells[slot].quad and .code are what locating and cutting should give back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// The card-kind codes of the header, GBK bytes.
inline const std::string kOneInchCardCode = "\xe1\xb0\xcd\xd8" "1" "\xd6\xa4\xd5\xd5";
inline const std::string kTwoInchCardCode = "\xe1\xb0\xcd\xd8" "2" "\xd6\xa4\xd5\xd5";
inline const std::string kGenericCardCode = "\xe1\xb0\xcd\xd8\xd6\xa4\xd5\xd5";

enum class PasteCardKind { Generic = 0, OneInch = 1, TwoInch = 2 };

struct PasteCardParams {
  PasteCardKind kind = PasteCardKind::OneInch;
  int dpi = 300;
  std::optional<std::string> headerCode;  // GBK bytes; default: the kind's own card-kind code
  std::vector<std::string> codes;         // GBK bytes by print order; cells beyond get generated codes
  bool generateCodes = true;              // false: cells beyond codes get no code
  std::vector<std::string> photoFiles;    // JPEG, PNG or 24-bit BMP by print order; "" or beyond: generated portrait
  std::vector<int> blankCells;            // print indices of cells with no photo glued
  double turnDegrees = 0;
  double shiftXMm = 0, shiftYMm = 0;
  double blurSigma = 0.6;
  double noiseSigma = 2.0;
  int jpegQuality = 75;  // 0: no JPEG round trip
  double smudgeMm = 0;   // diameter of a dark smear laid over each lower cross; 0: none
  uint32_t seed = 1;     // photo placement, portraits, generated codes, noise, smear
  // A page the card printing program printed, as a picture file of the A4 page at dpi (a PDF
  // page rasterised): photos are glued into its frames and it is scanned, nothing is drawn on
  // it. The truth's codes are then those of codes.
  std::string printedPage;
};

struct PastePoint {
  double x = 0, y = 0;
};

struct PasteCardCell {
  int slot = 0;
  bool empty = true;    // no cell of this layout in the slot
  int printIndex = -1;  // -1 for an empty slot
  std::array<PastePoint, 4> quad{};   // top-left, bottom-left, top-right, bottom-right
  std::string code;                   // GBK bytes; empty: no code printed
  std::string photo;                  // "generated", "blank" or the picture file
  std::array<PastePoint, 4> photoQuad{};  // the glued photo (same order); zero for a blank cell
};

struct PasteCardScan {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;   // width * height * 3, top row first, red, green, blue
  std::vector<uint8_t> jpeg;  // the JPEG file bytes; empty when jpegQuality is 0
  PasteCardParams params;
  std::string headerCode;     // GBK bytes printed in the header
  std::array<PastePoint, 4> corners{};  // corner disc centres, left to right
  std::array<PastePoint, 4> crosses{};  // top-left, top-right, bottom-left, bottom-right
  int crossCount = 4;                   // 2 on the generic card
  std::array<PasteCardCell, 30> cells{};  // by slot
};

PasteCardScan MakePasteCard(const PasteCardParams& params);

// By the path's extension (case-insensitive): .jpg/.jpeg writes scan.jpeg (or encodes rgb at
// quality 95 when there is none), .bmp a bottom-up 24-bit BMP, .png an 8-bit RGB PNG.
bool SavePasteCardImage(const PasteCardScan& scan, const std::string& path);
bool SavePasteCardTruth(const PasteCardScan& scan, const std::string& path);
std::vector<std::string> ReadCodesFile(const std::string& path);

// Layout of the kind: columns and rows of cells, and the slot of a print index (-1 beyond).
int PasteCardColumns(PasteCardKind kind);
int PasteCardRows(PasteCardKind kind);
int PasteCardSlotOfPrintIndex(PasteCardKind kind, int printIndex);

}  // namespace testkit
