// CollectionForm.h - a synthetic scan of a filled-in collection form, with its ground truth and
// the template file that describes it: the ring marks, table rules and fill circles of the form
// sheet (FormSheet.h), a title in the header, and 3 to 6 units, each with a glued portrait (or
// none), its DataMatrix code, an identity-card frame and its fill circles; turned, noisy, saved
// as the scanner saves it.
//
//   CollectionFormParams   what to draw
//   MakeCollectionForm     the scan and its truth
//   WriteCollectionTemplate  "regionrect.ini" for the unturned form at the scan's size: title,
//                          background, units with photo frames, code and card frames, the four
//                          ring-mark centres, the fill centres with their frame positions
//
// Layout (millimetres on the unturned A4 page): units fill the form's cells row by row (two
// columns of 94.5 x 62.2 mm cells below a 25.7 mm header band); inside a cell the photo frame is
// (1, 1)-(29.5, 45), the code (a 14 mm DataMatrix at (35, 4)) region (33, 2)-(51, 20), the card
// frame (55, 4)-(92, 28), and fill circle j of the unit is centred at (40 + 12 j, 52), 5 mm across.
// The title block lies in (50, 8)-(160, 26), the background sample in (60, 282)-(150, 292).
//
// Forms with card copies (cardSeeds not empty) give every unit a whole row, at most 4: the left
// cell as above without its small card frame, the right cell (95.5 mm to the right) a card frame
// (2, 2)-(92.5, 60.2) holding the front of a synthetic second-generation identity card glued at
// full size (85.6 x 54 mm, from (4.45, 4.1)); the unit spans both cells. A full-size copy needs
// about 300 dpi to be read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/FormSheet.h"

namespace testkit {

struct CollectionFormParams {
  int dpi = 200;
  int units = 3;              // 1 to 8 (the form's cells)
  int fillMarksPerUnit = 3;
  std::vector<std::string> codes;  // by unit; units beyond get generated codes; "" prints none
  std::vector<int> blankUnits;     // units with no photo glued
  std::vector<std::string> photoFiles;  // by unit (JPEG, PNG, BMP); "" or beyond: a drawn portrait
  // By unit: a picture (a printed number) drawn over the code region in place of the DataMatrix;
  // "" or beyond: the DataMatrix of the unit's code.
  std::vector<std::string> codeFiles;
  std::vector<int> filledMarks;    // indices over all fill circles (unit-major) that are filled
  // By unit: the seed of the person whose card copy is glued (testkit/IdCard.h MakePerson and
  // RenderIdCard, given the noise and blur below); not empty: the layout with card copies, one
  // per unit.
  std::vector<uint32_t> cardSeeds;
  double cardNoise = 3;     // grey noise of the copies
  double cardBlur = 0;      // box blur of the copies, pixels
  double turnDegrees = 0;
  std::array<bool, 4> ringMarks{true, true, true, true};
  double noiseSigma = 3.0;
  uint32_t seed = 1;
};

struct CollectionUnitTruth {
  std::string code;
  bool blank = false;
  std::vector<int> fills;  // 1 filled, 0 not
  // The glued card's fields as the card recogniser reports them (GBK): "name", "sex",
  // "nation", "birth", "address", "number"; empty without a card copy.
  std::map<std::string, std::string> card;
};

struct CollectionFormScan {
  FormSheet sheet;  // the scan (rgb) with the true ring-mark and fill centres
  CollectionFormParams params;
  std::vector<CollectionUnitTruth> units;
};

CollectionFormScan MakeCollectionForm(const CollectionFormParams& params);
// The template file of the form at the scan's size, as a template saved on an unturned sample
// sheet of that size. False when it cannot be written.
bool WriteCollectionTemplate(const CollectionFormScan& scan, const std::string& iniPath);

}  // namespace testkit
