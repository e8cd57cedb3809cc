// The list and switch exports of KGLYPHSET.dll.
#include "kglyphset/KGLYPHSET.h"

namespace {
void IgnoreSwitch(int) {}
}  // namespace

void KX_KGLYPHSET_FreeInfo(_regioninfo* regions) { charlib::FreeRegionList(regions); }
void KX_KGLYPHSET_EnableRTK(int enable) { IgnoreSwitch(enable); }
void KX_KGLYPHSET_EnableSplit2(int enable) { IgnoreSwitch(enable); }
