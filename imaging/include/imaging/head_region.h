// head_region.h - the card template of a collection table: the size of the picture its
// coordinates refer to, the sample sheet's skew, the fill-mark parameters, three single rectangles,
// four growable rectangle lists (entry i of each belongs to person i) and three fixed-capacity
// point lists with their values.
//
// Notes
//  1. A rectangle whose four values are all zero counts as "not defined".
//  2. An index at or beyond a count gives an all-zero rectangle, the point (0, 0) or the value 0;
//     an append beyond a fixed capacity is dropped. Shifts do not clamp.
//  3. A store is not copied or assigned as a whole; copies go entry by entry.
#pragma once

#include <cstdint>
#include <vector>

struct Rect32 {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect32&) const = default;
};
struct Point32 {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point32&) const = default;
};
static_assert(sizeof(Rect32) == 16 && sizeof(Point32) == 8);

class CHeadRegion {
 public:
  static constexpr int kGrowStep = 10;
  static constexpr int kInitialCapacity = 10;
  static constexpr int kLocateCapacity = 4;
  static constexpr int kFillCapacity = 20;

  // Plain fields the users read and write directly.
  int width = 0;          // of the picture the coordinates refer to
  int height = 0;
  double angle = 0;       // skew in degrees of the sample sheet's locate-mark frame
  int squarewidth = 0;    // diameter of the circle in which a fill mark is read
  int greyoffset = 0;     // subtracted from the background sample's mean grey

  CHeadRegion();
  virtual ~CHeadRegion();
  CHeadRegion(const CHeadRegion&) = delete;
  CHeadRegion& operator=(const CHeadRegion&) = delete;

  // Single rectangles.
  Rect32 GetTitleRect() const { return rectTitle; }
  Rect32 GetTableBarRect() const { return rectTableBar; }
  Rect32 GetBackgroundRect() const { return rectBK; }
  void SetTitleRect(Rect32 r) { rectTitle = r; }
  void SetTableBarRect(Rect32 r) { rectTableBar = r; }
  void SetBackgroundRect(Rect32 r) { rectBK = r; }
  void ClearTitleRect() { rectTitle = {}; }
  void ClearTableBarRect() { rectTableBar = {}; }
  void ClearBackgroundRect() { rectBK = {}; }

  // Growable rectangle lists.
  unsigned GetUnitCount() const { return unsigned(unitCount); }
  unsigned GetHeadCount() const { return unsigned(headCount); }
  unsigned GetBarCount() const { return unsigned(barCount); }
  unsigned GetIdCardCount() const { return unsigned(idcardCount); }
  Rect32 GetUnitRect(unsigned i) const { return Entry(unitRects, unitCount, i); }
  Rect32 GetHeadRect(unsigned i) const { return Entry(headRects, headCount, i); }
  Rect32 GetBarRect(unsigned i) const { return Entry(barRects, barCount, i); }
  Rect32 GetIdCardRect(unsigned i) const { return Entry(idcardRects, idcardCount, i); }
  void AddUnitRect(Rect32 r) { Append(unitRects, unitCount, unitCapacity, r); }
  void AddHeadRect(Rect32 r) { Append(headRects, headCount, headCapacity, r); }
  void AddBarRect(Rect32 r) { Append(barRects, barCount, barCapacity, r); }
  void AddIdCardRect(Rect32 r) { Append(idcardRects, idcardCount, idcardCapacity, r); }
  void ClearUnitRects() { unitCount = 0; }
  void ClearHeadRects() { headCount = 0; }
  void ClearBarRects() { barCount = 0; }
  void ClearIdCardRects() { idcardCount = 0; }

  // Entries allocated in the growable lists (10, 20, 30, ...).
  int UnitCapacity() const { return unitCapacity; }
  int HeadCapacity() const { return headCapacity; }
  int BarCapacity() const { return barCapacity; }
  int IdCardCapacity() const { return idcardCapacity; }

  // Locate marks: points and one status per mark (1 found, -1 not found, 2 completed).
  unsigned LocatePointCount() const { return unsigned(locatePointCount); }
  void LocatePointAt(unsigned i, Point32& point) const;
  void AddLocatePoint(Point32 point);
  void AddLocateValue(int value);
  int LocateValueAt(unsigned i) const;
  void ClearLocatePoints();  // points and values

  // Fill marks: points and one reading per mark (1 filled, 0 not).
  unsigned GetFillPointCount() const { return unsigned(fillPointCount); }
  void GetFillPoint(unsigned i, Point32& point) const;
  void AddFillPoint(Point32 point);
  void AddFillValue(int value);
  int GetFillValue(unsigned i) const;
  void ClearFillPoints();  // points and values

  // Fill-mark positions in the frame of the four locate marks (not moved by the shifts).
  void GetFillFramePos(unsigned i, Point32& point) const;
  void AddFillFramePos(Point32 point);
  void ClearFillFramePos();

  void ClearAll();
  void ShiftUp(int n);
  void ShiftLeft(int n);

 private:
  static Rect32 Entry(const std::vector<Rect32>& list, int count, unsigned i);
  void Append(std::vector<Rect32>& list, int& count, int& capacity, Rect32 r);

  Rect32 rectTitle, rectTableBar, rectBK;
  std::vector<Rect32> unitRects, headRects, barRects;
  int unitCount = 0, headCount = 0, barCount = 0;
  int unitCapacity = kInitialCapacity, headCapacity = kInitialCapacity,
      barCapacity = kInitialCapacity;
  int growStep = kGrowStep;
  std::vector<Point32> locatePoints;
  int locatePointCount = 0;
  int locatePointCapacity = kLocateCapacity;
  std::vector<int> locateValues;
  int locateValueCount = 0;
  std::vector<Point32> fillPoints;
  int fillPointCount = 0;
  int fillPointCapacity = kFillCapacity;
  std::vector<int> fillValues;
  int fillValueCount = 0;
  std::vector<Rect32> idcardRects;
  int idcardCount = 0;
  int idcardCapacity = kInitialCapacity;
  std::vector<Point32> fillSquareWandH;
  int fillSquareCount = 0;
};
