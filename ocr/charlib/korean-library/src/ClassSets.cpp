// The fixed class sets of the Korean rules.
#include "ClassSets.h"

#include <algorithm>
#include <iterator>

namespace kglyphset {
namespace {

template <std::size_t N>
bool In(const int (&set)[N], int cls) {
  // A linear search, so the tables may stand in any order, and a class listed twice would do no
  // harm.
  return std::find(std::begin(set), std::end(set), cls) != std::end(set);
}

constexpr int kQuoteDot[] = {7300, 7301, 7302, 7303, 7304, 7311, 7312, 7313, 7314, 7336, 7337};
constexpr int kNumeral[] = {5618, 5621, 5548, 4341, 4273, 5148, 3602, 6535, 6675, 2815, 3512};
constexpr int kConfusable[] = {7238, 7256, 7262, 7288, 7239, 7245, 7285, 7333, 5594, 7326, 7327, 7328,
                               7407, 7373, 7353, 7423, 7255, 7259, 7252, 7310, 7343, 7357, 7427, 148,
                               1982, 7349, 7301, 7366, 5639, 7344, 6321};

}  // namespace

bool InQuoteDotSet(int cls) { return In(kQuoteDot, cls); }
// The table leaves out the digits; the range adds them, so 7240 passes although it is not listed.
bool InNumeralSet(int cls) { return In(kNumeral, cls) || (cls >= 7238 && cls <= 7247); }
// Classes from 7428 up pass as a block, so the table needs only the lower ones. The -1 that stands
// for no neighbour is in none of the four sets.
bool InConfusableSet(int cls) { return cls >= 7428 || In(kConfusable, cls); }
bool InSmallMarkSet(int cls) {
  return (cls >= 7300 && cls <= 7304) || (cls >= 7309 && cls <= 7320) || (cls >= 7326 && cls <= 7328) ||
         (cls >= 7334 && cls <= 7339) || (cls >= 7373 && cls <= 7375) || cls == 7402 || cls == 7403;
}

}  // namespace kglyphset
