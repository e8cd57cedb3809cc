// gridex.h - gridex.dll: the ruled grid of a table picture, for the page OCR engine.
//
// Index
//   GridCell            one 72-byte cell record of a grid row
//   GridTable           rows of cell records
//   GridExtract         export number 3: the grid of a 1-bit table picture
//   GridFree            export number 5: frees a grid
//
// Notes
//  1. The picture is a 1-bit block: rows of (width + 7) / 8 bytes, top row first, leftmost pixel
//     in the high bit, 1 = ink.
//  2. Rules are found by opening the picture with 1 x L and L x 1 bricks (L = 60 pixels, or a
//     third of the picture's side when that is smaller).
//  3. Rows and columns of the rule masks whose longest run reaches L are rule lines;
//     neighbouring ones are joined into one rule with its thickness.
//  4. The outer rules are the first and last of each direction; at least two of each are
//     needed, otherwise GridExtract answers 0 and no grid.
//  5. Row bands lie between neighbouring horizontal rules, columns between vertical rules. In a
//     row band a vertical rule counts when it covers half of the band's height.
//  6. Cells span from one counted rule to the next. A cell whose top rule covers less than half
//     its width, below a cell of the same column span, continues that cell (text flag 0).
//  7. Cell rectangles are the insides of their rules, relative to the picture's top-left corner;
//     border values are 1 for a drawn rule, 0 for a missing one; border widths are thicknesses.
//  8. GridExtract clears the rules' ink and three pixels around it from the picture, so that what
//     is left of the cells is their text.
//  9. Grids are made with new and freed only by GridFree (null accepted).
#pragma once

#include <cstdint>

#define GRIDEX_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

struct GridCell {
  int32_t firstColumnLine;  // 0
  int32_t firstRowLine;     // 4
  int32_t endColumnLine;    // 8
  int32_t endRowLine;       // 12
  int32_t left;             // 16, relative to the table picture
  int32_t top;              // 20
  int32_t right;            // 24, inclusive
  int32_t bottom;           // 28, inclusive
  int32_t borderLeft;       // 32
  int32_t borderTop;        // 36
  int32_t borderRight;      // 40
  int32_t borderBottom;     // 44
  int32_t leftWidth;        // 48
  int32_t topWidth;         // 52
  int32_t rightWidth;       // 56
  int32_t bottomWidth;      // 60
  int32_t reserved;         // 64
  int32_t textFlag;         // 68: 1 a cell starts here, 0 it continues the cell above
};
static_assert(sizeof(GridCell) == 72, "a grid cell record is 72 bytes");

struct GridTable {
  int32_t rows;
  int32_t columns;
  int32_t* cellsPerRow;
  GridCell** rowCells;
};

typedef int (*GridExtractFn)(uint8_t* bits, int width, int height, int flags, GridTable** grid);
typedef void (*GridFreeFn)(GridTable* grid);

}  // extern "C"

GRIDEX_EXPORT int GridExtract(uint8_t* bits, int width, int height, int flags, GridTable** grid);
GRIDEX_EXPORT void GridFree(GridTable* grid);
