// Exports.cpp - the exported entries of fitting.dll.
//
//   FindLocation, CalibrateSymbol   ring marks (RingMark.cpp) in corner regions or windows
//   MakeLoc, fitData                the mark frame
//   GetValue, GetValueXY            fill marks (FillMark.cpp)
//   WriteMarkFile                   CirLoc_.dat in the program folder
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "FillMark.h"
#include "RingMark.h"
#include "SheetImage.h"
#include "fitting/fitting.h"
#include "imaging/resample.h"
#include "platform/paths.h"

namespace fitting {
namespace {

// Locates or refines the four ring marks of a sheet, derives a coordinate frame from them and
// reads fill marks at picture or frame positions. The exported functions check pointers and, where
// pictures are loaded, catch exceptions; the work is done in the matching functions ending in In.
// Those set every status or result to its failure value before loading the sheet, so an early
// return already leaves a valid answer. A caller normally gets the marks first, then passes their
// positions to MakeLoc or GetValueXY.
constexpr int kMarks = 4;
constexpr char kMarkFile[] = "CirLoc_.dat";
constexpr double kMaxCoordinate = FITTING_MAX_COORDINATE;

bool LoadSheet(const char* imageFile, C24BitMap& sheet) {
  return imageFile != nullptr && LoadSheetImage(imageFile, sheet);
}

// The 64 bytes of the mark file: four x, then four y, little-endian doubles (the host order on
// every platform the suite runs on).
void WriteMarkFile(const double x[4], const double y[4]) {
  static_assert(sizeof(double) == 8);
  const std::string path = platform::ProgramPath(kMarkFile);
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return;
  // Two blocks of 4 x 8 bytes. The target name is touched only after a complete write, so a failed
  // write leaves an earlier file as it was.
  const bool written = std::fwrite(x, sizeof(double), kMarks, file) == size_t(kMarks) &&
                       std::fwrite(y, sizeof(double), kMarks, file) == size_t(kMarks);
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) {
    platform::RenameFile(temporary, path);
  } else {
    platform::RemoveFile(temporary);
  }
}

void FindLocationIn(const char* imageFile, double x[4], double y[4], int status[4]) {
  for (int i = 0; i < kMarks; ++i) status[i] = -1;
  C24BitMap sheet;
  if (!LoadSheet(imageFile, sheet)) return;
  const int w = sheet.width, h = sheet.height;
  const int rw = w / 5, rh = h / 5;
  // For a width of 1000, rw is 200 and the right-hand regions start at column 799.
  const int left[kMarks] = {0, w - 1 - rw, 0, w - 1 - rw};
  const int top[kMarks] = {0, 0, h - 1 - rh, h - 1 - rh};
  for (int i = 0; i < kMarks; ++i) {
    C24BitMap region;
    CopyRect24(sheet, region, left[i], top[i], rw, rh);
    double cx = 0, cy = 0;
    status[i] = FindRingSymbol(region, cx, cy);
    if (status[i] == 1) {
      // The centre is relative to the region, so its corner is added back: 50.5 in a region
      // starting at 799 becomes 849.5.
      x[i] = cx + left[i];
      y[i] = cy + top[i];
    }
  }
  CompleteMissingMark(x, y, status);
}

void CalibrateSymbolIn(const char* imageFile, double x[4], double y[4], int found[4],
                       int windowSize) {
  for (int i = 0; i < kMarks; ++i) found[i] = -1;
  C24BitMap sheet;
  if (!LoadSheet(imageFile, sheet)) return;
  const int half = windowSize / 2;
  for (int i = 0; i < kMarks; ++i) {
    // A window of 41 around 100.5 has half = 20 and starts at 80.5, cut to 80, so it spans columns
    // 80 to 120.
    const double startX = x[i] - half, startY = y[i] - half;
    // Tested before the casts, because converting a double outside the int range is undefined. A
    // rejected mark keeps -1 and its position.
    if (windowSize < 1 || windowSize > FITTING_MAX_LABEL_SIDE || !std::isfinite(startX) ||
        !std::isfinite(startY) || std::fabs(startX) > kMaxCoordinate ||
        std::fabs(startY) > kMaxCoordinate) {
      continue;
    }
    const int left = static_cast<int>(startX), top = static_cast<int>(startY);
    C24BitMap window;
    CopyRect24(sheet, window, left, top, windowSize, windowSize);
    double cx = 0, cy = 0;
    found[i] = FindRingSymbol(window, cx, cy);
    if (found[i] == 1) {
      x[i] = cx + left;
      y[i] = cy + top;
    }
  }
  // Runs whenever the sheet was read, even if no mark was found or the window size was rejected;
  // such marks are written with the positions passed in.
  WriteMarkFile(x, y);
}

double MakeLocIn(const double cx[4], const double cy[4], const double px[], const double py[],
                 double u[], double v[], int count) {
  const MarkFrame frame = FrameOfMarks(cx, cy);
  if (!frame.valid) {
    for (int i = 0; i < count; ++i) u[i] = v[i] = 0;
    return FITTING_MAKELOC_FAILED;
  }
  for (int i = 0; i < count; ++i) {
    const double rx = px[i] - cx[0], ry = py[i] - cy[0];
    // Dot product with the axis over its length. With marks at (10, 10), (110, 10), (10, 210),
    // (110, 210), the point (60, 110) gives u = 50 and v = 100. Points left of or above mark 0
    // give negative values here.
    u[i] = (rx * frame.ax + ry * frame.ay) / frame.lengthA;
    v[i] = (rx * frame.bx + ry * frame.by) / frame.lengthB;
  }
  // An axis of (100, 1) gives about 0.57 degrees.
  return std::atan2(frame.ay, frame.ax) * 180 / 3.141592653589793;
}

void GetValueIn(const char* imageFile, int diameter, int threshold, double x[], double y[],
                int result[], int count) {
  for (int i = 0; i < count; ++i) result[i] = 0;
  C24BitMap sheet;
  if (!LoadSheet(imageFile, sheet)) return;
  // x[i] and y[i] go in by reference, so the refined position lands directly in the caller's
  // arrays.
  for (int i = 0; i < count; ++i) result[i] = ReadFillMark(sheet, x[i], y[i], diameter, threshold);
}

void GetValueXYIn(const char* imageFile, const double cx[4], const double cy[4], double u[],
                  double v[], int diameter, int threshold, int result[], int count) {
  for (int i = 0; i < count; ++i) result[i] = 0;
  const MarkFrame frame = FrameOfMarks(cx, cy);
  // Must come before the unit vectors below, which divide by the axis lengths.
  if (!frame.valid) return;
  C24BitMap sheet;
  if (!LoadSheet(imageFile, sheet)) return;
  const double unitAx = frame.ax / frame.lengthA, unitAy = frame.ay / frame.lengthA;
  const double unitBx = frame.bx / frame.lengthB, unitBy = frame.by / frame.lengthB;
  for (int i = 0; i < count; ++i) {
    // Walks u along the first unit axis and v along the second. With axes at right angles this
    // undoes MakeLocIn: u = 50, v = 100 in its example frame leads back to (60, 110).
    double px = cx[0] + u[i] * unitAx + v[i] * unitBx;
    double py = cy[0] + u[i] * unitAy + v[i] * unitBy;
    // ReadFillMark returns 0 both for a blank and for an unreadable mark. Testing here keeps the
    // two apart, since only a readable mark may have u and v overwritten.
    if (!MarkReadable(sheet, px, py, diameter)) continue;
    result[i] = ReadFillMark(sheet, px, py, diameter, threshold);
    // From here u and v hold picture pixels, so a second call needs the frame positions set again.
    u[i] = px;
    v[i] = py;
  }
}

}  // namespace
}  // namespace fitting

