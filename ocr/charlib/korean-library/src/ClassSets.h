// ClassSets.h - the fixed class sets the Korean rules test.
#pragma once

namespace kglyphset {

bool InQuoteDotSet(int cls);
bool InNumeralSet(int cls);
bool InConfusableSet(int cls);
bool InSmallMarkSet(int cls);

}  // namespace kglyphset
