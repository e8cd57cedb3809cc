// CardRules.cpp - hand-located slots, serial names and the drag selection of the paste-card road.
#include "road/CardRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "marks/card_marks.h"

namespace pastecard {

// Works out slot geometry, serial numbers and selection hits from the arguments alone, with no
// state shared between calls. Four hand-placed points become crosses, then a frame, from which the
// slots for the card type are filled in. Serial numbers are found as integers and turned into text
// separately, while the hit test compares one slot with a drag rectangle.
std::vector<Four_Pt> HandLocateQuads(const std::array<std::array<int, 2>, 4>& c, int cardType) {
  CardCrosses crosses{};
  for (int k = 0; k < 4; ++k) crosses[size_t(k)] = {double(c[size_t(k)][0]), double(c[size_t(k)][1])};
  std::vector<Four_Pt> slots;
  CardSlotsFromFrame(CardFrameFromCrosses(crosses, true), cardType, slots);
  return slots;
}

int NextSerial(std::vector<std::string> names, const std::string& prefix) {
  std::sort(names.begin(), names.end());
  // Walks from the greatest name down and stops at the first with three digits after the prefix
  // length: with prefix "P", "P012.jpg" gives 13.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it->size() < prefix.size() + 3) continue;
    const std::string digits = it->substr(prefix.size(), 3);
    // The unsigned char parameter keeps GBK bytes above 127 valid for isdigit, and the check means
    // stoi cannot throw.
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    return 1 + std::stoi(digits);
  }
  return 1;
}

std::string SerialText(int serial) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, serial < 1000 ? "%03d" : "%d", serial);
  return buffer;
}

bool SlotMeetsSelection(const Four_Pt& q, int left, int top, int right, int bottom) {
  // Left and top edges count as inside, right and bottom do not.
  auto inside = [](int x, int y, int l, int t, int r, int b) {
    return x >= l && y >= t && x < r && y < b;
  };
  // Corners come as top left, bottom left, top right, bottom right.
  const int tlx = static_cast<int>(q.pt[0].x), tly = static_cast<int>(q.pt[0].y);
  const int blx = static_cast<int>(q.pt[1].x), bly = static_cast<int>(q.pt[1].y);
  const int trx = static_cast<int>(q.pt[2].x), try_ = static_cast<int>(q.pt[2].y);
  const int brx = static_cast<int>(q.pt[3].x), bry = static_cast<int>(q.pt[3].y);
  // A corner of the slot inside the selection, or a corner of the selection inside the slot.
  if (inside(tlx, tly, left, top, right, bottom) || inside(blx, bly, left, top, right, bottom) ||
      inside(trx, try_, left, top, right, bottom) || inside(brx, bry, left, top, right, bottom))
    return true;
  if (inside(left, top, tlx, tly, brx, bry) || inside(right, top, tlx, tly, brx, bry) ||
      inside(left, bottom, tlx, tly, brx, bry) || inside(right, bottom, tlx, tly, brx, bry))
    return true;
  // The selection lies across the slot, one way or the other.
  if (left < q.pt[0].x && q.pt[0].x < right && left < q.pt[2].x && q.pt[2].x < right &&
      top > q.pt[0].y && bottom < q.pt[1].y)
    return true;
  // Selection x 40-60, y 0-200 crosses slot x 10-100, y 50-150 with no corner inside either.
  if (left > tlx && right < brx && top < tly && bottom > bry) return true;
  return false;
}

}  // namespace pastecard