// No exception leaves the library: a failure inside (memory) ends the call with what the
// failure rules of fitting.h give for an unreadable picture.
FITTING_EXPORT void FindLocation(const char* imageFile, double x[4], double y[4], int status[4]) {
  if (x == nullptr || y == nullptr || status == nullptr) return;
  try {
    fitting::FindLocationIn(imageFile, x, y, status);
  } catch (...) {
    for (int i = 0; i < 4; ++i) status[i] = -1;
  }
}

FITTING_EXPORT void CalibrateSymbol(const char* imageFile, double x[4], double y[4], int found[4],
                                    int windowSize) {
  if (x == nullptr || y == nullptr || found == nullptr) return;
  try {
    fitting::CalibrateSymbolIn(imageFile, x, y, found, windowSize);
  } catch (...) {
    for (int i = 0; i < 4; ++i) found[i] = -1;
  }
}

FITTING_EXPORT double MakeLoc(const double cx[4], const double cy[4], const double px[],
                              const double py[], double u[], double v[], int count) {
  // A null argument returns before anything is written, so u and v keep their contents, unlike
  // with a degenerate frame.
  if (cx == nullptr || cy == nullptr) return FITTING_MAKELOC_FAILED;
  // With a count of 0 the point arrays may be null, and the call still returns the angle.
  if (count > 0 && (px == nullptr || py == nullptr || u == nullptr || v == nullptr)) {
    return FITTING_MAKELOC_FAILED;
  }
  return fitting::MakeLocIn(cx, cy, px, py, u, v, count);
}

FITTING_EXPORT void fitData(void) {}

FITTING_EXPORT void GetValue(const char* imageFile, int diameter, int threshold, double x[],
                             double y[], int result[], int count) {
  if (count <= 0 || x == nullptr || y == nullptr || result == nullptr) return;
  try {
    fitting::GetValueIn(imageFile, diameter, threshold, x, y, result, count);
  } catch (...) {
    for (int i = 0; i < count; ++i) result[i] = 0;
  }
}

FITTING_EXPORT void GetValueXY(const char* imageFile, const double cx[4], const double cy[4],
                               double u[], double v[], int diameter, int threshold, int result[],
                               int count) {
  if (count <= 0 || cx == nullptr || cy == nullptr || u == nullptr || v == nullptr ||
      result == nullptr) {
    return;
  }
  try {
    fitting::GetValueXYIn(imageFile, cx, cy, u, v, diameter, threshold, result, count);
  } catch (...) {
    for (int i = 0; i < count; ++i) result[i] = 0;
  }
}
