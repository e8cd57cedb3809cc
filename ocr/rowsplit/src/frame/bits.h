// bits.h - packed 1-bit pictures of the segmentation: a view type and the bit routines.
//
// Index
//   Plane              non-owning view: rows of `stride` bytes, most significant bit leftmost
//   PlaneStride        (width + 7) / 8
//   TestBit / SetBit   one pixel (false / nothing outside the plane)
//   EraseBitRect       clears a rectangle, clipped to the plane
//   CopyBitRect        a rectangle's bytes into a buffer, pixels outside the columns cleared
//   CopyRotBitRect     page columns x1 down to x0 as buffer rows (a quarter turn)
//   OrBitRect          a page rectangle ORed into another plane at a position
//   CountBits          pixels set in row y from x0 to x1 (clipped)
//   InkBox             the first and last rows and columns with ink inside a rectangle
//
// Notes
//  1. Every routine clips to the planes it is given, so no rectangle reads or writes outside
//     a picture, whatever the caller passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rowsplit {

struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Empty() const { return right < left || bottom < top; }
};

inline int PlaneStride(int width) { return (width + 7) / 8; }

struct Plane {
  unsigned char* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;

  Plane() = default;
  Plane(unsigned char* b, int w, int h) : bits(b), width(w), height(h), stride(PlaneStride(w)) {}
  Plane(unsigned char* b, int w, int h, int s) : bits(b), width(w), height(h), stride(s) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// An owned zero-filled plane.
struct OwnedPlane {
  std::vector<unsigned char> data;
  Plane view;
  OwnedPlane() = default;
  OwnedPlane(int w, int h, int s) : data(static_cast<size_t>(s) * (h > 0 ? h : 0)), view(nullptr, w, h, s) {
    view.bits = data.data();
  }
  OwnedPlane(int w, int h) : OwnedPlane(w, h, PlaneStride(w)) {}
};

bool TestBit(const Plane& p, int x, int y);
void SetBit(const Plane& p, int x, int y);
void EraseBitRect(const Plane& p, Rect r);
// Copies page rows top..bottom of the bytes left / 8 .. right / 8 into `out` (OR), clearing the
// pixels left of `left` and right of `right`; returns the buffer's row length.
int CopyBitRect(const Plane& page, Rect r, std::vector<unsigned char>& out);
// One row per page column from x1 down to x0; each row holds rows y0..y1 of that column, the
// first leftmost; returns the row length (y1 - y0 + 8) / 8. `out` receives rows*len bytes.
int CopyRotBitRect(const Plane& page, int x0, int y0, int x1, int y1, unsigned char* out, int outRows,
                   int startRow);
// ORs page rectangle `r` into `dst` with its top-left at (dx, dy).
void OrBitRect(const Plane& page, Rect r, const Plane& dst, int dx, int dy);
int CountBits(const Plane& p, int y, int x0, int x1);
// All four values 0 when no pixel of `r` is set; returns false then.
bool InkBox(const Plane& p, Rect r, Rect* box);

}  // namespace rowsplit
