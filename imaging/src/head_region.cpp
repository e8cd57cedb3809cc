// head_region.cpp - the card template region store.
#include "imaging/head_region.h"

#include <cstddef>

namespace {

// The vector already has its full size, so an entry is written by index and count alone says how
// many are in use. The caller is not told when a value is dropped.
template <typename T>
void AppendFixed(std::vector<T>& list, int& count, int capacity, const T& value) {
  if (count >= capacity) return;  // beyond the fixed capacity: dropped
  list[size_t(count)] = value;
  ++count;
}

// Testing against count rather than list.size() hides unused and cleared slots. A negative index
// passed as unsigned becomes huge and also yields the zero value.
template <typename T>
T At(const std::vector<T>& list, int count, unsigned i) {
  return i < unsigned(count) ? list[i] : T{};
}

// Both edges of a pair move by the same amount, so the size is kept: left 50 and right 90 with dx
// 10 become 40 and 80.
void ShiftRect(Rect32& r, int dx, int dy) {
  r.left -= dx;
  r.right -= dx;
  r.top -= dy;
  r.bottom -= dy;
}

}  // namespace

// The parentheses create that many zeroed elements instead of reserving room, which the writes by
// index in Append and AppendFixed rely on.
CHeadRegion::CHeadRegion()
    : unitRects(size_t(kInitialCapacity)),
      headRects(size_t(kInitialCapacity)),
      barRects(size_t(kInitialCapacity)),
      locatePoints(size_t(kLocateCapacity)),
      locateValues(size_t(kLocateCapacity)),
      fillPoints(size_t(kFillCapacity)),
      fillValues(size_t(kFillCapacity)),
      idcardRects(size_t(kInitialCapacity)),
      fillSquareWandH(size_t(kFillCapacity)) {}

CHeadRegion::~CHeadRegion() = default;

Rect32 CHeadRegion::Entry(const std::vector<Rect32>& list, int count, unsigned i) {
  return At(list, count, i);
}

// Unlike AppendFixed, a full list grows by growStep, which must be positive for the write below to
// stay in range. Since r is a copy, an entry of the same list may be passed even though resize can
// move the storage.
void CHeadRegion::Append(std::vector<Rect32>& list, int& count, int& capacity, Rect32 r) {
  if (count >= capacity) {
    capacity += growStep;
    list.resize(size_t(capacity));
  }
  list[size_t(count)] = r;
  ++count;
}

// An index out of range sets point to (0, 0), which looks the same as a stored (0, 0).
void CHeadRegion::LocatePointAt(unsigned i, Point32& point) const {
  point = At(locatePoints, locatePointCount, i);
}
void CHeadRegion::AddLocatePoint(Point32 point) {
  AppendFixed(locatePoints, locatePointCount, locatePointCapacity, point);
}
// Values share the points' capacity but have their own count, so adding a point does not add a
// value.
void CHeadRegion::AddLocateValue(int value) {
  AppendFixed(locateValues, locateValueCount, locatePointCapacity, value);
}
int CHeadRegion::LocateValueAt(unsigned i) const { return At(locateValues, locateValueCount, i); }
void CHeadRegion::ClearLocatePoints() { locatePointCount = locateValueCount = 0; }

void CHeadRegion::GetFillPoint(unsigned i, Point32& point) const {
  point = At(fillPoints, fillPointCount, i);
}
void CHeadRegion::AddFillPoint(Point32 point) {
  AppendFixed(fillPoints, fillPointCount, fillPointCapacity, point);
}
void CHeadRegion::AddFillValue(int value) {
  AppendFixed(fillValues, fillValueCount, fillPointCapacity, value);
}
int CHeadRegion::GetFillValue(unsigned i) const { return At(fillValues, fillValueCount, i); }
void CHeadRegion::ClearFillPoints() { fillPointCount = fillValueCount = 0; }

void CHeadRegion::GetFillFramePos(unsigned i, Point32& point) const {
  point = At(fillSquareWandH, fillSquareCount, i);
}
void CHeadRegion::AddFillFramePos(Point32 point) {
  AppendFixed(fillSquareWandH, fillSquareCount, fillPointCapacity, point);
}
void CHeadRegion::ClearFillFramePos() { fillSquareCount = 0; }

// Only the counts drop to zero. The vectors keep their size, and any capacity gained in Append,
// for the next fill.
void CHeadRegion::ClearAll() {
  rectTitle = rectTableBar = rectBK = Rect32{};
  unitCount = headCount = barCount = idcardCount = 0;
  locatePointCount = locateValueCount = 0;
  fillPointCount = fillValueCount = 0;
  fillSquareCount = 0;
}

// Only entries below each count move. Nothing is clamped, so y 30 with n 50 becomes -20, and a
// negative n moves everything down. The value lists and fillSquareWandH stay as they are.
void CHeadRegion::ShiftUp(int n) {
  for (Rect32* r : {&rectTitle, &rectTableBar, &rectBK}) ShiftRect(*r, 0, n);
  for (int i = 0; i < unitCount; ++i) ShiftRect(unitRects[size_t(i)], 0, n);
  for (int i = 0; i < headCount; ++i) ShiftRect(headRects[size_t(i)], 0, n);
  for (int i = 0; i < barCount; ++i) ShiftRect(barRects[size_t(i)], 0, n);
  for (int i = 0; i < idcardCount; ++i) ShiftRect(idcardRects[size_t(i)], 0, n);
  for (int i = 0; i < locatePointCount; ++i) locatePoints[size_t(i)].y -= n;
  for (int i = 0; i < fillPointCount; ++i) fillPoints[size_t(i)].y -= n;
}

// Covers the same lists as ShiftUp, on the x axis; the two are independent and can be called in
// either order.
void CHeadRegion::ShiftLeft(int n) {
  for (Rect32* r : {&rectTitle, &rectTableBar, &rectBK}) ShiftRect(*r, n, 0);
  for (int i = 0; i < unitCount; ++i) ShiftRect(unitRects[size_t(i)], n, 0);
  for (int i = 0; i < headCount; ++i) ShiftRect(headRects[size_t(i)], n, 0);
  for (int i = 0; i < barCount; ++i) ShiftRect(barRects[size_t(i)], n, 0);
  for (int i = 0; i < idcardCount; ++i) ShiftRect(idcardRects[size_t(i)], n, 0);
  for (int i = 0; i < locatePointCount; ++i) locatePoints[size_t(i)].x -= n;
  for (int i = 0; i < fillPointCount; ++i) fillPoints[size_t(i)].x -= n;
}
