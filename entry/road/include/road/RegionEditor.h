// RegionEditor.h - the editing of a collection-table template on the sheet preview: the region
// kind the mouse defines, a press placing a locate or fill mark, a drag giving a rectangle that
// replaces or adds by kind, the clear of one kind or of all (with the counts written to the file
// at once), the shift of everything by a step, and the turn of the work picture.
//
//   RegionKind      the nine kinds, numbered as the region menu numbers them
//   KindMessage     the notice shown when a kind is chosen ("" for none)
//   RegionEditor    the editor's state over a template store
//   RotateSheetPicture   "src.bmp" turned by whole degrees through "rotated_src.bmp"
//
// Notes
//  1. Positions are preview pixels, stored as they come. Nothing happens before a sheet is open
//     and recognised (cardOk false).
//  2. A drag in any direction gives the normalised rectangle (left < right, top < bottom); a
//     press and release without movement stores nothing; any movement stores the rectangle.
#pragma once

#include <array>
#include <string>

#include "imaging/head_region.h"
#include "road/RegionTemplate.h"

namespace road {

enum RegionKind : int {
  kKindNone = -1,
  kKindTitle = 0,
  kKindUnit = 1,
  kKindPhoto = 2,
  kKindPhotoBar = 3,
  kKindBackground = 4,
  kKindLocate = 5,
  kKindIdCard = 6,
  kKindFill = 7,
  kKindTableBar = 8,
};

std::string KindMessage(int kind);  // UTF-8

// The flag of flags that shows the regions of kind (the background's for a kind without one).
int& ShowFlag(RegionFlags& flags, int kind);
int ShowFlag(const RegionFlags& flags, int kind);

enum class ShiftDirection { kUp, kDown, kLeft, kRight };

class RegionEditor {
 public:
  // marksLocated and tableBarChosen are the road's: a placed locate mark and a chosen table
  // barcode count for its save.
  RegionEditor(CHeadRegion& store, int& marksLocated, int& tableBarChosen)
      : marksLocated(marksLocated), tableBarChosen(tableBarChosen), store_(store) {}

  // The kind the mouse defines (kKindNone for none).
  int Kind() const { return defineKind; }
  // A drag rectangle stands (it is drawn once the mouse moved).
  bool HasDragRectangle() const { return dragRect[0] >= 0; }
  bool DragMoved() const { return dragMoved != 0; }
  // No kind chosen and no drag rectangle (a new sheet's template).
  void Reset() {
    defineKind = kKindNone;
    dragRect = {-1, 0, 0, 0};
  }

  void ChooseKind(int kind);
  // The mouse; each returns true when the preview must be drawn again.
  bool Press(int x, int y, bool cardOk);
  bool Move(int x, int y, bool leftDown, bool cardOk);
  bool Release(bool left, bool cardOk);
  Rect32 DragRectangle() const;  // normalised

  // One kind cleared (writing its count key, where it has one, to iniPath), or all of them.
  void Clear(int kind, const std::string& iniPath);
  void ClearAll(const std::string& iniPath);
  // step: the text of the step box. False (nothing moved) unless it is an integer above 0.
  bool Shift(const std::string& step, ShiftDirection direction);

 private:
  int defineKind = kKindNone;
  std::array<int, 2> dragStart{};
  std::array<int, 4> dragRect{};  // x1 = -1: no drag rectangle
  int dragMoved = 0;
  int dragShown = 0;
  int& marksLocated;
  int& tableBarChosen;
  CHeadRegion& store_;
};

// Strict integer text (optional sign, digits, nothing else); false otherwise.
bool ParseWholeNumber(const std::string& text, int& value);

// Turns folder's "src.bmp" by degrees (about its corner, into a picture of the same size) through
// "rotated_src.bmp". False when the work picture cannot be read or written.
bool RotateSheetPicture(const std::string& folder, int degrees);

}  // namespace road
