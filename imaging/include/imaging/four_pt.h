// four_pt.h - one photo quadrilateral of a paste card, in sheet pixels.
//
// The four corners are kept in the order top-left, bottom-left, top-right, bottom-right. An empty
// slot carries all four points at (-900, -900); an unrecognised card sets the first x of every slot
// to -999; users take a slot whose first x is below -500 as empty.
#pragma once

struct FloatPoint {
  float x = 0;
  float y = 0;
};

struct Four_Pt {
  static constexpr float kEmpty = -900.0f;
  static constexpr float kUnrecognised = -999.0f;
  static constexpr float kEmptyBelow = -500.0f;

  // pt[0] top-left, pt[1] bottom-left, pt[2] top-right, pt[3] bottom-right.
  FloatPoint pt[4];

  static Four_Pt Empty() {
    Four_Pt q;
    for (FloatPoint& p : q.pt) p = {kEmpty, kEmpty};
    return q;
  }
  bool IsEmpty() const { return pt[0].x < kEmptyBelow; }
};
static_assert(sizeof(Four_Pt) == 32);
